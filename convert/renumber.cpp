// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/renumber.h"

#include <unordered_map>

#include "convert/basic_compressor.h"
#include "convert/basic_decompressor.h"
#include "convert/converters.h"
#include "convert/format.h"
#include "convert/pascal_compressor.h"
#include "convert/pascal_decompressor.h"
#include "convert/source_lines.h"

namespace vexil {
namespace {

// The number that marks the end line; real lines must get numbers below it.
constexpr uint16_t kEndLine = 32767;

uint16_t Word(std::span<const uint8_t> p, size_t at) {
  return static_cast<uint16_t>(p[at] | p[at + 1] << 8);
}

void PutWord(std::vector<uint8_t>& p, size_t at, uint16_t v) {
  p[at] = static_cast<uint8_t>(v & 0xFF);
  p[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Positions of the line-number fields of a program file's lines (the end line excluded).
std::vector<size_t> LineStarts(std::span<const uint8_t> p, size_t first, std::string_view who,
                               const std::string& file) {
  std::vector<size_t> starts;
  size_t at = first;
  while (true) {
    // Two bytes of number and the length byte must be present before either is read.
    if (at + 3 > p.size()) RaiseConversionError(who, 0, "damaged program file!", 0, 0, file);
    if (Word(p, at) == kEndLine) return starts;
    starts.push_back(at);
    // The length byte counts itself but not the number: at position 4 with a length of 10 the next
    // line starts at 16.
    at += 2 + p[at + 2];
  }
}

// The new number of each old one; the first entry for a number stays.
std::unordered_map<uint16_t, uint16_t> NumberMap(std::span<const uint8_t> p,
                                                 const std::vector<size_t>& starts, uint16_t start,
                                                 uint16_t step, std::string_view who,
                                                 const std::string& file) {
  std::unordered_map<uint16_t, uint16_t> map;
  // Wider than the 16-bit numbers, so the sum in the limit test cannot wrap.
  uint32_t n = start;
  for (size_t at : starts) {
    map.emplace(Word(p, at), static_cast<uint16_t>(n));
    // The test looks one step ahead, after the last line too: three lines numbered 10, 20 and 30
    // need 40 to be below 32767.
    if (n + step >= kEndLine) RaiseConversionError(who, 0, "Linenumber too high!", 0, 0, file);
    n += step;
  }
  return map;
}

// Rewrites the 0xCB line references of one BASIC line.
void RewriteReferences(std::vector<uint8_t>& p, size_t lineAt, uint32_t row,
                       const std::unordered_map<uint16_t, uint16_t>& map, const std::string& file) {
  size_t end = lineAt + 2 + p[lineAt + 2];  // the terminator's position + 1
  auto damaged = [&] {
    RaiseConversionError(kBasicRenumber, 0, "damaged program file!", row, 0, file);
  };
  if (end > p.size()) damaged();
  size_t at = lineAt + 3;
  // Stops before the terminator. Token operands are skipped as a block, because a byte 0xCB inside
  // them is data and would otherwise be taken for a reference.
  while (at + 1 < end) {
    uint8_t t = p[at++];
    size_t skip = 0;
    if (t == 0x80 || t == 0x9F || t == 0xBF) {
      skip = 1;
    } else if (t >= 0xC2 && t <= 0xC8) {
      // The low half of the token is its operand size: 0xC5 is followed by five bytes.
      skip = t & 0x0F;
    } else if (t == 0xC9 || t == 0xCA) {
      if (at >= end) damaged();
      // One length byte, then as many bytes as it says.
      skip = 1u + p[at];
    } else if (t == 0xCC) {
      skip = 2;
    } else if (t == 0xCB) {
      if (at + 2 > end) damaged();
      uint16_t old = Word(p, at);
      auto it = map.find(old);
      if (it == map.end()) {
        RaiseConversionError(kBasicRenumber, 0, "Linenumber not found: " + std::to_string(old), row,
                             0, file);
      }
      PutWord(p, at, it->second);
      skip = 2;
    }
    at += skip;
    // Operands may not reach beyond the line.
    if (at > end) damaged();
  }
}

std::vector<uint8_t> Renumber(std::span<const uint8_t> program, size_t first, uint16_t start,
                              uint16_t step, bool basic, const std::string& file) {
  std::string_view who = basic ? kBasicRenumber : kPascalRenumber;
  if (start == 0) {
    RaiseConversionError(who, 0, "Please use a positive Interger as start-value", 0, 0, file);
  }
  if (step == 0) {
    RaiseConversionError(who, 0, "Please use a positive Interger as step-value", 0, 0, file);
  }
  std::vector<size_t> starts = LineStarts(program, first, who, file);
  auto map = NumberMap(program, starts, start, step, who, file);
  std::vector<uint8_t> p(program.begin(), program.end());
  uint32_t row = 0;
  for (size_t at : starts) {
    ++row;
    if (basic) RewriteReferences(p, at, row, map, file);
    // The old number is read from the untouched program; NumberMap has seen each of these lines,
    // so the lookup cannot fail.
    PutWord(p, at, map.at(Word(program, at)));
  }
  return p;
}

void WriteText(const std::string& path, const std::string& text) {
  WriteFileReplacing(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// Compressing drops a line whose number is not greater than the one before it; renumbering
// refuses such a source instead, so that rewriting it never loses a line.
void CheckLineOrder(std::span<const uint8_t> source, std::string_view who,
                    const std::string& file) {
  // The views from SplitSourceLines point into this string, so it must live through the loop.
  std::string text =
      SourceTextToAnsi({reinterpret_cast<const char*>(source.data()), source.size()});
  // Starting at 0 makes a first line numbered 0 out of order.
  uint32_t previous = 0;
  uint32_t row = 0;
  bool first = true;
  for (std::string_view line :
       SplitSourceLines({reinterpret_cast<const uint8_t*>(text.data()), text.size()})) {
    // Blank lines count too, so that row matches the line in the source.
    ++row;
    size_t i = 0;
    while (i < line.size() && static_cast<uint8_t>(line[i]) <= ' ')
      ++i;
    if (i == line.size()) continue;
    if (line[i] < '0' || line[i] > '9') {
      if (first) return;  // a PASCAL source without line numbers
      continue;           // no line number: the compressor has said so already
    }
    first = false;
    uint16_t n = EncodeIntegerConstant(line.substr(i));
    if (n <= previous) {
      RaiseConversionError(who, 0, "Linenumber " + std::to_string(n) + " out of order!", row, 0,
                           file);
    }
    previous = n;
  }
}

bool IsBasicSource(const std::string& ext) {
  return ext == "B60" || ext == "S60" || ext == "B20" || ext == "S20";
}

}  // namespace

std::vector<uint8_t> RenumberBasicProgram(std::span<const uint8_t> program, uint16_t start,
                                          uint16_t step, const std::string& sourcePath) {
  // The lines of a BASIC program begin at offset 4, those of a PASCAL program at 5.
  return Renumber(program, 4, start, step, true, sourcePath);
}

std::vector<uint8_t> RenumberPascalProgram(std::span<const uint8_t> program, uint16_t start,
                                           uint16_t step, const std::string& sourcePath) {
  return Renumber(program, 5, start, step, false, sourcePath);
}

bool RenumberFile(const std::string& sourcePath, uint16_t start, uint16_t step,
                  const ConversionEnv& env) {
  std::vector<uint8_t> source = ReadWholeFile(sourcePath);
  std::string listing;
  try {
    if (IsBasicSource(UpperExtension(sourcePath))) {
      ConversionEnv noLengthCheck = env;
      noLengthCheck.checkLineLength = false;  // renumbering may lengthen lines
      std::vector<uint8_t> program = CompressBasic(
          {reinterpret_cast<const char*>(source.data()), source.size()}, sourcePath, noLengthCheck);
      // Runs after the compressor, whose own faults are thus reported first.
      CheckLineOrder(source, kBasicRenumber, sourcePath);
      program = RenumberBasicProgram(program, start, step, sourcePath);
      listing = DecompressBasic(program, sourcePath, DecompressorVocabulary(sourcePath), env);
    } else {
      std::vector<uint8_t> program = CompressPascal(source, sourcePath, env);
      CheckLineOrder(source, kPascalRenumber, sourcePath);
      program = RenumberPascalProgram(program, start, step, sourcePath);
      listing = DecompressPascal(program, sourcePath, env);
    }
  } catch (const ConversionError& e) {
    if (!e.rec().msg.empty() && env.reportError) env.reportError(e.rec());
    return false;
  }
  WriteText(sourcePath, listing);
  return true;
}

}  // namespace vexil
