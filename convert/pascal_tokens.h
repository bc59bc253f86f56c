// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The PASCAL token table shared by the compressor and the decompressor. Codes are as they stand
// in a program: a two-byte token's first stored byte is the low byte of its code.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "convert/packed_text.h"

namespace vexil {

// Hands each of the 111 (text, code) pairs to the callback, in table order.
void EnumPascalTokens(const std::function<void(std::string_view text, uint16_t code)>& callback);

// Lookup tables built once from EnumPascalTokens (the table is fixed and has no clashes).
struct PascalTokenMaps {
  std::array<std::string_view, 256> oneByte{};  // code < 256 → text, empty when no token
  // Text → code: texts of up to 8 characters packed into one word; the longer ones apart.
  PackedTextMap byPacked;
  std::array<std::pair<std::string_view, uint16_t>, 4> longer{};
  size_t longerCount = 0;
  std::array<std::pair<uint16_t, std::string_view>, 12> twoByte{};  // code ≥ 256 → text
  size_t twoByteCount = 0;

  std::string_view Text(uint16_t code) const;  // empty when the code is no token
  bool Code(std::string_view text, uint16_t& code) const;
};

const PascalTokenMaps& PascalTokens();

// Token codes the converters treat specially.
namespace pas {
inline constexpr uint16_t kBegin = 0x81, kCase = 0x8A, kGoto = 0x90, kProcedure = 0x9F,
                          kFunction = 0xA0, kOf = 0xA4, kElse = 0xA5, kDo = 0xA8, kThen = 0xA9,
                          kColon = 0xAA, kSemicolon = 0xAC, kEnd = 0xAD, kEndDot = 0xAE,
                          kOpenBracket = 0xAF, kCloseBracket = 0xB0, kCloseParen = 0xB1, kOr = 0xBB,
                          kAnd = 0xBE, kDiv = 0xBF, kMod = 0xC0, kNot = 0xC1, kOpenParen = 0xC2,
                          kCloseStar = 0xE3, kCloseBrace = 0xE5, kOpenStar = 0xFAE2,
                          kOpenBrace = 0xFAE4;
inline constexpr uint8_t kLabel = 0xF0, kInteger = 0xF1, kString = 0xF9;
}  // namespace pas

}  // namespace vexil
