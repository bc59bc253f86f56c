// SPDX-License-Identifier: GPL-3.0-or-later
// vexil reformat SOURCE: lays a K80 keystroke source out anew, comments kept.

#include <filesystem>
#include <ostream>

#include "cli/args.h"
#include "cli/command.h"
#include "cli/conversion_report.h"
#include "convert/format.h"
#include "convert/reformat.h"

namespace vexil::cli {
namespace {

int RunReformat(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  Args args(argv, {"--set", "--model"});
  if (!args.ok()) {
    err << "vexil reformat: " << args.error() << "\n";
    return kExitUsage;
  }
  if (args.positional().size() != 1) {
    err << "usage: vexil reformat SOURCE [--set Key=Value]\n";
    return kExitUsage;
  }
  ConversionEnv env;
  std::string error;
  // --model and --set are both handled here, and a bad value ends the command before the source is
  // opened.
  if (!ApplyProgramOptions(args, env.options, error)) {
    err << "vexil reformat: " << error << "\n";
    return kExitUsage;
  }
  const std::string& source = args.positional()[0];
  // Refuses a directory or a missing file as unreadable input, status 2, rather than as a failed
  // reformat.
  if (!std::filesystem::is_regular_file(source)) {
    err << "vexil reformat: cannot read " << source << "\n";
    return kExitUsage;
  }
  // Has to be in place before ReformatFile runs, as that call gets its callbacks from env. err is
  // held by reference, which works because env is local and ends before the stream does.
  env.reportError = [&](const ErrorRec& rec) { PrintConversionError(err, rec); };
  bool ok = ReformatFile(source, env);
  (ok ? out : err) << StatusLine(BareName(source), ConversionKind::Reformat, ok) << "\n";
  return ok ? kExitOk : kExitFailed;
}

const Registrar reg{{"reformat", "reformat SOURCE [--set Key=Value]",
                     "lay a K80 keystroke source out anew (ShowPC, TabWidth), comments kept",
                     &RunReformat}};

}  // namespace
}  // namespace vexil::cli
