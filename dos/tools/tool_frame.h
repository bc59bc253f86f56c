// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the three program tools share: their command-line conventions, file names, line reading,
// output writing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "common/vexil/ascii.h"

namespace vexil::dostools {

using Bytes = std::vector<uint8_t>;

inline constexpr std::string_view kToolVersion = "1.1";

// The option arguments in front of the file argument, and the file argument itself. Everything
// after the file is ignored.
struct CommandLine {
  std::vector<std::string> options;      // each with its leading "/" or "-"
  std::vector<std::string> longOptions;  // "--NAME", whole
  std::optional<std::string> file;
};

// Options begin with "/" or "-", long options with "--". An argument that begins with "/" and
// holds a further "/" is an absolute path: no option letter is "/", so it could only ever be an
// illegal option.
CommandLine SplitCommandLine(const std::vector<std::string>& args);

// The lines --help adds to a tool's option list.
inline constexpr std::string_view kLongOptionLines =
    "  [--help]    Display this screen.\n"
    "  [--version] Show the version.\n";

// Answers the long options, the first of them deciding: --help puts help on out, --version the
// banner's version and the product's, an unknown one is refused on err ("TAG: Illegal option:
// --NAME"). The exit code when the command line held one, else nothing.
std::optional<int> AnswerLongOptions(const CommandLine& cmd, std::string_view program,
                                     std::string_view tag, std::string_view help, std::string& out,
                                     std::string& err);

// The letters of all option arguments, in order, as typed.
std::string OptionLetters(const CommandLine& cmd);

struct InputName {
  std::string name;       // the name as the messages show it
  bool extAdded = false;  // a default extension was appended
};

// When the file-name part has no "." in its first 81 characters, ext is appended to its first 80
// characters; otherwise the name stays as it is. The folder part is kept whole.
InputName WithDefaultExt(const std::string& arg, std::string_view ext);

// The name up to the first "." of its file-name part (at most 80 characters), folder kept.
std::string StemOf(const std::string& name);

struct InputFile {
  std::string path;  // what was opened
  std::string bytes;
};

// Reads the whole file. When the name got a default extension and the exact name is missing, a
// case-insensitive match in the same folder is taken (prog finds prog.b60 as well as prog.B60).
std::optional<InputFile> ReadInput(const InputName& name);

// Two names for one file: equal without regard to case (as the tools always compared them), or
// the same file on disk.
bool SameFile(const std::string& a, const std::string& b);

// Creates the file if needed and writes it whole: the bytes go to a temporary file beside it that
// replaces the target only when everything was written, so a failed write leaves no partial file.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

// Creates (or empties) a file; false when it cannot be opened for writing.
bool CreateEmptyFile(const std::string& path);

// Source lines: split at line feeds, a carriage return in front of the line feed dropped; a last
// line without a line feed counts.
std::vector<std::string> SplitLines(std::string_view text);

// value right-aligned in a field of width blanks, as "%*d" writes it.
void AppendNumber(std::string& out, long value, int width);

// printf into a string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A numeric constant in radix 100 (kind byte 0xC0 + n first); empty when it has no stored form.
std::optional<Bytes> RealConstant(std::string_view text);

inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
inline bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// Hexadecimal digits as the tools read them: 0-9 and capitals only.
inline bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F');
}
inline int HexValue(char c) {
  return IsDigit(c) ? c - '0' : c - 'A' + 10;
}

}  // namespace vexil::dostools
