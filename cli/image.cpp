// SPDX-License-Identifier: GPL-3.0-or-later
// vexil image convert FILE | vexil image headers FILE [--red FILE]: the two image commands,
// run through the image library beside the vexil executable.

#include <filesystem>
#include <fstream>
#include <ostream>

#include "cli/args.h"
#include "cli/command.h"
#include "convert/image_library.h"
#include "server/file_names.h"
#include "server/server_setup.h"

namespace vexil::cli {
namespace {

int RunImage(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  Args args(argv, {"--red"});
  if (!args.ok()) {
    err << "vexil image: " << args.error() << "\n";
    return kExitUsage;
  }
  const auto& pos = args.positional();
  if (pos.size() != 2 || (pos[0] != "convert" && pos[0] != "headers")) {
    err << "usage: vexil image convert FILE\n       vexil image headers FILE [--red FILE]\n";
    return kExitUsage;
  }
  RedirectionTable table;
  if (args.Has("--red")) {
    const std::string red = args.Get("--red");
    if (!std::filesystem::is_regular_file(red) || !std::ifstream(red)) {
      err << "vexil image: cannot read redirection file \"" << red << "\"\n";
      return kExitUsage;
    }
    table.LoadRedirection(red);
  } else {
    table.LoadRedirection(DefaultServerSetup(ProgramFolder()).redirectionFile);
  }
  ImageCommandResult r;
  if (pos[0] == "convert") {
    if (!std::filesystem::is_regular_file(pos[1])) {
      err << "vexil image: cannot read " << pos[1] << "\n";
      return kExitUsage;
    }
    r = ConvertImageFile(pos[1], ProgramFolder());
  } else {
    ImageFileServices services;
    services.findFile = [&](const std::string& name) -> std::optional<std::string> {
      FoundFile f = FindFile(name, table);
      if (!f.found) return std::nullopt;
      return f.path;
    };
    services.targetPath = [&](const std::string& name) { return TargetPath(name, table); };
    r = CreateHeadersFile(pos[1], ProgramFolder(), services);
  }
  (r.ok ? out : err) << r.status << "\n";
  return r.ok ? kExitOk : kExitFailed;
}

const Registrar reg{{"image", "image convert FILE | image headers FILE [--red FILE]",
                     "convert a memory image for the RZ-20, or create its headers source, "
                     "through the image library (libSnapform.so beside vexil)",
                     &RunImage}};

}  // namespace
}  // namespace vexil::cli
