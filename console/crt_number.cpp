// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/crt_number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vexil {

// Turns numbers into console text and back without using the locale. FormatExtended lets
// std::to_chars round to the wanted digits, then rebuilds plain or E notation from the bare digits
// and the exponent. The two parsers accept a text only as a whole and answer anything else,
// surrounding blanks included, with nullopt.
std::string FormatExtended(long double value, int digits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Catches minus zero too, which is written without a sign.
  if (value == 0) return "0";
  if (digits < 1) digits = 1;
  if (digits > 18) digits = 18;

  // One digit before the point and digits - 1 after it, correctly rounded and independent of
  // the locale (a desktop program runs with the user's).
  char buf[64];
  const auto res =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  const size_t ePos = text.find('e');
  std::string mantissa;
  for (char c : text.substr(0, ePos)) {
    if (c != '.') mantissa.push_back(c);
  }
  // The exponent is read after rounding, so it already includes a carry: 999.6 with 3 digits is
  // 1.00e+03 here and comes out as 1E3.
  const int exponent = std::atoi(std::string(text.substr(ePos + 1)).c_str());
  while (mantissa.size() > 1 && mantissa.back() == '0')
    mantissa.pop_back();

  std::string out = negative ? "-" : "";
  if (exponent < -4 || exponent >= digits) {
    out += mantissa[0];
    if (mantissa.size() > 1) {
      out += '.';
      out.append(mantissa, 1);
    }
    out += 'E';
    out += std::to_string(exponent);
  } else if (exponent < 0) {
    out += "0.";
    // 0.00012 has exponent -4 and mantissa 12, so three zeros go in front.
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += mantissa;
  } else {
    const size_t intDigits = static_cast<size_t>(exponent) + 1;
    if (mantissa.size() <= intDigits) {
      out += mantissa;
      // Puts back integer zeros dropped above: 100 has mantissa 1 but three integer digits.
      out.append(intDigits - mantissa.size(), '0');
    } else {
      out.append(mantissa, 0, intDigits);
      out += '.';
      out.append(mantissa, intDigits);
    }
  }
  return out;
}

std::optional<int32_t> ParseInteger(std::string_view text) {
  // std::from_chars takes a minus sign but no plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An early end means stray characters, as in 12a; ec reports a number beyond 32 bits, such as
  // 2147483648.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<long double> ParseExtended(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digit = false;
  bool point = false;
  // This scan is stricter than std::from_chars, which would also take exponents, inf and nan.
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digit = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  long double value = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  // Beyond the range of the type counts as unreadable, like any other invalid text.
  if (res.ec != std::errc()) return std::nullopt;
  return value;
}

}  // namespace vexil
