// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Case folding of the handhelds' single-byte text. Only ASCII letters fold, so that a byte of
// another code page, or a UTF-8 name on disk, keeps its value and is never matched by accident.

#include <algorithm>
#include <string>
#include <string_view>

namespace vexil {

constexpr char UpperAscii(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = UpperAscii(c);
  return out;
}

inline bool EqualNoCaseAscii(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperAscii(x) == UpperAscii(y);
         });
}

}  // namespace vexil
