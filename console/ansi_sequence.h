// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the escape sequences of console text: ESC "[", numbers separated by ";" (blanks
// around them allowed), and one command character. What a sequence does is the console's.

#include <cstddef>
#include <string>
#include <string_view>

namespace vexil::crt {

inline constexpr int kMaxAnsiParams = 10;

struct AnsiSequence {
  unsigned command = 0;  // the character after the numbers; 0 when the text ended first
  int params[kMaxAnsiParams] = {};
  int count = 0;          // numbers kept; those after the tenth are read but not kept
  bool valid = true;      // false when a number was empty
  std::string badNumber;  // the digits of the first such number
  bool complete = false;  // false when the text ended before the command character
};

// A number beyond the integer range stands for the largest one, as a terminal takes it.
inline constexpr int kMaxAnsiParam = 2147483647;

// Where the next ESC "[" at or after pos starts, or s.size() when there is none.
template <typename Char>
std::size_t FindAnsiSequence(std::basic_string_view<Char> s, std::size_t pos);

// Reads the sequence whose ESC "[" starts at esc into out; returns the position after it.
template <typename Char>
std::size_t ReadAnsiSequence(std::basic_string_view<Char> s, std::size_t esc, AnsiSequence& out);

}  // namespace vexil::crt
