// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A list of text lines with a line under construction and field-width writers, plus the byte-stream
// helpers of the data files. Text is single-byte Windows-1252: every string holds the bytes as
// they go to the file.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vexil {

class TIOStrings {
 public:
  TIOStrings() = default;

  // Writers append to the current line fs.
  void WrChar(char c);
  void WrStr(std::string_view s);
  // s in a field of |w| characters: right-aligned for w > 0, left-aligned for w < 0, unchanged
  // for w = 0; a longer s is cut to its first |w| characters.
  void WrStrAdj(std::string_view s, int w);
  void WrCharRep(char c, uint16_t n);
  void WrCard(int64_t i, int w);  // i taken as an unsigned 16-bit number
  void WrInt(int64_t i, int w);   // i taken as a signed 32-bit number
  // r with p decimals (0 to 18) and at most 10 significant digits, "." as decimal separator;
  // more than 10 digits before the point gives scientific notation ("1.23456789E13"). A value
  // that has no number text (infinite, not a number) writes "?".
  void WrFixReal(long double r, int p, int w);
  void WrLn();  // completes fs as a new line
  void Indent(int n);
  void Prepend(std::string_view s);

  size_t GetLength() const { return fs_.size(); }
  const std::string& GetFS() const { return fs_; }

  // The completed lines.
  const std::vector<std::string>& Lines() const { return lines_; }
  size_t Count() const { return lines_.size(); }
  const std::string& operator[](size_t i) const { return lines_[i]; }
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  void Clear();  // lines and fs
  // Every line followed by CR LF.
  std::string Text() const;

  // Writes the lines (not fs) to a new file, replacing any existing one, with CR LF between them
  // and none after the last. Throws vexil::Error when the file cannot be created or written.
  void SaveToFile(const std::string& fileName) const;

 private:
  std::vector<std::string> lines_;
  std::string fs_;
};

// The fixed-point text WrFixReal writes, or "?".
std::string FormatFixReal(long double r, int p);

// One line of a data file: a double quote toggles quoting and is kept; outside quotes LF ends the
// line, CR and LF are dropped and 0x1A ends it without being kept; inside quotes every byte is
// kept; the end of the stream ends it in either state.
std::string ReadStreamLine(std::istream& in);
void WriteStreamLineBreak(std::ostream& out);  // CR LF
bool StreamAtEnd(std::istream& in);            // also true for a stream that failed
char FirstChar(std::string_view s);            // 0 for an empty string
uint8_t FirstAnsiChar(std::string_view s);     // 0 for an empty string

}  // namespace vexil
