// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexil {

using BasicTokenCallback = std::function<void(std::string_view text, uint16_t code)>;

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

// A short text (up to 15 bytes) as the tables below compare it: its length and its bytes packed
// into two words the way a table slot lies in memory (length first, then the bytes, zero-padded).
// A scanner can build it byte by byte while it reads a word, and look it up in several tables.
class ShortTextKey {
 public:
  static constexpr std::size_t kMaxText = 15;

  constexpr ShortTextKey() = default;
  // text.size() <= kMaxText.
  static constexpr ShortTextKey Of(std::string_view text) {
    ShortTextKey key;
    for (std::size_t k = 0; k < text.size(); ++k)
      key.Put(k, static_cast<uint8_t>(text[k]));
    key.SetLength(text.size());
    return key;
  }
  // Byte k (< kMaxText) of the text; each byte once.
  constexpr void Put(std::size_t k, uint8_t byte) {
    if (k < 7) {
      lo_ |= uint64_t{byte} << ByteShift(k + 1);
    } else {
      hi_ |= uint64_t{byte} << ByteShift(k - 7);
    }
  }
  // Once, with the text's length (<= kMaxText).
  constexpr void SetLength(std::size_t length) { lo_ |= uint64_t{length} << ByteShift(0); }

  constexpr uint64_t Word(std::size_t w) const { return w == 0 ? lo_ : hi_; }
  // Computed from both words at once: no chain of steps per byte.
  constexpr uint64_t Hash() const {
    return ((lo_ ^ std::rotl(hi_, 29)) * 0x9E3779B97F4A7C15u) >> 32;
  }

  // Where byte j of eight in memory lies in a word loaded from them.
  static constexpr unsigned ByteShift(std::size_t j) {
    return static_cast<unsigned>(std::endian::native == std::endian::little ? 8 * j : 8 * (7 - j));
  }

 private:
  uint64_t lo_ = 0;
  uint64_t hi_ = 0;
};

// A table from short texts (up to 15 bytes) to 16-bit values: open addressing in one flat array,
// which keeps the compressor's look-ups of words and symbols cheap. It can be filled at compile
// time, so the built-in words cost a program nothing to set up.
template <std::size_t kSlots>
class ShortTextTable {
 public:
  static constexpr std::size_t kMaxText = ShortTextKey::kMaxText;
  static_assert(std::has_single_bit(kSlots));

  // Marked here and not only by the slot's initialiser: GCC 12 left tables made at run time
  // zeroed (all slots taken) once the class had been used in a constant expression.
  constexpr ShortTextTable() {
    for (Slot& s : slots_)
      s.length = kEmpty;
  }

  // Whether Add takes the text: short enough, and the table still at most half full.
  constexpr bool Takes(std::string_view text) const {
    return text.size() <= kMaxText && used_ + 1 < kSlots / 2;
  }
  // Adds a text that Takes and that is not present yet.
  constexpr void Add(std::string_view text, uint16_t value) {
    std::size_t i = Index(ShortTextKey::Of(text));
    while (slots_[i].length != kEmpty)
      i = (i + 1) & (kSlots - 1);
    Slot& s = slots_[i];
    s.length = static_cast<uint8_t>(text.size());
    std::char_traits<char>::copy(s.text, text.data(), text.size());
    s.value = value;
    ++used_;
  }
  // The value, or -1.
  constexpr int Find(std::string_view text) const {
    if (text.size() > kMaxText) return -1;
    return Find(ShortTextKey::Of(text));
  }
  constexpr int Find(const ShortTextKey& key) const {
    const uint64_t lo = key.Word(0), hi = key.Word(1);
    std::size_t i = Index(key);
    for (;;) {
      const Slot& s = slots_[i];
      if (s.length == kEmpty) return -1;
      if (KeyWord(s, 0) == lo && KeyWord(s, 1) == hi) return s.value;
      i = (i + 1) & (kSlots - 1);
    }
  }

