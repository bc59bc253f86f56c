// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a plain arithmetic step can fault on a value, judged from the value's bits: the
// evaluator's fast paths, some of them inline in its callers, skip the flag read on such values.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vexil::calc::detail {

// Numbers within 2^+-8128 (half the range, less a margin), and zeros where the step allows them:
// sums, differences, products and quotients of two of them, their squares, reciprocals and
// degree conversions stay far inside the normal numbers, and none is a denormal, an infinity or
// a NaN. So a plain arithmetic step on such operands raises no fault at all; a zero divisor is
// the one exception, which the steps that divide exclude.
inline constexpr int kModerateExponent = std::numeric_limits<long double>::max_exponent / 2 - 64;

// Read from the bits where long double is the x87 format: the x87 is slow to load a value once
// more only to compare it.
inline bool Moderate(const long double& v, bool zeroAllowed) {
#if LDBL_MANT_DIG == 64
  std::uint64_t mantissa;
  std::uint16_t signExponent;
  std::memcpy(&mantissa, &v, sizeof mantissa);
  std::memcpy(&signExponent, reinterpret_cast<const char*>(&v) + sizeof mantissa,
              sizeof signExponent);
  const unsigned exponent = signExponent & 0x7FFFu;
  if (exponent == 0) return mantissa == 0 && zeroAllowed;
  constexpr unsigned kBias = 16383;
  return exponent - (kBias - kModerateExponent) <= 2u * kModerateExponent &&
         (mantissa >> 63) != 0;  // the explicit integer bit
#else
  if (v == 0) return zeroAllowed;
  return std::isnormal(v) && std::abs(std::ilogb(v)) <= kModerateExponent;
#endif
}

}  // namespace vexil::calc::detail
