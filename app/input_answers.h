// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The answers the input boxes accept; nothing when the box must come back.

#include <QString>
#include <optional>

namespace vexil::app {

std::optional<int> ParseIntegerAnswer(const QString& text);
std::optional<int> ParseHexAnswer(const QString& text);
std::optional<int> ParseComPortAnswer(const QString& text);

}  // namespace vexil::app
