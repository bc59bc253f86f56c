// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/program_figures.h"

#include "convert/converters.h"

namespace vexil {
namespace {

constexpr size_t kBasicLimit = 40960;
constexpr size_t kPascalLimit = 7700;
constexpr int kBasicFirstCode = 32;  // identifier codes 32 to 126
constexpr int kPascalFirstCode = 4;  // 1 to 3 are INPUT, OUTPUT and KEYBOARD
constexpr int kLastCode = 126;
constexpr uint16_t kEndLine = 32767;

uint16_t Word(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Line records from `first` on: number, length L through the terminator; L + 2 bytes each. Sets
// the highest number and returns where the end line stands (or the end of the bytes).
size_t WalkLines(std::span<const uint8_t> b, size_t first, int& highest) {
  size_t at = first;
  while (at + 3 <= b.size()) {
    const uint16_t number = Word(b, at);
    if (number == kEndLine) return at;
    highest = number;
    const size_t length = b[at + 2];
    if (length == 0) break;
    at += length + 2;
  }
  return b.size();
}

}  // namespace

ProgramFigures FiguresOf(ProgramKind kind, std::span<const uint8_t> program) {
  ProgramFigures f;
  f.bytes = program.size();
  if (kind == ProgramKind::KeystrokeProgram) return f;
  const bool pascal = kind == ProgramKind::PascalProgram;
  const size_t sizeAt = pascal ? 3 : 2;
  const size_t linesAt = sizeAt + 2;
  f.limit = pascal ? kPascalLimit : kBasicLimit;
  const int firstCode = pascal ? kPascalFirstCode : kBasicFirstCode;
  f.identifierLimit = kLastCode + 1 - firstCode;
  if (program.size() < linesAt) return f;
  f.bytes = Word(program, sizeAt);
  int highest = 0;
  const size_t end = WalkLines(program, linesAt, highest);
  f.highestLine = highest;
  // The end line (BASIC FF 7F 03 86 00, PASCAL FF 7F 00), then the identifier count N.
  const size_t countAt = end + (pascal ? 3 : 5);
  if (countAt < program.size()) f.identifiers = std::max(0, program[countAt] - firstCode);
  return f;
}

SourceCheck CheckSource(std::span<const uint8_t> source, const std::string& sourcePath,
                        const ConversionEnv& env) {
  ConversionEnv quiet = env;
  quiet.reportError = nullptr;
  SourceCheck check;
  try {
    const std::vector<uint8_t> program = CompressSource(source, sourcePath, quiet);
    check.figures = FiguresOf(DetectProgramKind(program), program);
  } catch (const ConversionError& e) {
    check.fault = e.rec();
  }
  return check;
}

std::string GroupedNumber(size_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3)
    digits.insert(at - 3, ",");
  return digits;
}

std::string FiguresText(const ProgramFigures& f) {
  std::string text = GroupedNumber(f.bytes);
  text += f.limit ? " of " + GroupedNumber(f.limit) + " bytes" : " bytes";
  if (f.identifiers >= 0)
    text += ", " + std::to_string(f.identifiers) + " of " + std::to_string(f.identifierLimit) +
            " identifiers";
  if (f.highestLine > 0) text += ", highest line " + std::to_string(f.highestLine);
  return text;
}

}  // namespace vexil
