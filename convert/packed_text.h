// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Short texts (keywords, mnemonics, identifier keys) packed into one word, and a small
// open-addressing table from such words to codes: the converters' hottest look-ups.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vexil {

// Up to 8 characters as one word (the first in the low byte); longer texts are cut.
inline uint64_t PackText(std::string_view text) {
  uint64_t v = 0;
  for (size_t i = 0; i < text.size() && i < 8; ++i) {
    v |= static_cast<uint64_t>(static_cast<uint8_t>(text[i])) << (8 * i);
  }
  return v;
}

// Holds up to about a hundred and fifty texts of 1 to 8 characters.
class PackedTextMap {
 public:
  void Add(std::string_view text, uint16_t code) {
    uint64_t packed = PackText(text);
    size_t i = SlotOf(packed);
    while (slots_[i].packed != 0 && slots_[i].packed != packed)
      i = (i + 1) % kSlots;
    if (slots_[i].packed == 0) slots_[i] = {packed, code};  // the first entry stays
  }
  bool Find(std::string_view text, uint16_t& code) const {
    if (text.empty() || text.size() > 8) return false;
    uint64_t packed = PackText(text);
    for (size_t i = SlotOf(packed);; i = (i + 1) % kSlots) {
      if (slots_[i].packed == packed) {
        code = slots_[i].code;
        return true;
      }
      if (slots_[i].packed == 0) return false;
    }
  }

 private:
  struct Slot {
    uint64_t packed = 0;  // 0: empty
    uint16_t code = 0;
  };
  static constexpr size_t kSlots = 512;  // a power of two, over three times the entries
  static size_t SlotOf(uint64_t packed) {
    return static_cast<size_t>((packed * 0x9E3779B97F4A7C15ull) >> 55);
  }
  std::array<Slot, kSlots> slots_{};
};

}  // namespace vexil
