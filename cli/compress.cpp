// vexil compress SOURCE: a BASIC, PASCAL or keystroke source into its program file.

#include <ostream>

#include "cli/command.h"
#include "cli/conversion_options.h"
#include "convert/converters.h"
#include "convert/format.h"

namespace vexil::cli {
namespace {

constexpr const char* kUsage =
    "compress SOURCE [--model qx60|rz20|qx80] [--red FILE] [--tokens FILE] [-o PATH] "
    "[--set Key=Value]...";

// A false result and an Error both end at the failure line below, with exit status 1; a setup
// problem gives 2.
int RunCompress(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  auto setup = SetUpConversion("compress", kUsage, argv, err);
  if (!setup) return kExitUsage;
  std::string target = setup->output;
  try {
    // Without -o the table decides the place. This stays inside the try so that an Error thrown
    // while the path is worked out is reported like a conversion error.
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
