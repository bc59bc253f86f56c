// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Number text of the console: the general float format of its write, and the number reading of
// its Readln forms.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexil {

// The general format with up to `digits` significant digits: plain notation unless the decimal
// exponent is below -4 or reaches `digits`, then "d.dddE[-]x". Trailing zeros are dropped;
// "." is the decimal separator; NAN, INF and -INF for the special values.
std::string FormatExtended(long double value, int digits = 15);

// A whole decimal number with an optional leading sign that fits 32 bits; nullopt otherwise.
std::optional<int32_t> ParseInteger(std::string_view text);
// A decimal float: optional sign, digits, at most one point, at least one digit.
std::optional<long double> ParseExtended(std::string_view text);

}  // namespace vexil
