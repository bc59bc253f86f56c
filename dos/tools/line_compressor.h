// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame of the two line compressors: the program image with its identifier table, the line
// loop (echo, line numbers, insertion by number) and the error report.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dos/tools/tool_frame.h"

namespace vexil::dostools {

// A fault while compressing: the number of the tool's message text.
struct LineFault {
  int number;
};

// Message numbers both compressors raise.
inline constexpr int kLineTooLong = 1;
inline constexpr int kNoLineNumber = 2;
inline constexpr int kProgramTooBig = 4;
inline constexpr int kConstructNotAllowed = 5;
inline constexpr int kStringTooLong = 6;
inline constexpr int kTooManyNames = 7;
inline constexpr int kSyntaxError = 8;
inline constexpr int kIntegerRange = 9;

struct ImageLayout {
  Bytes fileMark;
  Bytes endLine;
  size_t limit = 0;         // the whole work area, header and identifier table included
  bool indentByte = false;  // PASCAL records carry an indentation byte (always 1 here)
  uint8_t firstCode = 0;    // identifier codes firstCode..lastCode
  uint8_t lastCode = 0;
  std::vector<std::string> presetNames;  // hold the first codes from the start
};

// The token bytes of one line: at most 120 with the terminator.
class TokenBuffer {
 public:
  void Put(uint8_t byte);
  void Put(std::initializer_list<uint8_t> bytes);
  bool empty() const { return bytes_.empty(); }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// Lines by number and the identifier table, within the layout's size limit.
class ProgramImage {
 public:
  explicit ProgramImage(ImageLayout layout);

  // The code of the name (capitals), a new name taking the next code.
  uint8_t Identifier(const std::string& name);
  // A repeated number replaces the earlier line.
  void Insert(uint16_t number, const Bytes& tokens);
  // File mark, size, lines, end line, identifier table.
  Bytes Finish() const;

 private:
  size_t UsedBytes(size_t lineBytes, size_t nameBytes) const;

  ImageLayout layout_;
  std::map<uint16_t, Bytes> lines_;  // whole records
  size_t lineBytes_ = 0;
  std::vector<std::string> names_;  // by code - firstCode
  std::map<std::string, uint8_t> codes_;
  size_t nameBytes_ = 0;  // the entries' bytes
};

// Tokenizes the rest of a line, from pos (behind its number).
using LineTokenizer =
    std::function<void(std::string_view line, size_t pos, TokenBuffer& out, ProgramImage& image)>;

struct CompressOutcome {
  bool ok = false;
  Bytes image;
  std::string output;  // the echoed lines
  std::string error;   // the fault's report: its message and the line
};

// Runs the line loop over a whole source: at most 80 characters of a line are kept, tabs become
// spaces, trailing spaces go. The first fault ends the run with its message and the line.
CompressOutcome CompressLines(std::string_view source, const ImageLayout& layout,
                              const LineTokenizer& tokenize, bool echo, std::string_view tool,
                              const std::vector<std::string_view>& messages);

// Writes the finished image under the source's stem with ".PGM" (the tool's last step) and
// returns the exit code; a failure is said on err.
int WriteProgramFile(std::string& out, std::string& err, std::string_view tool,
                     const InputName& source, const std::string& openedPath, const Bytes& image);

}  // namespace vexil::dostools
