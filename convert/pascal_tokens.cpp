// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/pascal_tokens.h"

#include <algorithm>

namespace vexil {
namespace {

struct Pair {
  std::string_view text;
  uint16_t code;
};

// A code below 256 takes one byte in a program, a greater one two: CLOSE, 0x11FF, is stored as FF
// 11.
constexpr Pair kTable[] = {
    {"BEGIN", 0x81},      {"IF", 0x82},          {"FOR", 0x83},      {"WHILE", 0x84},
    {"WRITELN", 0x85},    {"WRITE", 0x86},       {"READLN", 0x87},   {"READ", 0x88},
    {"REPEAT", 0x89},     {"CASE", 0x8A},        {"REWRITE", 0x8B},  {"RESET", 0x8C},
    {"PAGE", 0x8F},       {"GOTO", 0x90},        {"INTEGER", 0x91},  {"BOOLEAN", 0x92},
    {"CHAR", 0x93},       {"STRING", 0x94},      {"REAL", 0x95},     {"ARRAY", 0x96},
    {"PACKED", 0x97},     {"FILE", 0x98},        {"TEXT", 0x99},     {"LABEL", 0x9B},
    {"CONST", 0x9C},      {"TYPE", 0x9D},        {"VAR", 0x9E},      {"PROCEDURE", 0x9F},
    {"FUNCTION", 0xA0},   {"PROGRAM", 0xA1},     {"FORWARD", 0xA2},  {"UNTIL", 0xA3},
    {"OF", 0xA4},         {"ELSE", 0xA5},        {"DOWNTO", 0xA6},   {"TO", 0xA7},
    {"DO", 0xA8},         {"THEN", 0xA9},        {":", 0xAA},        {",", 0xAB},
    {";", 0xAC},          {"END", 0xAD},         {"END.", 0xAE},     {"[", 0xAF},
    {"]", 0xB0},          {")", 0xB1},           {"<>", 0xB2},       {"<=", 0xB3},
    {">=", 0xB4},         {"=", 0xB5},           {"<", 0xB6},        {">", 0xB7},
    {"IN", 0xB8},         {"+", 0xB9},           {"-", 0xBA},        {"OR", 0xBB},
    {"*", 0xBC},          {"/", 0xBD},           {"AND", 0xBE},      {"DIV", 0xBF},
    {"MOD", 0xC0},        {"NOT", 0xC1},         {"(", 0xC2},        {"MAXINT", 0xC3},
    {"TRUE", 0xC4},       {"FALSE", 0xC5},       {"IORESULT", 0xC6}, {"MEMAVAIL", 0xC7},
    {"EOF", 0xC8},        {"EOLN", 0xC9},        {"ABS", 0xCA},      {"COS", 0xCB},
    {"ATAN", 0xCC},       {"EXP", 0xCD},         {"LN", 0xCE},       {"LOG", 0xCF},
    {"ODD", 0xD0},        {"ORD", 0xD1},         {"CHR", 0xD2},      {"PRED", 0xD3},
    {"CONCAT", 0xD4},     {"LENGTH", 0xD5},      {"PWROFTEN", 0xD6}, {"ROUND", 0xD7},
    {"SIN", 0xD8},        {"SQR", 0xD9},         {"SQRT", 0xDA},     {"SUCC", 0xDB},
    {"TRUNC", 0xDC},      {"SIZEOF", 0xDD},      {"POS", 0xDE},      {"COPY", 0xDF},
    {"SCAN", 0xE0},       {":=", 0xE1},          {"*)", 0xE3},       {"}", 0xE5},
    {"..", 0xE6},         {"PURGE", 0xFC},       {"LOCK", 0xFD},     {"(*", 0xFAE2},
    {"{", 0xFAE4},        {"CLOSE", 0x11FF},     {"DELETE", 0x12FF}, {"EXIT", 0x13FF},
    {"FILLCHAR", 0x14FF}, {"GOTOXY", 0x15FF},    {"INSERT", 0x16FF}, {"HALT", 0x17FF},
    {"MOVELEFT", 0x18FF}, {"MOVERIGHT", 0x19FF}, {"STR", 0x1AFF},
};
static_assert(std::size(kTable) == 111);

PascalTokenMaps BuildMaps() {
  PascalTokenMaps m;
  EnumPascalTokens([&](std::string_view text, uint16_t code) {
    if (text.size() <= 8) {
      m.byPacked.Add(text, code);
    } else {
      // PROCEDURE and MOVERIGHT come here, with nine characters each. The array holds four, so the
      // table may gain two more long names before it must grow.
      m.longer[m.longerCount++] = {text, code};
    }
    if (code < 256) {
      m.oneByte[code] = text;
    } else {
      // The twelve two-byte codes of the table fill this array exactly; another one needs a larger
      // array in the header first.
      m.twoByte[m.twoByteCount++] = {code, text};
    }
  });
  return m;
}

}  // namespace

void EnumPascalTokens(const std::function<void(std::string_view text, uint16_t code)>& callback) {
  for (const auto& p : kTable)
    callback(p.text, p.code);
}

std::string_view PascalTokenMaps::Text(uint16_t code) const {
  // Gaps in the one-byte range, such as 0x8D, hold an empty view.
  if (code < 256) return oneByte[code];
  for (size_t i = 0; i < twoByteCount; ++i) {
    if (twoByte[i].first == code) return twoByte[i].second;
  }
  return {};
}

bool PascalTokenMaps::Code(std::string_view text, uint16_t& code) const {
  if (text.empty()) return false;
  // A miss among the longer texts leaves code untouched.
  if (text.size() > 8) {
    for (size_t i = 0; i < longerCount; ++i) {
      if (longer[i].first == text) {
        code = longer[i].second;
        return true;
      }
    }
    return false;
  }
  return byPacked.Find(text, code);
}

const PascalTokenMaps& PascalTokens() {
  // Built on the first call; C++ guarantees a single initialisation even when several threads
  // arrive together.
  static const PascalTokenMaps maps = BuildMaps();
  return maps;
}

}  // namespace vexil
