// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Source text as the PASCAL and keystroke converters read and write it: single-byte
// (Windows-1252) lines ended by CR LF or LF alone; listings are written with CR LF between lines
// and no line break after the last one.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexil {

// Splits text into lines without their ends. A final line end does not start another line.
std::vector<std::string_view> SplitSourceLines(std::span<const uint8_t> text);

// Appends a listing line, with CR LF in front unless it is the first.
inline void AppendListingLine(std::string& out, bool& first, std::string_view line) {
  if (!first) out += "\r\n";
  first = false;
  out += line;
}

}  // namespace vexil
