// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/basic_tokens.h"

#include <cstdio>

#include "common/vexil/read_files.h"

namespace vexil {

namespace {

// For codes from 256 up, the low half is the byte that comes first in a program: OLD, 0x3880, is
// stored as 0x80 0x38.
struct Pair {
  const char* text;
  uint16_t code;
};

// Common to both models.
constexpr Pair kCommon[] = {
    {":", 0x00},        {"DISPLAY", 0x81},     {"REM", 0x82},      {"DIM", 0x83},
    {"IMAGE", 0x84},    {"STOP", 0x85},        {"END", 0x86},      {"LET", 0x87},
    {"INPUT", 0x88},    {"LINPUT", 0x89},      {"PRINT", 0x8A},    {"PAUSE", 0x8B},
    {"OPEN", 0x8C},     {"CLOSE", 0x8D},       {"RESTORE", 0x8E},  {"RANDOMIZE", 0x90},
    {"ON", 0x91},       {"GOTO", 0x92},        {"GOSUB", 0x93},    {"RETURN", 0x94},
    {"CALL", 0x95},     {"SUB", 0x98},         {"SUBEXIT", 0x99},  {"SUBEND", 0x9A},
    {"FOR", 0x9B},      {"NEXT", 0x9C},        {"IF", 0x9D},       {"ELSE", 0x9E},
    {"!", 0xA0},        {"READ", 0xA1},        {"DATA", 0xA2},     {"ACCEPT", 0xA3},
    {"THEN", 0xAA},     {"TO", 0xAB},          {"STEP", 0xAC},     {",", 0xAD},
    {";", 0xAE},        {")", 0xAF},           {"OR", 0xB0},       {"AND", 0xB1},
    {"XOR", 0xB2},      {"<>", 0xB3},          {"<=", 0xB4},       {">=", 0xB5},
    {"=", 0xB6},        {"<", 0xB7},           {">", 0xB8},        {"&", 0xB9},
    {"+", 0xBA},        {"-", 0xBB},           {"*", 0xBC},        {"/", 0xBD},
    {"^", 0xBE},        {"(", 0xC0},           {"NOT", 0xC1},      {"SEG$", 0xCD},
    {"RPT$", 0xCE},     {"POS", 0xCF},         {"LEN", 0xD0},      {"VAL", 0xD1},
    {"NUMERIC", 0xD2},  {"ASC", 0xD3},         {"RND", 0xD4},      {"PI", 0xD5},
    {"KEY$", 0xD6},     {"CHR$", 0xD7},        {"STR$", 0xD8},     {"ABS", 0xD9},
    {"ATN", 0xDC},      {"COS", 0xDD},         {"EXP", 0xDE},      {"INT", 0xDF},
    {"LN", 0xE1},       {"LOG", 0xE2},         {"SGN", 0xE3},      {"SIN", 0xE4},
    {"SQR", 0xE5},      {"TAN", 0xE6},         {"EOF", 0xE7},      {"FRE", 0xE8},
    {"NULL", 0xEE},     {"VALIDATE", 0xEF},    {"#", 0xF0},        {"ALL", 0xF1},
    {"TAB", 0xF2},      {"USING", 0xF3},       {"INTERNAL", 0xF4}, {"OUTPUT", 0xF5},
    {"UPDATE", 0xF6},   {"APPEND", 0xF7},      {"VARIABLE", 0xF8}, {"SIZE", 0xF9},
    {"AT", 0xFA},       {"ERASE", 0xFC},       {"OLD", 0x3880},    {"RUN", 0x4080},
    {"DELETE", 0x4180}, {"FORMAT", 0x4280},    {"BREAK", 0x4380},  {"UNBREAK", 0x4480},
    {"DEG", 0x4580},    {"RAD", 0x4680},       {"GRAD", 0x4780},   {"WARNING", 0x4880},
    {"ERROR", 0x4980},  {"PROTECTED", 0x4A80}, {"DIGIT", 0x4B80},  {"UALPHANUM", 0x4C80},
    {"UALPHA", 0x4D80}, {"ALPHANUM", 0x4E80},  {"ALPHA", 0x4F80},
};

// The two model lists use some codes for different words: 0xDA is ACOS here and ACS on the RZ-20,
// 0xFB is REC here and BEEP there. A code in either list must stay out of kCommon, because a code
// given twice stops the build.
constexpr Pair kQx60[] = {
    {"ACOS", 0xDA}, {"ASIN", 0xDB},  {"ATANH", 0xE0}, {"SINH", 0xE9}, {"COSH", 0xEA},
    {"TANH", 0xEB}, {"ASINH", 0xEC}, {"ACOSH", 0xED}, {"REC", 0xFB},  {"RELATIVE", 0xFD},
};

constexpr Pair kRz20[] = {
    {"ATTACH", 0x96}, {"RELEASE", 0x97}, {"ACS", 0xDA},      {"ASN", 0xDB},
    {"INTRND", 0xE0}, {"REC", 0xEC},     {"RELATIVE", 0xED}, {"BEEP", 0xFB},
};

// Every built-in pair of one variant; usable by the compiler.
template <typename Callback>
constexpr void ForEachBuiltIn(bool qx60Vocabulary, Callback&& callback) {
  for (const Pair& p : kCommon)
    callback(p.text, p.code);
  if (qx60Vocabulary) {
    for (const Pair& p : kQx60)
      callback(p.text, p.code);
  } else {
    for (const Pair& p : kRz20)
      callback(p.text, p.code);
  }
}

// Reads the text after the colon as a hexadecimal number the way a "$"-prefixed integer is read:
// leading blanks allowed, at most 32 bits.
bool ParseHex(std::string_view s, uint32_t& value) {
  while (!s.empty() && s.front() == ' ')
    s.remove_prefix(1);
  // Eight digits at most, leading zeros included, keep the shifts below within 32 bits. A blank
  // after the number makes it fail.
  if (s.empty() || s.size() > 8) return false;
  value = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else {
      return false;
    }
    value = value << 4 | static_cast<uint32_t>(d);
  }
  return true;
}

// Prints the code as the tables hold it, bytes already exchanged: a file line ending in 8041 shows
// up as 4180.
std::string CodeHex(uint16_t code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(code));
  return buf;
}

}  // namespace

