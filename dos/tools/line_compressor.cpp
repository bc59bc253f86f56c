// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/tools/line_compressor.h"

#include <utility>

#include "convert/format.h"

namespace vexil::dostools {

// Builds a tokenized program image from numbered source lines and writes it to disk. CompressLines
// cleans each line, reads its number, lets the caller's tokenizer fill a TokenBuffer and hands the
// bytes to ProgramImage, which keeps lines by number and names by code until Finish lays them out.
// A LineFault thrown while a line is worked on ends the loop, and CompressLines turns it into a
// report without an image. ProgramImage checks its size limit before it changes anything, so its
// byte counts stay in step with its contents.
void TokenBuffer::Put(uint8_t byte) {
  // 120 bytes with the terminator.
  if (bytes_.size() >= 119) throw LineFault{kLineTooLong};
  bytes_.push_back(byte);
}

void TokenBuffer::Put(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes)
    Put(b);
}

ProgramImage::ProgramImage(ImageLayout layout) : layout_(std::move(layout)) {
  for (const auto& name : layout_.presetNames)
    Identifier(name);
}

size_t ProgramImage::UsedBytes(size_t lineBytes, size_t nameBytes) const {
  // file mark, size field, lines, end line, count byte, entries, terminator
  return layout_.fileMark.size() + 2 + lineBytes + layout_.endLine.size() + 1 + nameBytes + 1;
}

uint8_t ProgramImage::Identifier(const std::string& name) {
  if (auto it = codes_.find(name); it != codes_.end()) return it->second;
  // Counted in size_t so that a code past lastCode is seen instead of wrapping: with codes 32 to
  // 126, 95 names fit and the next would be 127.
  size_t code = layout_.firstCode + names_.size();
  if (code > layout_.lastCode) throw LineFault{kTooManyNames};
  size_t entry = 1 + name.size();
  if (name.size() > 255 || UsedBytes(lineBytes_, nameBytes_ + entry) > layout_.limit) {
    throw LineFault{kProgramTooBig};
  }
  names_.push_back(name);
  codes_.emplace(name, static_cast<uint8_t>(code));
  nameBytes_ += entry;
  return static_cast<uint8_t>(code);
}

void ProgramImage::Insert(uint16_t number, const Bytes& tokens) {
  Bytes record{static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8), 0};
  if (layout_.indentByte) record.push_back(1);
  record.insert(record.end(), tokens.begin(), tokens.end());
  record.push_back(0);
  // The length byte counts itself and everything behind it, but not the two number bytes: three
  // tokens without an indentation byte make a 7-byte record with length 5.
  record[2] = static_cast<uint8_t>(record.size() - 2);
  size_t replaced = 0;
  if (auto it = lines_.find(number); it != lines_.end()) replaced = it->second.size();
  // The record being replaced is taken off first, so rewriting a line near the limit is charged
  // only for the difference.
  size_t lineBytes = lineBytes_ - replaced + record.size();
  if (UsedBytes(lineBytes, nameBytes_) > layout_.limit) throw LineFault{kProgramTooBig};
  lines_[number] = std::move(record);
  lineBytes_ = lineBytes;
}

Bytes ProgramImage::Finish() const {
  Bytes out = layout_.fileMark;
  size_t size = lineBytes_ + layout_.endLine.size();
  out.push_back(static_cast<uint8_t>(size & 0xFF));
  out.push_back(static_cast<uint8_t>(size >> 8));
  for (const auto& [number, record] : lines_)
    out.insert(out.end(), record.begin(), record.end());
  out.insert(out.end(), layout_.endLine.begin(), layout_.endLine.end());
  AppendIdentifierTable(out, static_cast<uint8_t>(layout_.firstCode + names_.size()), names_);
  return out;
}

namespace {

// The number in front of a line: 1 to 32766.
uint16_t ReadLineNumber(std::string_view line, size_t& pos) {
  while (pos < line.size() && line[pos] == ' ')
    ++pos;
  size_t start = pos;
  long value = 0;
  while (pos < line.size() && IsDigit(line[pos])) {
    // From 100000 on the value stops growing, so a long run of digits cannot overflow and is still
    // refused below.
    if (value < 100000) value = value * 10 + (line[pos] - '0');
    ++pos;
  }
  if (pos == start || value == 0 || value >= 32767) throw LineFault{kNoLineNumber};
  return static_cast<uint16_t>(value);
}

}  // namespace

CompressOutcome CompressLines(std::string_view source, const ImageLayout& layout,
                              const LineTokenizer& tokenize, bool echo, std::string_view tool,
                              const std::vector<std::string_view>& messages) {
  CompressOutcome outcome;
  ProgramImage image(layout);
  for (const auto& text : SplitLines(source)) {
    std::string line = text.substr(0, 80);
    for (char& c : line)
      if (c == '\t') c = ' ';
    if (echo) {
      outcome.output += line;
      outcome.output.append(line.size() < 80 ? 80 - line.size() : 0, ' ');
      outcome.output += '\n';
    }
    // For a line of spaces only, find_last_not_of gives npos and npos + 1 is 0, so the whole line
    // goes and ReadLineNumber then finds no number.
    line.erase(line.find_last_not_of(' ') + 1);
    try {
      size_t pos = 0;
      uint16_t number = ReadLineNumber(line, pos);
      TokenBuffer tokens;
      tokenize(line, pos, tokens, image);
      image.Insert(number, tokens.bytes());
    } catch (const LineFault& fault) {
      size_t n = static_cast<size_t>(fault.number);
      // A fault number without a text of its own falls back to entry 0, so messages must hold at
      // least one entry.
      outcome.error += std::string(tool) + ": " +
                       std::string(n < messages.size() ? messages[n] : messages[0]) + "\n" + line +
                       "\n";
      return outcome;
    }
  }
  outcome.ok = true;
  outcome.image = image.Finish();
  return outcome;
}

int WriteProgramFile(std::string& out, std::string& err, std::string_view tool,
                     const InputName& source, const std::string& openedPath, const Bytes& image) {
  std::string target = StemOf(source.name) + ".PGM";
  std::string prefix = std::string(tool) + ": ";
  // Both the name and the path actually opened are compared, since the image must not overwrite
  // the source under either.
  if (SameFile(target, source.name) || SameFile(target, openedPath)) {
    err += prefix + "Source file is same as Output file: " + source.name + ".\n";
    return 7;
  }
  if (!WriteWholeFile(
          target, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()))) {
    err += prefix + "Cannot open output file: " + target + ".\n";
    return 8;
  }
  out += prefix + "Execution Completed.\n";
  return 0;
}

}  // namespace vexil::dostools
