// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Line scanners of the two own languages: QX-60/RZ-20 BASIC and QX-80 keystroke listings. A line
// goes in, its tokens come out; no state carries from one line to the next, so an unclosed string
// or comment ends with its line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexil {

enum class TokenKind : uint8_t {
  tkComment,
  tkFloat,
  tkFunction,
  tkIdentifier,
  tkInstruction,
  tkKey,
  tkNull,
  tkNumber,
  tkOperator,
  tkPrgm,
  tkSpace,
  tkString,
  tkUnknown,
};

struct Token {
  TokenKind kind;
  uint32_t start;   // byte offset in the line
  uint32_t length;  // bytes

  bool operator==(const Token&) const = default;
};

enum class SyntaxLanguage : uint8_t { Qx60Basic, Qx80Keys };

// Appends the tokens of line to out. Carriage return and line feed end strings and comments, so
// a text of several lines may be passed as well.
void ScanLine(SyntaxLanguage language, std::string_view line, std::vector<Token>& out);
std::vector<Token> ScanLine(SyntaxLanguage language, std::string_view line);

// The kind of one word (any case): its keyword kind, or tkIdentifier when it is no keyword.
TokenKind KeywordKind(SyntaxLanguage language, std::string_view word);

// The characters a word of the language is made of, in code order.
std::string IdentifierCharacters(SyntaxLanguage language);

// The comma-separated words the editor completes from: the QX-60 table without the words that
// begin with "@", in upper case; the QX-80 table in upper case except "y^x".
std::string KeywordText(SyntaxLanguage language);

// The eleven colour attributes tokens are shown with; tkUnknown shares Identifier's.
enum class Attribute : uint8_t {
  Comment,
  Float,
  Function,
  Identifier,
  Instruction,
  ReservedWord,
  Number,
  Operator,
  Prgm,
  Space,
  String,
};
inline constexpr int kAttributeCount = 11;

Attribute AttributeOf(TokenKind kind);
// "ReservedWord" for the reserved-word attribute, otherwise as the enumerator reads.
std::string_view AttributeStorageName(Attribute a);
// "Reserved Word" for the reserved-word attribute, otherwise the storage name.
std::string_view AttributeFriendlyName(Attribute a);

}  // namespace vexil
