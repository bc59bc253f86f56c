// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Builds BASIC program files for the tests from their line records and identifier names.

#include <string>
#include <vector>

#include "tests/support/support.h"

namespace vexil::test {

// lines: each record's hex bytes (line number, length, items, terminator); names: identifier
// names in code order from 32 on.
inline Bytes BasicFile(const std::vector<std::string>& lines,
                       const std::vector<std::string>& names = {}) {
  Bytes area;
  for (const auto& l : lines) {
    Bytes b = HexBytes(l);
    area.insert(area.end(), b.begin(), b.end());
  }
  Bytes out = {0x80, 0x03};
  size_t s = area.size() + 5;
  out.push_back(static_cast<uint8_t>(s & 0xFF));
  out.push_back(static_cast<uint8_t>(s >> 8));
  out.insert(out.end(), area.begin(), area.end());
  for (int b : {0xFF, 0x7F, 0x03, 0x86, 0x00})
    out.push_back(static_cast<uint8_t>(b));
  out.push_back(static_cast<uint8_t>(32 + names.size()));
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    out.push_back(static_cast<uint8_t>(it->size()));
    for (size_t i = 0; i < it->size(); ++i) {
      auto c = static_cast<uint8_t>((*it)[i]);
      out.push_back(i + 1 == it->size() ? static_cast<uint8_t>(c | 0x80) : c);
    }
  }
  out.push_back(0x00);
  return out;
}

// A line record from its number and item bytes.
inline std::string Line(int number, const std::string& itemsHex) {
  Bytes items = HexBytes(itemsHex);
  Bytes rec = {static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8),
               static_cast<uint8_t>(items.size() + 2)};
  rec.insert(rec.end(), items.begin(), items.end());
  rec.push_back(0);
  return Hex(rec);
}

}  // namespace vexil::test