 private:
  static constexpr uint8_t kEmpty = 0xFF;
  // The bytes after a text are zero: a slot's first 16 bytes are its key.
  struct Slot {
    uint8_t length = kEmpty;
    char text[kMaxText] = {};
    uint16_t value = 0;
  };
  static_assert(offsetof(Slot, text) == 1 && 1 + kMaxText == 16);
  static constexpr std::size_t Index(const ShortTextKey& key) {
    return static_cast<std::size_t>(key.Hash()) & (kSlots - 1);
  }
  // Word w of a slot's key as one load reads it; byte by byte where the compiler evaluates it.
  static constexpr uint64_t KeyWord(const Slot& s, std::size_t w) {
    if (!std::is_constant_evaluated()) {
      uint64_t key[2];
      std::memcpy(key, &s, sizeof key);
      return key[w];
    }
    uint64_t word = 0;
    for (std::size_t j = 0; j < 8; ++j) {
      const std::size_t at = 8 * w + j;
      const uint64_t byte = at == 0 ? s.length : static_cast<uint8_t>(s.text[at - 1]);
      word |= byte << ShortTextKey::ByteShift(j);
    }
    return word;
  }

  std::array<Slot, kSlots> slots_{};
  std::size_t used_ = 0;
};

// A table of any size: the texts a table of kSlots does not take are kept aside.
template <std::size_t kSlots>
class ShortTextMap {
 public:
  // False when the text is already present (the first value stays).
  bool Insert(std::string_view text, uint16_t value) {
    if (Find(text) >= 0) return false;
    if (table_.Takes(text)) {
      table_.Add(text, value);
    } else {
      long_.emplace(std::string(text), value);
    }
    return true;
  }
  // The value, or -1.
  int Find(std::string_view text) const {
    if (text.size() > ShortTextKey::kMaxText) return FindAside(text);
    return Find(text, ShortTextKey::Of(text));
  }
  // The same for a text whose key the caller has built (text.size() <= 15).
  int Find(std::string_view text, const ShortTextKey& key) const {
    const int value = table_.Find(key);
    return value >= 0 ? value : FindAside(text);
  }

 private:
  int FindAside(std::string_view text) const {
    if (long_.empty()) return -1;
    auto it = long_.find(std::string(text));
    return it == long_.end() ? -1 : it->second;
  }

  ShortTextTable<kSlots> table_;
  // Texts too long for the table, and any once it is half full.
  std::unordered_map<std::string, uint16_t> long_;
};

// The size of the built-in word tables.
inline constexpr std::size_t kBuiltInWordSlots = 1024;

// The compressor's map: upper-case text to code, with the extra spelling DEL of DELETE.
class BasicKeywordMap {
 public:
  BasicKeywordMap(bool qx60Vocabulary, const std::string& tokenFile, const InfoSink& info);
  // The code of a text, or -1.
  int Find(std::string_view text) const {
    const int code = builtIn_->Find(text);
    return code >= 0 || !extensions_ ? code : extensions_->Find(text);
  }
  // The same for a text whose key the caller has built (text.size() <= 15).
  int Find(std::string_view text, const ShortTextKey& key) const {
    const int code = builtIn_->Find(key);
    return code >= 0 || !extensions_ ? code : extensions_->Find(text, key);
  }

 private:
  const ShortTextTable<kBuiltInWordSlots>* builtIn_;
  // The token file's words, made only when it has some.
  std::unique_ptr<ShortTextMap<kBuiltInWordSlots>> extensions_;
};

// The decompressor's map: code to text.
class BasicTokenTexts {
 public:
  BasicTokenTexts(bool qx60Vocabulary, const std::string& tokenFile, const InfoSink& info);
  // The text of a code, or nothing.
  std::optional<std::string_view> Find(uint16_t code) const {
    if (code < 256) {
      if (const std::string_view text = (*oneByte_)[code]; text.data() != nullptr) return text;
    } else {
      for (const auto& [known, text] : twoByte_) {
        if (known == code) return text;
      }
    }
    if (extensions_.empty()) return std::nullopt;
    auto it = extensions_.find(code);
    if (it == extensions_.end()) return std::nullopt;
    return it->second;
  }

 private:
  // The built-in texts, made by the compiler: one-byte codes by code (no text where the
  // view has no data), two-byte codes as a short list.
  const std::array<std::string_view, 256>* oneByte_;
  std::span<const std::pair<uint16_t, std::string_view>> twoByte_;
  // The token file's codes that the built-in table lacks.
  std::unordered_map<uint16_t, std::string> extensions_;
};

}  // namespace vexil