void EnumTokenExtensions(std::string_view text, const BasicTokenCallback& callback) {
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first colon ends the text, so a token text cannot contain one: "A:B:41" leaves "B:41",
    // which is no number, and the line is skipped.
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    uint32_t value;
    if (!ParseHex(line.substr(colon + 1), value)) continue;
    // 8041 becomes 0x4180, the code of DELETE. A one-byte token needs two zeros at the end: 9100
    // becomes 0x91, while a plain 91 becomes 0x9100. Bits above the low sixteen are dropped.
    auto code = static_cast<uint16_t>((value & 0xFF) << 8 | (value >> 8 & 0xFF));
    callback(line.substr(0, colon), code);
  }
}

void EnumBuiltInBasicTokens(const BasicTokenCallback& callback, bool qx60Vocabulary) {
  ForEachBuiltIn(qx60Vocabulary, callback);
}

void EnumTokenFile(const BasicTokenCallback& callback, const std::string& tokenFile) {
  if (tokenFile.empty()) return;
  // The views handed to the callback point into this buffer, so a callback must copy whatever it
  // keeps.
  std::string text;
  if (ReadFileInto(tokenFile, text) != 0) return;  // the file is optional
  EnumTokenExtensions(text, callback);
}

namespace {

// The built-in words of one vocabulary, placed in their table by the compiler. A clash within
// the built-in words, or a word the table cannot take, stops the build.
constexpr ShortTextTable<kBuiltInWordSlots> MakeBuiltInWords(bool qx60Vocabulary) {
  ShortTextTable<kBuiltInWordSlots> words;
  auto add = [&](std::string_view text, uint16_t code) {
    // A throw reached during constant evaluation is a compile error. Add itself checks neither
    // length, free slots nor duplicates, so the test has to come first.
    if (!words.Takes(text) || words.Find(text) >= 0) throw "a built-in word the table cannot hold";
    words.Add(text, code);
  };
  ForEachBuiltIn(qx60Vocabulary, add);
  // The compressor's second spelling of DELETE stands with the built-in table, ahead of the
  // extension file.
  add("DEL", basic_code::kDelete);
  // DEL and DELETE now share 0x4180. The text tables below take only the pairs of ForEachBuiltIn,
  // so a listing spells it DELETE.
  return words;
}

constexpr ShortTextTable<kBuiltInWordSlots> kQx60Words = MakeBuiltInWords(true);
constexpr ShortTextTable<kBuiltInWordSlots> kRz20Words = MakeBuiltInWords(false);

// The built-in texts of one vocabulary by code, made by the compiler; a code given twice, or an
// empty text, stops the build.
struct BuiltInTexts {
  std::array<std::string_view, 256> oneByte{};
  std::array<std::pair<uint16_t, std::string_view>, 32> twoByte{};
  // Entries of twoByte from this index on are unused and hold code 0 without a text.
  std::size_t twoByteCount = 0;
};

constexpr BuiltInTexts MakeBuiltInTexts(bool qx60Vocabulary) {
  BuiltInTexts texts;
  ForEachBuiltIn(qx60Vocabulary, [&](std::string_view text, uint16_t code) {
    if (text.empty()) throw "a built-in token without a text";
    if (code < 256) {
      if (texts.oneByte[code].data() != nullptr) throw "a built-in code given twice";
      texts.oneByte[code] = text;
      return;
    }
    for (std::size_t i = 0; i < texts.twoByteCount; ++i) {
      if (texts.twoByte[i].first == code) throw "a built-in code given twice";
    }
    if (texts.twoByteCount == texts.twoByte.size()) throw "too many two-byte codes";
    texts.twoByte[texts.twoByteCount++] = {code, text};
  });
  return texts;
}

constexpr BuiltInTexts kQx60Texts = MakeBuiltInTexts(true);
constexpr BuiltInTexts kRz20Texts = MakeBuiltInTexts(false);

}  // namespace

