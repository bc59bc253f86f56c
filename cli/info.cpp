// SPDX-License-Identifier: GPL-3.0-or-later
// vexil info FILE: the kind of a program file and the source name it decompresses to.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

#include "cli/args.h"
#include "cli/command.h"
#include "convert/converters.h"
#include "convert/format.h"

namespace vexil::cli {
namespace {

int RunInfo(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  Args args(argv, {"--model"});
  if (!args.ok()) {
    err << "vexil info: " << args.error() << "\n";
    return kExitUsage;
  }
  if (args.positional().size() != 1) {
    err << "usage: vexil info FILE [--model qx60|rz20|qx80]\n";
    return kExitUsage;
  }
  // QX60 stands when --model is absent. The model goes into the source name only, not into the
  // detection of the kind.
  Model model = Model::QX60;
  if (args.Has("--model") && !ParseModel(args.Get("--model"), model)) {
    err << "vexil info: --model takes qx60, rz20 or qx80, not \"" << args.Get("--model") << "\"\n";
    return kExitUsage;
  }
  const std::string& name = args.positional()[0];
  std::vector<uint8_t> bytes;
  // A directory may open as a stream on Linux, so it is ruled out separately.
  bool readable = !std::filesystem::is_directory(name);
  if (std::ifstream in(name, std::ios::binary); readable && in) {
    // Reads raw bytes with no whitespace skipped; a negative char wraps on conversion, so 0xF0 is
    // stored as 240.
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    readable = !in.bad();
  } else {
    readable = false;
  }
  if (!readable) {
    err << "vexil info: cannot read \"" << name << "\"\n";
    return kExitUsage;
  }
  // Comes before the detection so that DetectProgramKind gets at least 2 bytes.
  if (bytes.size() < 2) {
    err << "vexil info: " << TooShortForAProgram(name, bytes.size()) << "\n";
    return kExitUsage;
  }
  ProgramKind kind = DetectProgramKind(bytes);
  out << "kind: " << ProgramKindName(kind) << "\n";
  // The source name is worked out from the detected kind, so detection has to come first.
  out << "source: " << SourceNameFor(name, kind, bytes, model) << "\n";
  return kExitOk;
}

const Registrar reg{{"info", "info FILE [--model qx60|rz20|qx80]",
                     "show a program file's kind and the source name it decompresses to",
                     &RunInfo}};

}  // namespace
}  // namespace vexil::cli
