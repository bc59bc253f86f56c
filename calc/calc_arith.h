// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The evaluator's arithmetic: the fault flags, the checked functions and the tables of what each
// instruction computes, shared by the machine and the constant folder.

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "calc/calc.h"
#include "calc/calc_detail.h"
#include "calc/calc_moderate.h"

namespace vexil::calc::detail {

// ---- floating-point fault flags -------------------------------------------------------------
// The fault bits in the x87 layout: invalid, denormal operand, zero divide, overflow, underflow.

constexpr unsigned kFaultInvalid = 0x01;
constexpr unsigned kFaultZeroDivide = 0x04;
constexpr unsigned kFaultOverflow = 0x08;
constexpr unsigned kFaultUnderflow = 0x10;

#if defined(__x86_64__) || defined(__i386__)
// Extended arithmetic, ours and the C library's, runs on the x87 unit; its status word also
// knows the denormal operand, which <cfenv> does not.
inline unsigned ReadFaults() {
  std::uint16_t sw;
  asm volatile("fnstsw %0" : "=am"(sw)::"memory");
  return sw & 0x1Fu;
}
inline void ClearFaults() {
  std::uint32_t mx;
  asm volatile("fnclex" ::: "memory");
  asm volatile("stmxcsr %0" : "=m"(mx)::"memory");
  mx &= ~0x3Fu;
  asm volatile("ldmxcsr %0" ::"m"(mx) : "memory");
}
#else
inline unsigned ReadFaults() {
  int e = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW);
  unsigned bits = 0;
  if (e & FE_INVALID) bits |= kFaultInvalid;
  if (e & FE_DIVBYZERO) bits |= kFaultZeroDivide;
  if (e & FE_OVERFLOW) bits |= kFaultOverflow;
  if (e & FE_UNDERFLOW) bits |= kFaultUnderflow;
  return bits;
}
inline void ClearFaults() {
  std::feclearexcept(FE_ALL_EXCEPT);
}
#endif

// Makes sure a value is computed before the flags are read: the flags are no data the compiler
// would wait for.
#if defined(__x86_64__) || defined(__i386__)
inline void Settle(long double& v) {
  asm volatile("" : "+t"(v));
}
#else
inline void Settle(long double&) {}
#endif

const char* FaultText(unsigned bits);

// Clears the flags and throws text as a CalcError.
[[noreturn]] void Fail(const char* text);

// ---- arithmetic -----------------------------------------------------------------------------

inline std::int64_t RoundToInt64(long double x) {
  long double r = std::rint(x);  // halves to even in the default rounding mode
  if (!(r >= -0x1p63L && r < 0x1p63L)) Fail(kInvalidOperationText);
  return static_cast<std::int64_t>(r);
}

inline long double TruncToInt64(long double x) {
  long double r = std::trunc(x);
  if (!(r >= -0x1p63L && r < 0x1p63L)) Fail(kInvalidOperationText);
  return static_cast<long double>(static_cast<std::int64_t>(r));
}

long double IntDiv(long double l, long double r);
long double IntMod(long double l, long double r);
long double Gcd(long double l, long double r);
long double Scm(long double l, long double r);
long double Fak(long double x);
long double Gamma(long double x);

// The logarithms, on the x87 computed as the C library computes them: log2 of 1 + (x - 1) where
// x is near 1 (exact there), of x elsewhere, times the base's factor, so values and flags are
// the same. The library's calls first examine the operand with status-word reads, which hold up
// the x87 until they are done, so the next point of a plot could not start early. The callers
// check the domain.
enum class LogBase { kE, k10, k2 };

template <LogBase base>
inline long double Logarithm(long double x) {
#if defined(__x86_64__) || defined(__i386__)
  long double r;
  long double d = x - 1;
  if (std::isgreater(std::fabs(d), static_cast<long double>(0.29))) {
    if constexpr (base == LogBase::kE) asm("fldln2; fxch; fyl2x" : "=t"(r) : "0"(x) : "st(1)");
    if constexpr (base == LogBase::k10) asm("fldlg2; fxch; fyl2x" : "=t"(r) : "0"(x) : "st(1)");
    if constexpr (base == LogBase::k2) asm("fld1; fxch; fyl2x" : "=t"(r) : "0"(x) : "st(1)");
  } else {
    if (d == 0) d = 0;  // log(1) is +0 in every rounding mode
    if constexpr (base == LogBase::kE) asm("fldln2; fxch; fyl2xp1" : "=t"(r) : "0"(d) : "st(1)");
    if constexpr (base == LogBase::k10) asm("fldlg2; fxch; fyl2xp1" : "=t"(r) : "0"(d) : "st(1)");
    if constexpr (base == LogBase::k2) asm("fld1; fxch; fyl2xp1" : "=t"(r) : "0"(d) : "st(1)");
  }
  return r;
#else
  if constexpr (base == LogBase::kE) return std::log(x);
  if constexpr (base == LogBase::k10) return std::log10(x);
  if constexpr (base == LogBase::k2) return std::log2(x);
#endif
}

