// SPDX-License-Identifier: GPL-3.0-or-later
// vexil compress SOURCE: a BASIC, PASCAL or keystroke source into its program file.

#include <ostream>

#include <algorithm>

#include "cli/command.h"
#include "cli/conversion_options.h"
#include "cli/conversion_report.h"
#include "common/vexil/read_files.h"
#include "convert/converters.h"
#include "convert/format.h"
#include "convert/program_figures.h"

namespace vexil::cli {
namespace {

constexpr const char* kUsage =
    "compress SOURCE [--check] [--model qx60|rz20|qx80] [--red FILE] [--tokens FILE] [-o PATH] "
    "[--set Key=Value]...";

// What the program would take on the handheld, or the compressor's fault; nothing is written.
int Check(const ConversionSetup& setup, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> source;
  if (ReadFileInto(setup.input, source) != 0) {
    err << "vexil compress: cannot read \"" << setup.input << "\"\n";
    return kExitUsage;
  }
  const SourceCheck check = CheckSource(source, setup.input, setup.env);
  if (check.fault) {
    PrintConversionError(err, *check.fault);
    return kExitFailed;
  }
  out << setup.input << ": " << FiguresText(*check.figures) << "\n";
  return kExitOk;
}

int RunCompress(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args = argv;
  const auto check = std::find(args.begin(), args.end(), "--check");
  const bool checkOnly = check != args.end();
  if (checkOnly) args.erase(check);
  auto setup = SetUpConversion("compress", kUsage, args, err);
  if (!setup) return kExitUsage;
  if (checkOnly) return Check(*setup, out, err);
  std::string target = setup->output;
  try {
    if (target.empty()) target = TargetPath(CompressedNameFor(setup->input), setup->table);
    if (CompressSourceFile(setup->input, target, setup->env)) {
      out << StatusLine(setup->input, ConversionKind::Compress, true) << "\n";
      return kExitOk;
    }
  } catch (const Error& e) {
    err << "vexil compress: " << e.what() << "\n";
  }
  err << StatusLine(setup->input, ConversionKind::Compress, false) << "\n";
  return kExitFailed;
}

// Built before main runs, which puts the command in the list main searches.
const Registrar reg{{"compress", kUsage,
                     "compress a source into its program file (placed by the redirection rules "
                     "unless -o is given)",
                     &RunCompress}};

}  // namespace
}  // namespace vexil::cli
