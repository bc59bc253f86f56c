// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stored program formats that all conversions share: how a program file's kind is told from
// its first word, which file names belong together, the radix-100 numeric constant, the 16-bit
// integer constant and the character mapping between PC text and the handheld's display code.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/vexil/options.h"

namespace vexil {

enum class ProgramKind { BasicProgram, PascalProgram, ImageProgram, KeystrokeProgram };

// "basic", "pascal", "image", "keystroke".
std::string_view ProgramKindName(ProgramKind kind);

// The kind of a program file from its first 16-bit word (little-endian), bit 5 ignored.
ProgramKind DetectProgramKind(uint16_t firstWord);
// Same from the file's bytes; a file of fewer than two bytes has no mark and is a keystroke file.
ProgramKind DetectProgramKind(std::span<const uint8_t> file);

// Marks the decompressors accept.
inline bool IsBasicMark(uint16_t w) {
  return (w & 0xFF80) == 0x0380;
}
inline bool IsPascalMark(uint16_t w) {
  return (w & 0xFF0F) == 0x010F;
}

// Extension of a file name, upper-cased and without its dot ("" when there is none). Only the
// last path component counts.
std::string UpperExtension(std::string_view fileName);
// The last path component ("/" or "\" separate folders).
std::string_view BareName(std::string_view fileName);

// The program file name for a source file: bare name in upper case, new extension.
std::string CompressedNameFor(std::string_view sourceName);
// The source file name for a program file of the given kind, in upper case. `file` is the program
// file's content (only byte 7, the first item of a C60/C20 BASIC program, is looked at); `model` is
// the selected model, used where the extension does not tell.
std::string SourceNameFor(std::string_view programName, ProgramKind kind,
                          std::span<const uint8_t> file, Model model);

// A numeric constant as stored: kind byte 0xC0 + n, exponent byte, up to 7 mantissa bytes.
struct RealConstant {
  std::array<uint8_t, 9> bytes{};
  size_t size = 0;
  std::span<const uint8_t> span() const { return {bytes.data(), size}; }
};

// Encodes a decimal text (digits, at most one point, optionally "E" and a signed exponent).
// Throws vexil::Error("real constant") when the text is no such number, or when its written
// exponent or the exponent of its first digit lies outside -128..127 (the handheld's range, and
// what a listing can write back).
RealConstant EncodeRealConstant(std::string_view text);

// Lists a stored constant. `stored` holds the exponent byte and the mantissa bytes (n bytes, the
// kind byte's low nibble). Throws vexil::Error("real constant") for n outside 2..8 or a mantissa
// byte that is no packed decimal.
std::string FormatRealConstant(std::span<const uint8_t> stored);
void AppendRealConstant(std::string& out, std::span<const uint8_t> stored);

// The value of the text's leading decimal digits, low 16 bits ("10.5" gives 10).
uint16_t EncodeIntegerConstant(std::string_view text);

// The identifier table behind a program's lines: the count byte, then names (lowest code first)
// from the highest code down, each as its length and its characters with bit 7 set on the last,
// then the closing 0x00.
void AppendIdentifierTable(std::vector<uint8_t>& out, uint8_t count,
                           std::span<const std::string> names);

// PC text (Windows-1252) to the handheld's display code and back.
uint8_t PcToHandheldChar(uint8_t c);
uint8_t HandheldToPcChar(uint8_t c);

// Status-bar suffixes: the file name without its folder is followed by one of these.
enum class ConversionKind { Compress, Decompress, Renumber, Reformat };
std::string_view StatusSuffix(ConversionKind kind, bool success);
// The whole status line for a file, e.g. "PROG.B60 successfully compressed!".
std::string StatusLine(std::string_view fileName, ConversionKind kind, bool success);

}  // namespace vexil
