// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/version.h"
#include "common/vexil/program_output.h"
#include "common/vexil/save_files.h"

namespace vexil::cli {
namespace {

std::vector<Command>& Registry() {
  // A local static is created on first use, so a Registrar in another file can run before this
  // file's own statics are set up.
  static std::vector<Command> commands;
  return commands;
}

void PrintHelp(std::ostream& out) {
  out << "Usage: vexil COMMAND [ARGS...]\n"
         "       vexil --help | --version\n\n"
         "The command-line front end of "
      << kProductName
      << ": conversions, file names, the\n"
         "simulated bus and the headless server.\n\nCommands:\n";
  // Sorted as a copy: the registration order depends on the order in which files are initialised,
  // and the shared list is const.
  auto commands = Commands();
  std::sort(commands.begin(), commands.end(),
            [](const Command& a, const Command& b) { return a.name < b.name; });
  for (const auto& c : commands) {
    out << "  vexil " << c.synopsis << "\n      " << c.summary << "\n";
  }
  out << "\nExit status: 0 success, 1 the command failed, 2 usage error or unreadable input.\n";
}

}  // namespace

Registrar::Registrar(Command c) {
  Registry().push_back(std::move(c));
}

const std::vector<Command>& Commands() {
  return Registry();
}

}  // namespace vexil::cli

namespace {

int Run(const std::vector<std::string>& args) {
  using namespace vexil::cli;
  if (args.empty()) {
    PrintHelp(std::cerr);
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintHelp(std::cout);
    return kExitOk;
  }
  if (args[0] == "--version") {
    std::cout << kProductName << " " << kVersion << " (" << kBuildDate << ")\n"
              << kCopyright << "\n"
              << kLicence << "\n";
    return kExitOk;
  }
  for (const auto& c : Commands()) {
    if (c.name == args[0]) {
      std::vector<std::string> rest(args.begin() + 1, args.end());
      if (rest.size() == 1 && (rest[0] == "--help" || rest[0] == "-h")) {
        std::cout << "usage: vexil " << c.synopsis << "\n" << c.summary << "\n";
        return kExitOk;
      }
      try {
        return c.run(rest, std::cout, std::cerr);
      } catch (const std::exception& e) {
        std::cerr << "vexil " << c.name << ": " << e.what() << "\n";
        return kExitFailed;
      }
    }
  }
  std::cerr << "vexil: unknown command \"" << args[0] << "\" (see vexil --help)\n";
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  vexil::IgnoreFileSizeSignal();
  return vexil::FinishStandardOutput("vexil", Run(std::vector<std::string>(argv + 1, argv + argc)));
}
