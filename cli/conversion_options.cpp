// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/conversion_options.h"

#include <filesystem>
#include <ostream>

#include "common/vexil/read_files.h"
#include "server/server_setup.h"

namespace vexil::cli {

namespace fs = std::filesystem;

namespace {

bool Readable(const fs::path& path) {
  return CanOpenForReading(path.string());
}

}  // namespace

std::optional<ConversionSetup> SetUpConversion(const std::string& command, const std::string& usage,
                                               const std::vector<std::string>& argv,
                                               std::ostream& err) {
  Args args(argv, {"--model", "--red", "--tokens", "-o", "--set"});
  if (!args.ok()) {
    err << "vexil " << command << ": " << args.error() << "\n";
    return std::nullopt;
  }
  if (args.positional().size() != 1 || args.positional()[0].empty()) {
    err << "usage: vexil " << usage << "\n";
    return std::nullopt;
  }
  ConversionSetup setup;
  std::string error;
  if (!ApplyProgramOptions(args, setup.env.options, error)) {
    err << "vexil " << command << ": " << error << "\n";
    return std::nullopt;
  }
  if (args.Has("--red")) {
    // A file named here is meant to be read.
    const std::string red = args.Get("--red");
    auto path = ResolveExistingPath(red);
    std::string text;
    if (!path || ReadFileInto(path->string(), text) != 0) {
      err << "vexil " << command << ": cannot read redirection file \"" << red << "\"\n";
      return std::nullopt;
    }
    setup.table.LoadText(text);
  }
  if (args.Has("--tokens")) {
    const std::string tokens = args.Get("--tokens");
    if (!Readable(tokens)) {
      err << "vexil " << command << ": cannot read token file \"" << tokens << "\"\n";
      return std::nullopt;
    }
    setup.env.tokenFile = tokens;
  } else {
    // Optional: a missing file means the built-in table alone.
    setup.env.tokenFile = DefaultServerSetup(ProgramFolder()).tokenFile;
  }
  setup.output = args.Get("-o");

  // The input as given (any case), else by the redirection rules.
  const std::string& name = args.positional()[0];
  if (auto path = ResolveExistingPath(name); path && Readable(*path)) {
    setup.input = path->string();
  } else if (FoundFile f = FindFile(name, setup.table); f.found && Readable(f.path)) {
    setup.input = f.path;
  } else {
    err << "vexil " << command << ": cannot read \"" << name << "\"\n";
    return std::nullopt;
  }

  setup.env.reportError = [&err](const ErrorRec& rec) {
    err << rec.fn << ":" << rec.row << ":" << (rec.col + 1) << ": " << rec.msg << "\n";
  };
  setup.env.info = [&err](const std::string& text) { err << text << "\n"; };
  return setup;
}

}  // namespace vexil::cli
