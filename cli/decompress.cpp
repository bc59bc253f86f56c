// SPDX-License-Identifier: GPL-3.0-or-later
// vexil decompress PROGRAM: a program file back into its source.

#include <filesystem>
#include <ostream>

#include "cli/command.h"
#include "cli/conversion_options.h"
#include "convert/converters.h"
#include "convert/format.h"

namespace vexil::cli {
namespace {

constexpr const char* kUsage =
    "decompress PROGRAM [--model qx60|rz20|qx80] [--red FILE] [--tokens FILE] [-o PATH] "
    "[--set Key=Value]...";

int RunDecompress(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  auto setup = SetUpConversion("decompress", kUsage, argv, err);
  if (!setup) return kExitUsage;
  const std::string output = setup->output;
  const RedirectionTable& table = setup->table;
  // Maps the source's bare name to its path; with -o the name is ignored. The lambda holds output
  // and table by reference, which works because both outlive the DecompressProgramFile call below.
  setup->env.targetPath = [&](const std::string& bare) {
    return output.empty() ? TargetPath(bare, table) : output;
  };
  // Refused like vexil info refuses it: an unusable input, not a failed conversion.
  std::error_code ec;
  // The error_code form doesn't throw. If the size can't be read, the check is skipped and the
  // conversion itself meets the problem.
  const auto size = std::filesystem::file_size(setup->input, ec);
  // A file of 0 or 1 bytes is refused with exit status 2; 2 bytes go on to the converter.
  if (!ec && size < 2) {
    err << "vexil decompress: " << TooShortForAProgram(setup->input, size) << "\n";
    return kExitUsage;
  }
  DecompressResult result;
  try {
    result = DecompressProgramFile(setup->input, setup->env);
  } catch (const Error& e) {
    err << "vexil decompress: " << e.what() << "\n";
  }
  if (result.ok) {
    out << StatusLine(result.sourcePath, ConversionKind::Decompress, true) << "\n";
    return kExitOk;
  }
  // The source path may still be empty after a failure, and the status line then names the input
  // instead.
  err << StatusLine(result.sourcePath.empty() ? setup->input : result.sourcePath,
                    ConversionKind::Decompress, false)
      << "\n";
  return kExitFailed;
}

const Registrar reg{{"decompress", kUsage,
                     "decompress a program file into its source (placed by the redirection "
                     "rules unless -o is given)",
                     &RunDecompress}};

}  // namespace
}  // namespace vexil::cli
