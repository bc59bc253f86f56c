// SPDX-License-Identifier: GPL-3.0-or-later
// vexil renumber SOURCE [--start N] [--step N]: renumbers a BASIC or PASCAL source in place.

#include <charconv>
#include <filesystem>
#include <ostream>

#include "cli/args.h"
#include "cli/command.h"
#include "cli/conversion_report.h"
#include "convert/format.h"
#include "convert/renumber.h"

namespace vexil::cli {
namespace {

// A positive 16-bit integer, as the Renumber dialog accepts.
bool ParsePositive(const std::string& text, uint16_t& out) {
  // from_chars takes no sign for an unsigned and skips no blanks, so "-5" and " 5" fail; the end
  // test refuses "10x". 70000 fits v but is turned down by the range check, as is 0. On failure
  // out is left alone.
  unsigned v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < 1 || v > 0xFFFF) return false;
  out = static_cast<uint16_t>(v);
  return true;
}

int RunRenumber(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  Args args(argv, {"--start", "--step", "--set", "--model", "--tokens"});
  if (!args.ok()) {
    err << "vexil renumber: " << args.error() << "\n";
    return kExitUsage;
  }
  if (args.positional().size() != 1) {
    err << "usage: vexil renumber SOURCE [--start N] [--step N] [--set Key=Value]\n";
    return kExitUsage;
  }
  ConversionEnv env;
  std::string error;
  if (!ApplyProgramOptions(args, env.options, error)) {
    err << "vexil renumber: " << error << "\n";
    return kExitUsage;
  }
  // Taken as typed; unlike in SetUpConversion, no default table from the program folder is filled
  // in.
  env.tokenFile = args.Get("--tokens");
  uint16_t start = 100, step = 10;
  // The defaults pass through the same parser, as text.
  if (!ParsePositive(args.Get("--start", "100"), start)) {
    err << "vexil renumber: Please use a positive Interger as start-value\n";
    return kExitUsage;
  }
  if (!ParsePositive(args.Get("--step", "10"), step)) {
    err << "vexil renumber: Please use a positive Interger as step-value\n";
    return kExitUsage;
  }
  const std::string& source = args.positional()[0];
  // The arguments are all checked by this point, so a bad number leaves the source untouched.
  if (!std::filesystem::is_regular_file(source)) {
    err << "vexil renumber: cannot read " << source << "\n";
    return kExitUsage;
  }
  // Notes and faults both go to err, held by reference while RenumberFile runs; out gets only the
  // final line of a success.
  env.info = [&](const std::string& text) { err << text << "\n"; };
  env.reportError = [&](const ErrorRec& rec) { PrintConversionError(err, rec); };
  bool ok = RenumberFile(source, start, step, env);
  (ok ? out : err) << StatusLine(BareName(source), ConversionKind::Renumber, ok) << "\n";
  // A failed renumbering is status 1, unlike the checks above, which give 2.
  return ok ? kExitOk : kExitFailed;
}

const Registrar reg{{"renumber", "renumber SOURCE [--start N] [--step N] [--set Key=Value]",
                     "renumber a BASIC or PASCAL source in place (defaults 100 and 10)",
                     &RunRenumber}};

}  // namespace
}  // namespace vexil::cli