// The C library reports these domain faults only in the SSE flags, which are slow to read; the
// machine reads the x87 flags alone, so the domains are checked here.
inline long double Log(long double x) {
  if (x <= 0) Fail(x == 0 ? kZeroDivideText : kInvalidOperationText);
  return Logarithm<LogBase::kE>(x);
}
inline long double Log10(long double x) {
  if (x <= 0) Fail(x == 0 ? kZeroDivideText : kInvalidOperationText);
  return Logarithm<LogBase::k10>(x);
}
inline long double Log2(long double x) {
  if (x <= 0) Fail(x == 0 ? kZeroDivideText : kInvalidOperationText);
  return Logarithm<LogBase::k2>(x);
}
inline long double Sqrt(long double x) {
  if (x < 0) Fail(kInvalidOperationText);
  return std::sqrt(x);
}
inline long double ArcCosh(long double x) {
  if (x < 1) Fail(kInvalidOperationText);
  return std::acosh(x);
}
inline long double ArcTanhOpen(long double x) {
  if (std::fabs(x) > 1) Fail(kInvalidOperationText);
  return std::atanh(x);
}

inline long double ArcTanh(long double x) {
  if (std::fabs(x - 1) <= kTiny) return std::numeric_limits<long double>::infinity();
  if (std::fabs(x + 1) <= kTiny) return -std::numeric_limits<long double>::infinity();
  return ArcTanhOpen(x);
}

inline long double ArcCoth(long double x) {
  if (std::fabs(x - 1) <= kTiny) return std::numeric_limits<long double>::infinity();
  if (std::fabs(x + 1) <= kTiny) return -std::numeric_limits<long double>::infinity();
  return ArcTanhOpen(1 / x);
}

inline long double Tanh(long double x) {
  return std::fabs(x) <= kTiny ? 0 : std::tanh(x);
}

// The functions of one argument, written once for the machine and the constant folder.
// The first six are plain arithmetic: every fault they raise shows in their operand or result.
#define VEXIL_CALC_PLAIN_UNARY(X)      \
  X(SyNeg, -x)                         \
  X(SySqr, x* x)                       \
  X(SyAbs, std::fabs(x))               \
  X(SyRez, 1 / x)                      \
  X(SyDeg, x * 57.295779513082320877L) \
  X(SyRad, x * 0.017453292519943295769L)

#define VEXIL_CALC_UNARY(X)                                       \
  VEXIL_CALC_PLAIN_UNARY(X)                                       \
  X(SySqrt, Sqrt(x))                                              \
  X(SyExp, std::exp(x))                                           \
  X(SyLn, Log(x))                                                 \
  X(SyLg, Log10(x))                                               \
  X(SyLb, Log2(x))                                                \
  X(SySin, std::sin(x))                                           \
  X(SyCos, std::cos(x))                                           \
  X(SyTan, std::tan(x))                                           \
  X(SyCot, 1 / std::tan(x))                                       \
  X(SyArcSin, std::atan2(x, Sqrt(1 - x * x)))                     \
  X(SyAsn, std::atan2(x, Sqrt(1 - x * x)))                        \
  X(SyArcCos, std::atan2(Sqrt((1 + x) * (1 - x)), x))             \
  X(SyAcs, std::atan2(Sqrt((1 + x) * (1 - x)), x))                \
  X(SyArcTan, std::atan(x))                                       \
  X(SyArcCot, std::fabs(x) <= kTiny ? kPi / 2 : std::atan(1 / x)) \
  X(SySinh, std::fabs(x) <= kTiny ? 0 : std::sinh(x))             \
  X(SyCosh, std::fabs(x) <= kTiny ? 1 : std::cosh(x))             \
  X(SyTanh, Tanh(x))                                              \
  X(SyCoth, 1 / Tanh(x))                                          \
  X(SyArcSinh, std::asinh(x))                                     \
  X(SyArcCosh, ArcCosh(x))                                        \
  X(SyArcTanh, ArcTanh(x))                                        \
  X(SyArcCoth, ArcCoth(x))                                        \
  X(SyInt, TruncToInt64(x))                                       \
  X(SyTrunc, TruncToInt64(x))                                     \
  X(SyFrac, x - TruncToInt64(x))                                  \
  X(SyRound, static_cast<long double>(RoundToInt64(x)))           \
  X(SySig, x > 0 ? 1.0L : (x < 0 ? -1.0L : 0.0L))                 \
  X(SyFak, Fak(x))                                                \
  X(SyGam, Gamma(x))

// a^b. Exponents 1 to 3 and -1 to -3 are multiplied out as the C library does it, which gives the
// same values, but without its last squaring: that one can overflow or underflow where the
// result does not (the cube of 1E1300 is 1E3900, the base to the fourth power is not).
inline long double Power(long double a, long double b) {
  if (b == 2) return a * a;
  if (b == 3) return a * (a * a);
  if (b == 1) return a;
  if (b == -1) return 1 / a;
  if (b == -2) {
    const long double r = 1 / a;
    return r * r;
  }
  if (b == -3) {
    const long double r = 1 / a;
    return r * (r * r);
  }
  return std::pow(a, b);
}

#define VEXIL_CALC_BINARY(X) \
  X(SyAdd, a + b)            \
  X(SySub, a - b)            \
  X(SyMul, a* b)             \
  X(SyDvd, a / b)            \
  X(SyDiv, IntDiv(a, b))     \
  X(SyMod, IntMod(a, b))     \
  X(SyGcd, Gcd(a, b))        \
  X(SyScm, Scm(a, b))        \
  X(SyPow, Power(a, b))

long double ApplyUnary(Symbols s, long double x);
long double ApplyBinary(Symbols s, long double a, long double b);

}  // namespace vexil::calc::detail
