// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/ansi_sequence.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vexil::crt {

namespace {

// Finds and reads ESC "[" sequences in narrow and UTF-16 text. A start found by FindAnsiSequence
// is handed to ReadAnsiSequence, whose result is where the search can go on; no state is kept
// between calls. Code widens a character without its sign, so that byte 0xE9 gives 233.
template <typename Char>
unsigned Code(Char c) {
  if constexpr (sizeof(Char) == 1) {
    return static_cast<unsigned char>(c);
  } else {
    return static_cast<unsigned>(c);
  }
}

}  // namespace

template <typename Char>
std::size_t FindAnsiSequence(std::basic_string_view<Char> s, std::size_t pos) {
  const std::size_t n = s.size();
  std::size_t esc = pos;
  for (;;) {
    if constexpr (sizeof(Char) == 1) {
      // pos must not exceed s.size(), or n - esc would wrap around to a huge length.
      const void* hit = std::memchr(s.data() + esc, 27, n - esc);
      esc = hit == nullptr ? n : static_cast<std::size_t>(static_cast<const Char*>(hit) - s.data());
    } else {
      while (esc < n && s[esc] != 27)
        ++esc;
    }
    // An ESC without "[" after it is passed over, also one that ends the text.
    if (esc >= n || (esc + 1 < n && s[esc + 1] == '[')) return esc;
    ++esc;
  }
}

template <typename Char>
std::size_t ReadAnsiSequence(std::basic_string_view<Char> s, std::size_t esc, AnsiSequence& out) {
  out = AnsiSequence{};
  const std::size_t n = s.size();
  std::size_t i = esc + 2;
  auto skipSpaces = [&] {
    while (i < n && s[i] == ' ')
      ++i;
  };
  auto isDigit = [&](std::size_t k) { return k < n && s[k] >= '0' && s[k] <= '9'; };
  skipSpaces();
  if (isDigit(i)) {
    for (;;) {
      const std::size_t digitsStart = i;
      int64_t value = 0;
      while (isDigit(i)) {
        // Limiting the value at each digit keeps the next multiplication by ten well within 64
        // bits, however long the number is.
        value = std::min<int64_t>(value * 10 + (Code(s[i]) - '0'), kMaxAnsiParam);
        ++i;
      }
      if (i == digitsStart) {
        if (out.valid) {
          for (std::size_t k = digitsStart; k < i; ++k)
            out.badNumber.push_back(static_cast<char>(s[k]));
        }
        // An empty number takes no slot: "1;;5" keeps 1 and 5, with a count of 2.
        out.valid = false;
      } else if (out.count < kMaxAnsiParams) {
        out.params[out.count++] = static_cast<int>(value);
      }
      if (i < n && s[i] == ';') {
        ++i;
        continue;
      }
      break;
    }
  }
  skipSpaces();
  out.complete = i < n;
  out.command = i < n ? Code(s[i++]) : 0;
  return i;
}

// The templates are defined in this source file, so other sources can link just the character
// types listed here.
template std::size_t FindAnsiSequence(std::string_view, std::size_t);
template std::size_t FindAnsiSequence(std::u16string_view, std::size_t);
template std::size_t ReadAnsiSequence(std::string_view, std::size_t, AnsiSequence&);
template std::size_t ReadAnsiSequence(std::u16string_view, std::size_t, AnsiSequence&);

}  // namespace vexil::crt
