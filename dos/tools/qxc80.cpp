// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/tools/qxc80.h"

#include <array>

namespace vexil::dostools {

namespace {

// Runs the QX-80 keystroke assembler as a command-line program, from options to exit code.
// RunQxc80 reads the source, refuses output names that would hit it, creates both output files and
// only then assembles, first with AssembleSource and then with ResolveLabels. The listing is
// written whether or not errors were counted, the object only without errors or with /o. File
// failures return 4, a failed allocation returns its own kind, and assembly errors return 5.
constexpr std::string_view kUsageLine = "Usage: qxc80 [/d][/l][/o][/x][/?] sourcefile[.k80]\n";

// With the long options' lines for --help.
std::string OptionList(bool withLong) {
  return std::string(kUsageLine) +
         "\n"
         "  [/d]  Enable opcode print in listing file\n"
         "  [/l]  Disable complete listing file generation\n"
         "  [/o]  Force generation of object regardless of errors\n"
         "  [/x]  Write cross reference of all labels\n"
         "  [/?]  Show this list\n" +
         (withLong ? std::string(kLongOptionLines) : std::string()) + "\n" +
         Printf("NOTE:   Version %s default input is in file.K80\n", kToolVersion.data()) +
         "        Object file image is in file.B80\n"
         "        LISTing and XREFerence are in file.LST\n"
         "\n";
}

// The view borrows the vector's bytes, so it is good only while that vector lives and stays
// unchanged.
std::string_view AsText(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

int RunQxc80(const std::vector<std::string>& args, std::string& out, std::string& err) {
  out += Printf("QXC80 -- QX-80 Keystroke Assembler -- Version %s\n", kToolVersion.data());
  CommandLine cmd = SplitCommandLine(args);
  if (auto code = AnswerLongOptions(cmd, "qxc80", "QXC80", OptionList(true), out, err))
    return *code;
  AsmOptions options;
  bool force = false;
  for (char c : OptionLetters(cmd)) {
    switch (UpperAscii(c)) {
      case 'D':
        // /d and /l shut each other out and the first one given wins: /dl sets opcodes only, /ld
        // sets noListing only.
        if (!options.noListing) options.opcodes = true;
        break;
      case 'L':
        if (!options.opcodes) options.noListing = true;
        break;
      case 'O':
        force = true;
        break;
      case 'X':
        options.xref = true;
        break;
      case '?':
        out += OptionList(false);
        return 0;
      default:
        // An unknown letter is reported, but the run goes on and the exit code does not change.
        err += Printf("QXC80: Illegal option: %c\n", c);
        break;
    }
  }
  if (!cmd.file) {
    out += kUsageLine;
    return 0;
  }
  auto fatal = [&](std::string_view what, const std::string& name) {
    err += "QXC80: Fatal Error: " + std::string(what) + name + "\n";
    return 4;
  };
  InputName name = WithDefaultExt(*cmd.file, ".K80");
  auto input = ReadInput(name);
  if (!input) return fatal("Unable to open source file: ", name.name);
  std::string stem = StemOf(*cmd.file);
  std::string objectName = stem + ".B80";
  std::string listingName = stem + ".LST";
  // Dereferences input, so it may be called only after the check that the source was read.
  auto isSource = [&](const std::string& file) {
    return SameFile(file, name.name) || SameFile(file, input->path);
  };
  // Both checks come before CreateEmptyFile, which could otherwise be handed the source's own
  // name.
  if (isSource(objectName)) return fatal("Object file same as source file: ", objectName);
  if (isSource(listingName)) return fatal("Listing file same as source file: ", listingName);
  if (!CreateEmptyFile(objectName)) return fatal("Unable to open object file: ", objectName);
  if (!CreateEmptyFile(listingName)) return fatal("Unable to open listing file: ", listingName);

  out += Printf("QXC80: %s%s\n", kQxc80VersionLine.data(), kToolVersion.data());
  out += "     : Execution Begins.\n";
  Qxc80Assembler assembler(options);
  try {
    out += "QXC80: Reading Source Code.\n";
    assembler.AssembleSource(input->bytes);
    out += "QXC80: Resolving Label References.\n";
    assembler.ResolveLabels();
  } catch (const AllocFailure& failure) {
    // Indexed by the failure's kind, which is also the exit code, so the entries must keep to that
    // numbering and kind must stay within 0 to 3.
    static constexpr std::array<std::string_view, 4> kWhat{
        "Internal error", "sym_tab element.", "reference element.", "err_tab element."};
    err += "QXC80: Fatal Error: Can not allocate " +
           std::string(kWhat[static_cast<size_t>(failure.kind)]) + "\n";
    err += "QXC80: Execution Ends. Abnormal Termination.\n";
    return failure.kind;
  }
  // Written before the errors are looked at, so that a failed run leaves its listing too.
  if (!WriteWholeFile(listingName, assembler.listing())) {
    return fatal("Unable to open listing file: ", listingName);
  }
  int errors = assembler.errors();
  if (errors == 0 || force) {
    out += "QXC80: Writing Object File.\n";
    // The object file holds the program back to front: bytes 1, 2, 3 are written as 3, 2, 1.
    Bytes object(assembler.program().rbegin(), assembler.program().rend());
    if (!WriteWholeFile(objectName, AsText(object))) {
      return fatal("Unable to open object file: ", objectName);
    }
  }
  out += Printf("QXC80: Execution Ends: Errors=%4d  Warnings=%4d  Labels=%4d\n", errors,
                assembler.warnings(), assembler.labels());
  // Errors are a failed run even though the tool goes on to the end: scripts must see it.
  return errors > 0 ? 5 : 0;
}

}  // namespace vexil::dostools
