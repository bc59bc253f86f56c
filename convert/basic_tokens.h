#pragma once
// The BASIC token table: one enumeration of (text, code) pairs that both the compressor and the
// decompressor take their maps from, so that the two can never disagree. Codes below 256 are
// one-byte tokens; from 256 up the low byte is stored first.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vexil {

using BasicTokenCallback = std::function<void(std::string_view text, uint16_t code)>;

// Hands every built-in pair of the selected variant to callback, then every valid line of the
// token extension file (none when tokenFile is empty or cannot be read).
void EnumBasicTokens(const BasicTokenCallback& callback, bool qx60Vocabulary,
                     const std::string& tokenFile = {});

// Only the built-in pairs of the selected variant.
void EnumBuiltInBasicTokens(const BasicTokenCallback& callback, bool qx60Vocabulary);

// The extension lines of a token file's text: "TEXT:HEX" per line, the hexadecimal value's two
// low bytes exchanged into the code. Lines without a colon or with a bad number are skipped.
void EnumTokenExtensions(std::string_view fileText, const BasicTokenCallback& callback);

// Codes the converters treat specially.
namespace basic_code {
inline constexpr uint16_t kSeparator = 0x00;
inline constexpr uint16_t kRem = 0x82;
inline constexpr uint16_t kImage = 0x84;
inline constexpr uint16_t kEnd = 0x86;
inline constexpr uint16_t kRestore = 0x8E;
inline constexpr uint16_t kGoto = 0x92;
inline constexpr uint16_t kGosub = 0x93;
inline constexpr uint16_t kReturn = 0x94;
inline constexpr uint16_t kCall = 0x95;
inline constexpr uint16_t kSub = 0x98;
inline constexpr uint16_t kElse = 0x9E;
inline constexpr uint16_t kBang = 0xA0;
inline constexpr uint16_t kData = 0xA2;
inline constexpr uint16_t kThen = 0xAA;
inline constexpr uint16_t kStep = 0xAC;
inline constexpr uint16_t kComma = 0xAD;
inline constexpr uint16_t kCloseParen = 0xAF;
inline constexpr uint16_t kOr = 0xB0;
inline constexpr uint16_t kAnd = 0xB1;
inline constexpr uint16_t kXor = 0xB2;
inline constexpr uint16_t kLess = 0xB7;
inline constexpr uint16_t kGreater = 0xB8;
inline constexpr uint16_t kMinus = 0xBB;
inline constexpr uint16_t kOpenParen = 0xC0;
inline constexpr uint16_t kNot = 0xC1;
// Items that carry their own bytes: quoted text, unquoted text (a length byte and the characters
// each), a line number (two bytes, low first).
inline constexpr uint16_t kQuotedText = 0xC9;
inline constexpr uint16_t kUnquotedText = 0xCA;
inline constexpr uint16_t kLineNumber = 0xCB;
inline constexpr uint16_t kUsing = 0xF3;
inline constexpr uint16_t kRun = 0x4080;
inline constexpr uint16_t kDelete = 0x4180;
inline constexpr uint16_t kError = 0x4980;
}  // namespace basic_code

using InfoSink = std::function<void(const std::string&)>;

// A map from short texts (up to 15 bytes) to 16-bit values: open addressing in one flat array,
// which keeps the compressor's look-ups of words and symbols cheap. Longer texts are kept aside.
class ShortTextMap {
 public:
  ShortTextMap() { slots_.resize(kSlots); }
  // False when the text is already present (the first value stays).
  bool Insert(std::string_view text, uint16_t value);
  // The value, or -1.
  int Find(std::string_view text) const {
    if (text.size() > kMaxText) return FindLong(text);
    // The text as a slot holds it (length, then the bytes, zero-padded), built in two words
    // so that a slot is compared in two instead of a call per candidate.
    uint64_t lo = uint64_t{text.size()} << ByteShift(0), hi = 0;
    uint32_t h = kHashStart;
    for (size_t k = 0; k < text.size(); ++k) {
      const uint64_t byte = static_cast<uint8_t>(text[k]);
      if (k < 7) {
        lo |= byte << ByteShift(k + 1);
      } else {
        hi |= byte << ByteShift(k - 7);
      }
      h = HashStep(h, text[k]);
    }
    size_t i = HashEnd(h);
    for (;;) {
      const Slot& s = slots_[i];
      if (s.length == kEmpty) return long_.empty() ? -1 : FindLong(text);
      uint64_t key[2];
      std::memcpy(key, &s, sizeof key);
      if (key[0] == lo && key[1] == hi) return s.value;
      i = (i + 1) & (kSlots - 1);
    }
  }

 private:
  static constexpr size_t kSlots = 1024;
  static constexpr size_t kMaxText = 15;
  static constexpr uint8_t kEmpty = 0xFF;
  // The bytes after a text are zero: a slot's first 16 bytes are its key.
  struct Slot {
    uint8_t length = kEmpty;
    char text[kMaxText] = {};
    uint16_t value = 0;
  };
  static_assert(offsetof(Slot, text) == 1 && 1 + kMaxText == 16);
  // Where byte j of eight in memory lies in a word loaded from them.
  static constexpr unsigned ByteShift(size_t j) {
    return static_cast<unsigned>(std::endian::native == std::endian::little ? 8 * j : 8 * (7 - j));
  }
  static constexpr uint32_t kHashStart = 2166136261u;
  static uint32_t HashStep(uint32_t h, char c) { return (h ^ static_cast<uint8_t>(c)) * 16777619u; }
  static size_t HashEnd(uint32_t h) { return (h ^ (h >> 15)) & (kSlots - 1); }
  static size_t Hash(std::string_view text) {
    uint32_t h = kHashStart;
    for (char c : text)
      h = HashStep(h, c);
    return HashEnd(h);
  }
  int FindLong(std::string_view text) const;

  std::vector<Slot> slots_;
  size_t used_ = 0;
  std::unordered_map<std::string, uint16_t> long_;
};

// The compressor's map: upper-case text to code, with the extra spelling DEL of DELETE.
class BasicKeywordMap {
 public:
  BasicKeywordMap(bool qx60Vocabulary, const std::string& tokenFile, const InfoSink& info);
  // The code of a text, or -1.
  int Find(std::string_view text) const { return map_.Find(text); }

 private:
  ShortTextMap map_;
};

// The decompressor's map: code to text.
class BasicTokenTexts {
 public:
  BasicTokenTexts(bool qx60Vocabulary, const std::string& tokenFile, const InfoSink& info);
  // The text of a code, or nullptr.
  const std::string* Find(uint16_t code) const {
    if (code < 256) return has_[code] ? &oneByte_[code] : nullptr;
    auto it = twoByte_.find(code);
    return it == twoByte_.end() ? nullptr : &it->second;
  }

 private:
  std::unordered_map<uint16_t, std::string> twoByte_;
  std::array<std::string, 256> oneByte_;
  std::array<bool, 256> has_{};
};

}  // namespace vexil
