// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/server_options.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>

#include "server/file_names.h"
#include "server/server_setup.h"

namespace vexil::cli {
namespace {

bool Readable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<bool>(in);
}

// A port number from 1 to 9.
bool PortNumber(const std::string& text, int& n) {
  // Exactly one character is accepted, so "0", "01" and "10" are all refused.
  if (text.size() != 1 || text[0] < '1' || text[0] > '9') return false;
  n = text[0] - '0';
  return true;
}

// --com N=PATH (repeatable) and --com-port N.
bool ReadSerialPorts(const Args& args, ProgramOptions& options, std::string& error) {
  for (const std::string& item : args.GetAll("--com")) {
    // The split is at the first '=', so the path may contain others. "2=/dev/ttyS0" gives n = 2
    // and fills slot 1, as the slots count from 0. If a number is repeated, the later path
    // replaces the earlier one.
    const size_t eq = item.find('=');
    int n = 0;
    if (eq == std::string::npos || !PortNumber(item.substr(0, eq), n) || eq + 1 == item.size()) {
      error = "--com takes N=PATH with N from 1 to 9, not \"" + item + "\"";
      return false;
    }
    options.comDevices[static_cast<size_t>(n - 1)] = item.substr(eq + 1);
  }
  if (args.Has("--com-port")) {
    int n = 0;
    if (!PortNumber(args.Get("--com-port"), n)) {
      error = "--com-port takes a number from 1 to 9";
      return false;
    }
    options.comPort = std::to_string(n);
  }
  return true;
}

}  // namespace

// --allow-outside-paths is not in this set because it takes no value; the commands pass it to Args
// separately.
std::set<std::string> ServerValueOptions() {
  return {"--model", "--dir",     "--red",     "--tokens", "--set",     "--confirm",
          "--log",   "--console", "--printer", "--com",    "--com-port"};
}

HeadlessHostOptions HostOptions(const ServerCommandSetup& setup) {
  HeadlessHostOptions o;
  o.confirm = setup.confirm;
  o.columns = setup.columns;
  o.rows = setup.rows;
  o.printer = setup.printer;
  o.printLimit = std::chrono::seconds(std::max(1, setup.options.printLimit));
  // Paging and key waits read the user's keys only where there is a user to type them.
  o.stdinKeys = ::isatty(STDIN_FILENO) == 1;
  return o;
}

std::optional<ServerCommandSetup> ReadServerOptions(const Args& args, const std::string& command,
                                                    ServerSetup defaults, std::ostream& err) {
  ServerCommandSetup setup;
  setup.server = std::move(defaults);
  const std::string confirm = args.Get("--confirm", "no");
  if (confirm != "yes" && confirm != "no") {
    err << "vexil " << command << ": --confirm takes yes or no\n";
    return std::nullopt;
  }
  setup.confirm = confirm == "yes";
  std::string error;
  if (!ApplyProgramOptions(args, setup.options, error)) {
    err << "vexil " << command << ": " << error << "\n";
    return std::nullopt;
  }
  setup.server.census.pr510 = "serve it with --set PR510=1";
  if (args.Has("--dir")) {
    const std::string dir = args.Get("--dir");
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
      err << "vexil " << command << ": no such folder \"" << dir << "\"\n";
      return std::nullopt;
    }
    setup.server.dir = dir;
  }
  if (args.Has("--red")) {
    const std::string red = args.Get("--red");
    if (!Readable(red)) {
      err << "vexil " << command << ": cannot read redirection file \"" << red << "\"\n";
      return std::nullopt;
    }
    setup.server.redirectionFile = red;
  }
  if (args.Has("--tokens")) {
    const std::string tokens = args.Get("--tokens");
    if (!Readable(tokens)) {
      err << "vexil " << command << ": cannot read token file \"" << tokens << "\"\n";
      return std::nullopt;
    }
    setup.server.tokenFile = tokens;
  }
  if (args.Has("--allow-outside-paths")) setup.options.allowOutsidePaths = true;
  if (!ReadSerialPorts(args, setup.options, error)) {
    err << "vexil " << command << ": " << error << "\n";
    return std::nullopt;
  }
  setup.logFile = args.Get("--log");
  if (args.Has("--console")) {
    std::smatch m;
    const std::string size = args.Get("--console");
    if (!std::regex_match(size, m, std::regex("([0-9]{1,3})x([0-9]{1,3})")) ||
        std::stoi(m[1]) < 1 || std::stoi(m[2]) < 2) {
      err << "vexil " << command << ": --console takes COLSxROWS, such as 80x25\n";
      return std::nullopt;
    }
    setup.columns = std::stoi(m[1]);
    setup.rows = std::stoi(m[2]);
  }
  setup.printer = args.Has("--printer")
                      ? ParsePrintDestination(args.Get("--printer"))
                      : DefaultPrintDestination(AbsoluteServedFolder(setup.server.dir));
  return setup;
}

}  // namespace vexil::cli
