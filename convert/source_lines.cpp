// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/source_lines.h"

namespace vexil {

std::vector<std::string_view> SplitSourceLines(std::span<const uint8_t> text) {
  std::vector<std::string_view> lines;
  const char* data = reinterpret_cast<const char*>(text.data());
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    size_t end = i;
    if (end > start && text[end - 1] == '\r') --end;
    lines.emplace_back(data + start, end - start);
    start = i + 1;
  }
  if (start < text.size()) {
    size_t end = text.size();
    if (text[end - 1] == '\r') --end;
    lines.emplace_back(data + start, end - start);
  }
  return lines;
}

}  // namespace vexil