BasicKeywordMap::BasicKeywordMap(bool qx60Vocabulary, const std::string& tokenFile,
                                 const InfoSink& info)
    : builtIn_(qx60Vocabulary ? &kQx60Words : &kRz20Words) {
  EnumTokenFile(
      [&](std::string_view text, uint16_t code) {
        // Find covers the built-in words and the file's words added so far, so the file cannot
        // redefine a word and the first of two equal texts stays. The return leaves only the
        // callback; the next line is still read.
        if (Find(text) >= 0) {
          if (info) info("Duplicate key " + std::string(text) + " in tokenlist");
          return;
        }
        if (!extensions_) extensions_ = std::make_unique<ShortTextMap<kBuiltInWordSlots>>();
        extensions_->Insert(text, code);
      },
      tokenFile);
}

BasicTokenTexts::BasicTokenTexts(bool qx60Vocabulary, const std::string& tokenFile,
                                 const InfoSink& info) {
  const BuiltInTexts& builtIn = qx60Vocabulary ? kQx60Texts : kRz20Texts;
  // Both views must be set before the token file is read, because the callback's Find uses them.
  oneByte_ = &builtIn.oneByte;
  twoByte_ = {builtIn.twoByte.data(), builtIn.twoByteCount};
  EnumTokenFile(
      [&](std::string_view text, uint16_t code) {
        // Duplicates are judged by code here but by text in BasicKeywordMap. A line "FOO:8200"
        // thus gives the compressor FOO as a further spelling of 0x82, while here it is reported
        // as 0082 and the listing keeps REM.
        if (Find(code)) {
          if (info) info("Duplicate key " + CodeHex(code) + " in tokenlist");
          return;
        }
        extensions_.emplace(code, std::string(text));
      },
      tokenFile);
}

}  // namespace vexil
