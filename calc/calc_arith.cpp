// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/calc_arith.h"

#include <bit>

namespace vexil::calc::detail {

// Supplies the arithmetic that takes more than a single operation, and turns fault bits into
// exceptions. ApplyUnary and ApplyBinary select an operation by symbol from the shared tables,
// which lead to the integer functions, the factorial and Gamma here. Integer operands are rounded
// first, and a value out of range ends in Fail. When several fault bits are set, the text names
// the first in the order tested.
const char* FaultText(unsigned bits) {
  if (bits & kFaultInvalid) return kInvalidOperationText;
  if (bits & kFaultZeroDivide) return kZeroDivideText;
  if (bits & kFaultOverflow) return kOverflowText;
  if (bits & kFaultUnderflow) return kUnderflowText;
  return kDenormalText;  // the only bit left: 0x02, the denormal operand
}

[[noreturn]] void Fail(const char* text) {
  // The flags are sticky, so left set they would be read as a fault of the next evaluation.
  ClearFaults();
  throw CalcError(text);
}

namespace {

// Keeps the low 32 bits of the rounded value: 4294967297 becomes 1. Only values beyond 64 bits
// fault.
std::int32_t ToInt32(long double x) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(RoundToInt64(x)));
}

// Widened to 64 bits because the negated smallest 32-bit value doesn't fit in 32. For 12 and 18, b
// becomes 6, then a becomes 0 and the sum is 6. Two zeros give 0, which Scm tests for.
std::int64_t Gcd32(std::int32_t left, std::int32_t right) {
  std::int64_t a = left < 0 ? -static_cast<std::int64_t>(left) : left;
  std::int64_t b = right < 0 ? -static_cast<std::int64_t>(right) : right;
  while (a != 0 && b != 0) {
    a %= b;
    if (a > 0) b %= a;
  }
  return a + b;
}

}  // namespace

long double IntDiv(long double l, long double r) {
  std::int64_t a = RoundToInt64(l), b = RoundToInt64(r);
  if (b == 0) Fail(kIntDivideText);
  if (b == -1) return -static_cast<long double>(a);  // -INT64_MIN does not fit
  // Truncates toward zero: -7 DIV 2 is -3, and the matching MOD is -1.
  return static_cast<long double>(a / b);
}

long double IntMod(long double l, long double r) {
  std::int64_t a = RoundToInt64(l), b = RoundToInt64(r);
  if (b == 0) Fail(kIntDivideText);
  // The remainder is 0 for every a, and computing it for INT64_MIN would overflow.
  if (b == -1) return 0;
  return static_cast<long double>(a % b);
}

long double Gcd(long double l, long double r) {
  return static_cast<long double>(Gcd32(ToInt32(l), ToInt32(r)));
}

long double Scm(long double l, long double r) {
  std::int32_t a = ToInt32(l), b = ToInt32(r);
  std::int64_t g = Gcd32(a, b);
  if (g == 0) Fail(kIntDivideText);
  std::int64_t product = (a / g) * b;  // fits in 64 bits; wraps to 32 like the handheld's
  return static_cast<long double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(product)));
}

// n! by binary splitting: n! = 2^(n - popcount n) * prod over k of O(n >> k), O(m) the product of
// the odd numbers from 3 to m, built up incrementally from the smallest m.
long double Fak(long double x) {
  // A small negative wraps to a huge count, so -1 ends in the overflow fault.
  auto n = static_cast<std::uint32_t>(static_cast<std::uint64_t>(RoundToInt64(x)));
  if (n > 1754) Fail(kOverflowText);  // 1755! exceeds the extended range
  long double odd = 1, result = 1;
  std::uint32_t nextOdd = 3;
  int shift = 31;
  while (shift > 0 && (n >> shift) <= 2)
    --shift;
  // For n = 10, k = 1 gives 3*5 = 15 and k = 0 extends that to 945. The result 15*945 = 14175
  // times 2^(10-2) is 3628800.
  for (int k = shift; k >= 0; --k) {
    std::uint32_t m = n >> k;
    if (m <= 2) continue;
    for (; nextOdd <= m; nextOdd += 2)
      odd *= static_cast<long double>(nextOdd);
    result *= odd;
  }
  return std::ldexp(result, static_cast<int>(n - static_cast<std::uint32_t>(std::popcount(n))));
}

long double Gamma(long double x) {
  long double s = 1.000000000190015L + 76.18009172947146L / (x + 1) - 86.50532032941677L / (x + 2) +
                  24.01409824083091L / (x + 3) - 1.231739572450155L / (x + 4) +
                  0.001208650973866179L / (x + 5) - 0.000005395239384953L / (x + 6);
  // The series approximates the gamma function at x + 1; dividing by x brings it back to x, so x =
  // 0 divides by zero.
  return s * std::sqrt(2 * kPi) * std::pow(x + 5.5L, x + 0.5L) * std::exp(-(x + 5.5L)) / x;
}

// Each table line expands to one case, so an entry added there is handled here too. Symbols
// outside the table, such as SyConst, reach the default.
long double ApplyUnary(Symbols s, long double x) {
  switch (s) {
#define X(sym, expr) \
  case sym:          \
    return expr;
    VEXIL_CALC_UNARY(X)
#undef X
    default:
      Fail(kUnknownInstructionText);
  }
}

long double ApplyBinary(Symbols s, long double a, long double b) {
  switch (s) {
#define X(sym, expr) \
  case sym:          \
    return expr;
    VEXIL_CALC_BINARY(X)
#undef X
    default:
      Fail(kUnknownInstructionText);
  }
}

}  // namespace vexil::calc::detail
