// SPDX-License-Identifier: GPL-3.0-or-later
// vexil resolve NAME [--red FILE]: where the server finds a device file name, or where it would
// write a new file of that name.

#include <filesystem>
#include <fstream>
#include <ostream>

#include "cli/args.h"
#include "cli/command.h"
#include "server/file_names.h"
#include "server/server_setup.h"

namespace vexil::cli {
namespace {

int RunResolve(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  Args args(argv, {"--red"});
  if (!args.ok()) {
    err << "vexil resolve: " << args.error() << "\n";
    return kExitUsage;
  }
  if (args.positional().size() != 1 || args.positional()[0].empty()) {
    err << "usage: vexil resolve NAME [--red FILE]\n";
    return kExitUsage;
  }
  RedirectionTable table;
  if (args.Has("--red")) {
    // A missing table is normal for the server, but a file named here is meant to be read.
    const std::string red = args.Get("--red");
    auto path = ResolveExistingPath(red);
    if (!path || std::filesystem::is_directory(*path) || !std::ifstream(*path)) {
      err << "vexil resolve: cannot read redirection file \"" << red << "\"\n";
      return kExitUsage;
    }
    table.LoadRedirection(path->string());
  } else {
    table.LoadRedirection(DefaultServerSetup(ProgramFolder()).redirectionFile);
  }
  const std::string& name = args.positional()[0];
  if (FoundFile f = FindFile(name, table); f.found) {
    out << "found: " << f.path << "\n";
  } else {
    out << "target: " << PreviewTargetPath(name, table) << "\n";
  }
  return kExitOk;
}

const Registrar reg{{"resolve", "resolve NAME [--red FILE]",
                     "show where a device file name is found, or where a new file would go",
                     &RunResolve}};

}  // namespace
}  // namespace vexil::cli
