// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/input_answers.h"

namespace vexil::app {

std::optional<int> ParseIntegerAnswer(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return v;
}

// A leading "0x" is accepted too, so "1F" and "0x1F" both give 31.
std::optional<int> ParseHexAnswer(const QString& text) {
  bool ok = false;
  const uint v = text.trimmed().toUInt(&ok, 16);
  if (!ok || v > 0xFFFF) return std::nullopt;  // a port address is 16 bits
  return static_cast<int>(v);
}

std::optional<int> ParseComPortAnswer(const QString& text) {
  const std::optional<int> v = ParseIntegerAnswer(text);
  if (!v || *v < 1 || *v > 9) return std::nullopt;
  return v;
}
}  // namespace vexil::app
