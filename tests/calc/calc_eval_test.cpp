// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/calc.h"

namespace vexil::calc {
namespace {

// Exercises a compiler and evaluator for arithmetic terms. Assign turns a header and a term into a
// program and Ok tells whether that worked; Eval then runs it on long double arguments and throws
// CalcError on a fault, while EvalEach runs a column of points and leaves an empty optional where
// Eval would throw. TermToStr prints the simplified term and Derivate builds a further function.
// Two kinds of state are shared between calls: the registry through which terms find other
// functions by name, and the processor's sticky floating-point flags.
constexpr long double kPi = 3.14159265358979323846264338327950288L;
constexpr long double kE = 2.71828182845904523536028747135266250L;

struct ValueCase {
  const char* header;
  const char* term;
  std::vector<long double> args;
  long double expected;
};

class CalcValue : public testing::TestWithParam<ValueCase> {};

TEST_P(CalcValue, EvaluatesTo) {
  const ValueCase& c = GetParam();
  TFunction f;
  f.Assign(c.header, c.term);
  ASSERT_TRUE(f.Ok()) << c.term;
  long double v = f.Eval(std::span<const long double>(c.args));
  // Compares without a tolerance, so an expected value has to be worked out in long double, as
  // std::sin(0.5L) is. The cast to double serves the message only.
  EXPECT_EQ(v, c.expected) << c.term << " gives " << static_cast<double>(v);
}

// Some rows fix choices that could have gone another way. 2^3^2 is (2^3)^2 = 64, not 2^9 = 512,
// and -X^2 at 3 is -(3^2) = -9. In F(E) the constant wins over the variable, so the argument 5 is
// not used. DIV truncates toward zero and MOD takes the sign of the left operand: -7 is -3 * 2 -
// 1. FAK(4.5) rounds its operand to the even 4 and gives 24. GCD drops signs, but SCM keeps them:
// -4 and 6 give -12.
INSTANTIATE_TEST_SUITE_P(
    Terms, CalcValue,
    testing::Values(
        // grammar: implicit multiplication, left-associative powers, leading minus
        ValueCase{"F(X)", "2X^2", {3}, 18}, ValueCase{"F(X)", "X(X+1)", {2}, 6},
        ValueCase{"F(X)", "2^3^2", {}, 64}, ValueCase{"F(X)", "-X^2", {3}, -9},
        ValueCase{"F(X)", "-X+1", {3}, -2}, ValueCase{"F(X)", "X^(-1)", {4}, 0.25L},
        ValueCase{"F(X)", "2*(-X)", {3}, -6}, ValueCase{"F(X)", "sin(x)", {0.5L}, std::sin(0.5L)},
        ValueCase{"f(x)", "3(X+1)", {1}, 6}, ValueCase{"F(X)", "2PI X", {1}, 2 * kPi},
        ValueCase{"F(X)", "X SIN(X)", {2}, 2 * std::sin(2.0L)}, ValueCase{"F(X)", "10-4-3", {}, 3},
        ValueCase{"F(X)", "48/4/2", {}, 6},
        // constants and numbers
        ValueCase{"F(X)", "PI", {}, kPi}, ValueCase{"F(X)", "E", {}, kE},
        ValueCase{"F(E)", "E", {5}, kE}, ValueCase{"F(X)", "2E3", {}, 2000},
        ValueCase{"F(X)", "2e-1X", {5}, 1}, ValueCase{"F(X)", ".", {}, 0},
        ValueCase{"F(X)", ".5+5.", {}, 5.5L},
        // absolute-value bars: inside bars a bar after an operand closes them
        ValueCase{"F(X)", "|X-3|", {1}, 2}, ValueCase{"F(X)", "2|X|", {-3}, 6},
        ValueCase{"F(X)", "||X|-5|", {2}, 3}, ValueCase{"F(X)", "|(2|X|)|", {-4}, 8},
        // factorial and the integer operators, evaluated at run time with negative operands
        ValueCase{"F(X)", "FAK(X)", {0}, 1}, ValueCase{"F(X)", "FAK(X)", {5}, 120},
        ValueCase{"F(X)", "FAK(X)", {4.5L}, 24},
        ValueCase{"F(X)", "FAK(X)", {20}, 2432902008176640000.0L},
        ValueCase{"F(X)", "FAK(X)", {1}, 1}, ValueCase{"F(X)", "FAK(X)", {2}, 2},
        ValueCase{"F(X,Y)", "X DIV Y", {7, 2}, 3}, ValueCase{"F(X,Y)", "X DIV Y", {-7, 2}, -3},
        ValueCase{"F(X,Y)", "X MOD Y", {-7, 2}, -1}, ValueCase{"F(X,Y)", "X MOD Y", {7, -2}, 1},
        ValueCase{"F(X,Y)", "X GCD Y", {12, 18}, 6}, ValueCase{"F(X,Y)", "X GCD Y", {0, 5}, 5},
        ValueCase{"F(X,Y)", "X GCD Y", {-12, 18}, 6}, ValueCase{"F(X,Y)", "X SCM Y", {4, 6}, 12},
        ValueCase{"F(X,Y)", "X SCM Y", {-4, 6}, -12},
        ValueCase{"F(X,Y)", "X DIV Y", {2.5L, 1}, 2},  // operands round halves to even
        ValueCase{"F(X)", "(-7) DIV 2", {}, -3}, ValueCase{"F(X)", "12 GCD 18", {}, 6},
        // rounding and truncation
        ValueCase{"F(X)", "ROUND(X)", {2.5L}, 2}, ValueCase{"F(X)", "ROUND(X)", {3.5L}, 4},
        ValueCase{"F(X)", "ROUND(X)", {-2.5L}, -2}, ValueCase{"F(X)", "INT(X)", {-2.7L}, -2},
        ValueCase{"F(X)", "FRAC(X)", {-2.5L}, -0.5L}, ValueCase{"F(X)", "SIGN(X)", {-3}, -1},
        // functions with limits
        ValueCase{"F(X)", "ATANH(X)", {1}, INFINITY}, ValueCase{"F(X)", "ACOT(X)", {0}, kPi / 2},
        ValueCase{"F(X)", "TANH(X)", {20000}, 1}, ValueCase{"F(X)", "COSH(X)", {0}, 1},
        // a missing value counts as 0
        ValueCase{"F(X,Y)", "X+Y+1", {2}, 3}));

TEST(Calc, GammaAndTranscendentalsAreClose) {
  TFunction f;
  f.Assign("F(X)", "GAMMA(X)");
  ASSERT_TRUE(f.Ok());
  // GAMMA(5) is 4! = 24, and GAMMA(0.5) below is the square root of pi.
  EXPECT_NEAR(static_cast<double>(f.Eval({5})), 24.0, 1e-8);
  EXPECT_NEAR(static_cast<double>(f.Eval({0.5L})), std::sqrt(M_PI), 1e-9);
  f.Assign("F(X)", "ASIN(X)+ACOS(X)");
  EXPECT_NEAR(static_cast<double>(f.Eval({0.3L})), M_PI / 2, 1e-15);
  f.Assign("F(X)", "DEG(RAD(X))");
  EXPECT_NEAR(static_cast<double>(f.Eval({33})), 33.0, 1e-13);
  f.Assign("F(X)", "ASINH(X)");
  // The textbook form LN(X+SQR(X^2+1)) breaks down here: at -1E10 the 1 is lost beside 1E20 in a
  // 64-bit mantissa, the root becomes exactly 1E10 and the sum 0. The right value is about -23.7.
  EXPECT_NEAR(static_cast<double>(f.Eval({-1e10L})), std::asinh(-1e10), 1e-6);
}

TEST(Calc, InvalidTermsDoNotCompile) {
  std::string deepParens = std::string(300, '(') + "X" + std::string(300, ')');
  std::string longChain = "X";
  // As written this is one load and then 300 times a load, a SIN and an addition, 901 steps in
  // all, which has to be refused.
  for (int i = 0; i < 300; ++i)
    longChain += "+SIN(X)";
  // Every level keeps two more values waiting on the stack: eleven levels need 22 entries.
  std::string deepStack = "SIN(X)";
  for (int i = 0; i < 11; ++i)
    deepStack = "SIN(X)+COS(X)*(" + deepStack + ")";
  // Several refusals have close relatives that compile. A minus after an operator needs
  // parentheses, so X^-1 fails where X^(-1) works. GCD is written between its operands, not as a
  // call. 2EXP(X) fails because 2E begins a number whose exponent digits never come, whereas 2E3
  // is 2000. 1/0, LN(0) and FAK(-1) consist of constants, which are computed while compiling, so
  // their faults refuse the term; 1/X compiles and fails only when it is run at 0.
  for (const std::string& term : {std::string("X^-1"),
                                  std::string("2*-X"),
                                  std::string("SIN X"),
                                  std::string("1/0+X"),
                                  std::string("LN(0)*X"),
                                  std::string("GCD(12,18)"),
                                  std::string("FAK(-1)"),
                                  std::string("CONST"),
                                  std::string("VAR"),
                                  std::string("X;1"),
                                  std::string("2E"),
                                  std::string("1.5E+"),
                                  std::string("2EXP(X)"),
                                  std::string("(X"),
                                  std::string("X)"),
                                  std::string(""),
                                  std::string("Y"),
                                  std::string("X+"),
                                  std::string("|X"),
                                  std::string("1E99999"),
                                  std::string("X#2"),
                                  std::string("X\xe4"),
                                  std::string("SIN()"),
                                  deepParens,
                                  longChain,
                                  deepStack}) {
    TFunction f;
    f.Assign("F(X)", term);
    EXPECT_FALSE(f.Ok()) << term;
    EXPECT_EQ(f.Eval({1}), 0) << term;  // a function without a program gives 0
    EXPECT_EQ(f.TermToStr(), "Function not declared!");
  }
  // One level less than deepStack has to compile, which places the limit between ten and eleven
  // levels of this nesting.
  std::string fits = "SIN(X)";
  for (int i = 0; i < 10; ++i)
    fits = "SIN(X)+COS(X)*(" + fits + ")";
  TFunction f;
  f.Assign("F(X)", fits);
  EXPECT_TRUE(f.Ok());
}

struct FaultCase {
  const char* term;
  long double x;
  const char* text;
};

TEST(Calc, FaultsBecomeErrorsAndTheFunctionStaysUsable) {
  // The largest extended value is about 1.19E4932, whose logarithm is near 11356, so EXP overflows
  // at 20000 and underflows at -20000. 1754! still fits that range and 1755! does not. 7 DIV 0.4
  // divides by 0 because the operand is rounded first. 1E30 does not fit a 64-bit integer, which
  // makes INT an invalid operation. LN separates its two faults: 0 is a division by zero, a
  // negative operand is invalid.
  for (const FaultCase& c : {
           FaultCase{"1/X", 0, kZeroDivideText},
           FaultCase{"EXP(X)", -20000, kUnderflowText},
           FaultCase{"EXP(X)", 20000, kOverflowText},
           FaultCase{"LN(X)", -1, kInvalidOperationText},
           FaultCase{"LN(X)", 0, kZeroDivideText},
           FaultCase{"SQR(X)", -1, kInvalidOperationText},
           FaultCase{"FAK(X)", -1, kOverflowText},
           FaultCase{"FAK(X)", 1755, kOverflowText},
           FaultCase{"INT(X)", 1e30L, kInvalidOperationText},
           FaultCase{"ROUND(X)", NAN, kInvalidOperationText},
           FaultCase{"7 DIV X", 0.4L, kIntDivideText},
           FaultCase{"7 MOD X", 0, kIntDivideText},
           FaultCase{"X SCM 0", 0, kIntDivideText},
           FaultCase{"COT(X)", 0, kZeroDivideText},
           FaultCase{"X^0.5", -2, kInvalidOperationText},
       }) {
    TFunction f;
    f.Assign("F(X)", c.term);
    ASSERT_TRUE(f.Ok()) << c.term;
    try {
      f.Eval({c.x});
      // Reached only when Eval returned; a fault jumps straight to the handler.
      ADD_FAILURE() << c.term << " did not fail";
    } catch (const CalcError& e) {
      EXPECT_STREQ(e.what(), c.text) << c.term;
    }
    // 3 is a valid operand for every term in the table, so a throw here would mean that the first
    // fault left something behind. X SCM 0 qualifies too: it fails at 0, where the greatest common
    // divisor is also 0, but at 3 that divisor is 3.
    EXPECT_NO_THROW(f.Eval({3})) << c.term;
  }
}

// A power near the ends of the extended range faults only when its own value leaves the range,
// and small integer powers keep the C library's values.
TEST(Calc, IntegerPowersFaultOnlyWhenTheirResultLeavesTheRange) {
  // The value of -FAK(Z^(-2)^(-3))^(-2) at Z=-3: -(729!)^-2.
  const long double fak729Term = -std::exp(-2 * std::lgamma(730.0L));
  struct Case {
    const char* header;
    const char* term;
    long double x;
    long double expected;  // relative to it within 1E-12
    const char* text;      // nullptr: no fault
  };
  // The range ends near 1.19E4932. 1E1300^3 = 1E3900 fits, but a loop that squared once too often
  // would form 1E5200 and report a false overflow. 1E2500^(-2) is 1E-5000 and must be called an
  // underflow, even though 1E2500^2 on the way to it would overflow. In the FAK row, (-3)^(-2) is
  // 1/9 and (1/9)^(-3) is 729; the square of 729! is still in range, so its reciprocal is too.
  const Case cases[] = {
      {"F(X)", "X^3", 1e1300L, 1e3900L, nullptr},
      {"F(X)", "X^3", -1e1300L, -1e3900L, nullptr},
      {"F(X)", "X^(-2)", 1e2000L, 1e-4000L, nullptr},
      {"F(X)", "X^(-3)", 1e-1500L, 1e4500L, nullptr},
      {"F(X)", "X*(1E1261)^2", 2, 2e2522L, nullptr},
      {"F(Z)", "-FAK(Z^(-2)^(-3))^(-2)", -3, fak729Term, nullptr},
      {"F(X)", "X^3", 1e1700L, 0, kOverflowText},
      {"F(X)", "X^(-2)", 1e2500L, 0, kUnderflowText},
      {"F(X)", "X^(-3)", 0, 0, kZeroDivideText},
      {"F(X)", "3^X", 3, 27, nullptr},
      {"F(X,N)", "X^N", 1e1300L, 1e3900L, nullptr},
  };
  for (const Case& c : cases) {
    TFunction f;
    f.Assign(c.header, c.term);
    ASSERT_TRUE(f.Ok()) << c.term;
    // Only the header with N reads the second argument; the functions of one variable are handed a
    // surplus 0.
    const long double n = std::string_view(c.header) == "F(X,N)" ? 3 : 0;
    try {
      const long double v = f.Eval({c.x, n});
      ASSERT_EQ(c.text, nullptr) << c.term << " gave " << static_cast<double>(v);
      // A relative error is needed because the expected values run from 1E-4000 to 1E4500. Rows
      // that expect a fault do not get here, so the 0 they carry is never a divisor.
      EXPECT_LT(std::fabs(v / c.expected - 1), 1e-12L) << c.term;
    } catch (const CalcError& e) {
      ASSERT_NE(c.text, nullptr) << c.term << ": " << e.what();
      EXPECT_STREQ(e.what(), c.text) << c.term;
    }
  }
  // The first five terms hold their exponent as a constant, while X^N receives it as the second
  // argument, 3. Both ways must equal std::pow exactly.
  const std::pair<const char*, long double> powers[] = {
      {"X^2", 2}, {"X^3", 3}, {"X^(-1)", -1}, {"X^(-2)", -2}, {"X^(-3)", -3}, {"X^N", 3}};
  for (const auto& [term, exponent] : powers) {
    TFunction f;
    f.Assign("F(X,N)", term);
    ASSERT_TRUE(f.Ok()) << term;
    for (long double x : {1.1L, -0.37L, 12345.678L, 3e-7L}) {
      EXPECT_EQ(f.Eval({x, 3}), std::pow(x, exponent)) << term << " at " << static_cast<double>(x);
    }
  }
}

#if defined(__x86_64__) || defined(__i386__)
TEST(Calc, DenormalOperandIsAFault) {
  TFunction f;
  f.Assign("F(X)", "2X");
  ASSERT_TRUE(f.Ok());
  // The smallest normal extended value is about 3.4E-4932, so 1E-4940 is denormal. Doubling it is
  // exact, which leaves the operand itself as the only reason to fail.
  EXPECT_THROW(f.Eval({1e-4940L}), CalcError);
}

#if defined(__GLIBC__)
// The logarithms run on the x87's own instructions instead of the C library's calls; values and
// faults must stay those of the library, across the whole range and on both sides of where it
// changes method, at 1 +- 0.29.
TEST(Calc, LogarithmsKeepTheCLibrarysValuesAndFaults) {
  // The corners come first: 1, where the logarithm is 0, then the largest value, the smallest
  // normal, the smallest denormal and infinity.
  std::vector<long double> xs = {
      1, std::numeric_limits<long double>::max(), std::numeric_limits<long double>::min(),
      std::numeric_limits<long double>::denorm_min(), std::numeric_limits<long double>::infinity()};
  for (long double edge :
       {1 - static_cast<long double>(0.29), 1 + static_cast<long double>(0.29)}) {
    // Walks three neighbouring values: one step below the edge, the edge itself and one step above
    // it. n is a long double only because it shares the declaration with x.
    for (long double x = std::nextafter(edge, 0.0L), n = 0; n < 3; ++n, x = std::nextafter(x, 2.0L))
      xs.push_back(x);
  }
  // Covers about 0.61 to 1.39, and so both sides of each edge. The small second term fills low
  // mantissa bits, which i/1024 alone would leave zero.
  for (int i = -400; i <= 400; ++i)
    xs.push_back(1 + i / 1024.0L + i / 3e7L);
  // Approaches 1 down to the last bit. Extended values are 2^-63 apart just above 1 and 2^-64
  // apart just below it, so for e = -64 the sum rounds back to 1 while the difference is a new
  // value.
  for (int e = -64; e < -8; ++e) {
    xs.push_back(1 + std::ldexp(1.0L, e));
    xs.push_back(1 - std::ldexp(1.0L, e));
  }
  // Steps through the whole exponent range, starting at 2^-16445, the smallest denormal. The three
  // mantissas sit at the bottom, inside and near the top of each power of two.
  for (int e = -16445; e < 16384; e += 37) {
    for (long double m : {1.0L, 1.3L, 1.9999L})
      xs.push_back(std::ldexp(m, e));
  }
  struct Base {
    const char* term;
    long double (*library)(long double);
  };
  const Base bases[] = {{"LN(X)", [](long double x) { return std::log(x); }},
                        {"LOG(X)", [](long double x) { return std::log10(x); }},
                        {"LB(X)", [](long double x) { return std::log2(x); }}};
  for (const Base& b : bases) {
    TFunction f;
    f.Assign("F(X)", b.term);
    ASSERT_TRUE(f.Ok()) << b.term;
    for (long double x : xs) {
      std::uint16_t status;
      // The flags are sticky, so they are cleared right before the library call; what is read
      // afterwards then belongs to that call.
      asm volatile("fnclex" ::: "memory");
      long double want = b.library(x);
      // Passing want in the top x87 register forces the call to be finished before the status word
      // is stored.
      asm volatile("fnstsw %0" : "=am"(status) : "t"(want) : "memory");
      // The low five bits are invalid, denormal, zero divide, overflow and underflow. The sixth,
      // inexact, is left out because an ordinary rounded logarithm raises it.
      if (status & 0x1F) {
        EXPECT_THROW(f.Eval({x}), CalcError) << b.term << " at " << static_cast<double>(x);
        continue;
      }
      const long double got = f.Eval({x});
      // An x87 value takes up 10 bytes and the rest of a long double is padding, which may differ
      // between equal values. Comparing bytes also tells -0 from 0, which == does not.
      EXPECT_EQ(std::memcmp(&got, &want, 10), 0)
          << b.term << " at " << static_cast<double>(x) << ": " << static_cast<double>(got)
          << " instead of " << static_cast<double>(want);
    }
  }
}
#endif
#endif

// Programs of one load and one arithmetic step skip the flag read when their values prove that
// nothing could have faulted; every fault must still show, and no check may invent one.
TEST(Calc, OneStepProgramsKeepEveryFault) {
  constexpr long double kMax = std::numeric_limits<long double>::max();
  const long double tinyNormal = std::numeric_limits<long double>::min();
  struct Case {
    const char* term;
    long double x, y;
    const char* text;  // nullptr: no fault
  };
  // The range ends below 2^16384 and its normal values begin at 2^-16382. 2^8192 squared is
  // 2^16384, just outside, and 1.5*2^8192 times 1.5*2^8191 is 1.125*2^16384. Just under 2^8129
  // squared stays below 2^16258 and must pass. X^2 at 0 and 5-5 give a true zero, which must not
  // be taken for an underflow. A quotient with divisor 0 is a division by zero for 1/0 but invalid
  // for 0/0. Loading a NAN is no fault.
  const Case cases[] = {
    {"X^2", 1e3000L, 0, kOverflowText},
    {"X^2", 1e-3000L, 0, kUnderflowText},
    {"X^2", 0, 0, nullptr},
    {"2X", kMax, 0, kOverflowText},
    {"X+Y", kMax, kMax, kOverflowText},
    {"X-Y", 5, 5, nullptr},
    {"X/Y", 1, 0, kZeroDivideText},
    {"X/Y", 0, 0, kInvalidOperationText},
    {"X*Y", tinyNormal, 0.3L, kUnderflowText},
    {"1/X", 0, 0, kZeroDivideText},
    {"X", NAN, 0, nullptr},
    {"3/X", 0, 0, kZeroDivideText},
    // Where faults begin, beyond the operands that skip the flag read, and just inside those.
    {"X^2", 0x1p8192L, 0, kOverflowText},
    {"X^2", 0x1.23456789abcdefp-8192L, 0, kUnderflowText},
    {"X*Y", 0x1.8p8192L, 0x1.8p8191L, kOverflowText},
    {"X/Y", 0x1p8192L, 0x1p-8192L, kOverflowText},
    {"X/Y", 0x1p-8191L, 0x1.8p8192L, kUnderflowText},
    {"X*Y", 0x1.fffp8128L, -0x1.fffp8128L, nullptr},
    {"X/Y", 0x1p-8128L, 0x1.fffp8128L, nullptr},
    {"X-Y", 0x1p-8128L, 0x1.000002p-8128L, nullptr},
#if defined(__x86_64__) || defined(__i386__)
    {"1/X", tinyNormal / 2, 0, kDenormalText},
    // A denormal operand with an ordinary product: only the operand tells.
    {"X*Y", tinyNormal / 4, 1e4900L, kDenormalText},
    {"X*Y", 1e4900L, tinyNormal / 4, kDenormalText},
    // Sign operations do not look at their operand's value.
    {"ABS(X)", -tinyNormal / 2, 0, nullptr},
    {"-X", tinyNormal / 2, 0, nullptr},
#endif
  };
  for (const Case& c : cases) {
    TFunction f;
    f.Assign("F(X,Y)", c.term);
    ASSERT_TRUE(f.Ok()) << c.term;
    try {
      f.Eval({c.x, c.y});
      EXPECT_EQ(c.text, nullptr) << c.term << " at " << static_cast<double>(c.x);
    } catch (const CalcError& e) {
      ASSERT_NE(c.text, nullptr) << c.term << ": " << e.what();
      EXPECT_STREQ(e.what(), c.text) << c.term;
    }
    EXPECT_NO_THROW(f.Eval({3, 2})) << c.term;
  }
  // Overflow under rounding toward zero gives the largest number, not an infinity.
  TFunction twice;
  twice.Assign("F(X)", "2X");
  // The rounding mode outlives the test body, so it is saved and put back. EXPECT_THROW does not
  // leave the function on failure, so the restore still runs. A check that only looked for an
  // infinite result would miss this overflow.
  const int mode = std::fegetround();
  std::fesetround(FE_TOWARDZERO);
  EXPECT_THROW(twice.Eval({kMax}), CalcError);
  std::fesetround(mode);
}

#if defined(__x86_64__) || defined(__i386__)
// One-step programs of one variable run inline in the caller, point by point and by column; each
// must give the bits of the same operation in native code and fault exactly where it raises an
// x87 flag, on either side of the operands that skip the flag read.
TEST(Calc, InlineStepsGiveNativeValuesAndFaults) {
  constexpr long double kMax = std::numeric_limits<long double>::max();
  const long double tinyNormal = std::numeric_limits<long double>::min();
  const long double inf = std::numeric_limits<long double>::infinity();
  struct Term {
    const char* term;
    long double (*native)(long double);
  };
  // Each lambda repeats the term as one native operation on the same long double operands, so its
  // result and its flags serve as the reference. X^2 and X*X share a body because both simplify to
  // SQUARE(X).
  const Term terms[] = {
      {"X", [](long double x) { return x; }},
      {"-X", [](long double x) { return -x; }},
      {"X^2", [](long double x) { return x * x; }},
      {"X*X", [](long double x) { return x * x; }},
      {"ABS(X)", [](long double x) { return std::fabs(x); }},
      {"1/X", [](long double x) { return 1 / x; }},
      {"DEG(X)", [](long double x) { return x * 57.295779513082320877L; }},
      {"RAD(X)", [](long double x) { return x * 0.017453292519943295769L; }},
      {"X+2", [](long double x) { return x + 2; }},
      {"X-2.5", [](long double x) { return x - 2.5L; }},
      {"3X", [](long double x) { return x * 3; }},
      {"X/4", [](long double x) { return x / 4; }},
      {"5-X", [](long double x) { return 5 - x; }},
      {"6/X", [](long double x) { return 6 / x; }},
      {"X+0.1", [](long double x) { return x + 0.1L; }},  // a constant of 80 bits
  };
  // The powers of two lie on both sides of where squares leave the range: 2^8128 squared is
  // 2^16256 and fits, 2^8192 squared is 2^16384 and does not. Both zeros, both infinities and NAN
  // are there because a test on magnitude alone can easily misjudge them.
  const long double xs[] = {0.7L,           -1.3L,      0,          -0.0L,        2,
                            1e3000L,        1e-3000L,   kMax,       -kMax,        tinyNormal,
                            tinyNormal / 2, inf,        -inf,       NAN,          0x1p8128L,
                            0x1p8192L,      0x1p-8128L, 0x1p-8192L, 0x1.fffp8128L};
  for (const Term& t : terms) {
    TFunction f;
    f.Assign("F(X)", t.term);
    ASSERT_TRUE(f.Ok()) << t.term;
    // The whole column is computed once, with failing points in between, so a fault at one point
    // must not disturb those after it.
    const std::vector<std::optional<long double>> column = f.EvalEach(xs);
    for (std::size_t i = 0; i < std::size(xs); ++i) {
      // Reading through a volatile keeps the compiler from working out the native result in
      // advance, which would raise no flag.
      volatile long double operand = xs[i];
      const long double x = operand;  // computed at run time, not folded
      std::uint16_t status;
      asm volatile("fnclex" ::: "memory");
      long double want = t.native(x);
      asm volatile("fnstsw %0" : "=am"(status) : "t"(want) : "memory");
      const std::string at = std::string(t.term) + " at " + std::to_string(static_cast<double>(x));
      if (status & 0x1F) {
        EXPECT_THROW(f.Eval({x}), CalcError) << at;
        EXPECT_FALSE(column[i].has_value()) << at;
        continue;
      }
      const long double got = f.Eval({x});
      // The byte comparison covers NAN as well, which would never compare equal to itself.
      EXPECT_EQ(std::memcmp(&got, &want, 10), 0) << at << ": " << static_cast<double>(got);
      // Has to stop the test on failure, because the next check dereferences the optional.
      ASSERT_TRUE(column[i].has_value()) << at;
      EXPECT_EQ(std::memcmp(&*column[i], &want, 10), 0) << at << " in a column";
    }
  }
}
#endif

// Roots of absolute values and logarithms of sums run as single steps; point by point and by
// column they give the C library's values and every fault of the separate operations.
TEST(Calc, RootOfAbsoluteValueAndLogarithmOfSumKeepValuesAndFaults) {
  constexpr long double kMax = std::numeric_limits<long double>::max();
  struct Case {
    const char* term;
    long double x;
    const char* text;  // nullptr: the value of native
  };
  // X+2 is 0 at -2 and -1 at -3, which gives LN its two different faults. With 1E4932 added, the
  // largest value (about 1.19E4932) overflows in the sum, and that fault must survive the
  // logarithm that follows. The negative largest value leaves a negative sum, which is invalid.
  // The smallest denormal vanishes in X+2, so only a look at the operand itself can report it.
  const Case cases[] = {
    {"SQR(ABS(X))+LN(X+2)", 0.7L, nullptr},
    {"SQR(ABS(X))+LN(X+2)", -1.3L, nullptr},
    {"SQR(ABS(X))+LN(X+2)", -2, kZeroDivideText},
    {"SQR(ABS(X))+LN(X+2)", -3, kInvalidOperationText},
    {"SQR(ABS(X))", -0.0L, nullptr},
    {"SQR(ABS(X))", NAN, nullptr},
    {"SQR(ABS(X))", -kMax, nullptr},
    {"LN(X+1E4932)", kMax, kOverflowText},
    {"LN(X+1E4932)", -kMax, kInvalidOperationText},
    {"LN(X+3)", -kMax, kInvalidOperationText},
#if defined(__x86_64__) || defined(__i386__)
    {"SQR(ABS(X))", -std::numeric_limits<long double>::min() / 2, kDenormalText},
    {"LN(X+2)", std::numeric_limits<long double>::denorm_min(), kDenormalText},
#endif
  };
  // Knows just the two terms whose rows expect a value; anything other than SQR(ABS(X)) gets the
  // longer formula. A new row without a fault text needs its own branch here.
  auto native = [](std::string_view term, long double x) {
    if (term == "SQR(ABS(X))") return std::sqrt(std::fabs(x));
    return std::sqrt(std::fabs(x)) + std::log(x + 2);
  };
  for (const Case& c : cases) {
    TFunction f;
    f.Assign("F(X)", c.term);
    ASSERT_TRUE(f.Ok()) << c.term;
    const std::vector<std::optional<long double>> column = f.EvalEach(std::vector{c.x});
    try {
      const long double y = f.Eval({c.x});
      ASSERT_EQ(c.text, nullptr) << c.term << " at " << static_cast<double>(c.x);
      const long double want = native(c.term, c.x);
      // A NAN is unequal to itself, so it cannot go through the comparison below.
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(y) && column[0] && std::isnan(*column[0])) << c.term;
      } else {
        EXPECT_EQ(y, want) << c.term << " at " << static_cast<double>(c.x);
        // An empty optional is unequal to any number, so this also fails when the column reported
        // a fault.
        EXPECT_EQ(column[0], want) << c.term;
      }
    } catch (const CalcError& e) {
      ASSERT_NE(c.text, nullptr) << c.term << ": " << e.what();
      EXPECT_STREQ(e.what(), c.text) << c.term << " at " << static_cast<double>(c.x);
      EXPECT_FALSE(column[0].has_value()) << c.term;
    }
  }
}

// Constants a double holds are read from one; every other constant must keep all 80 bits, and
// none may raise a fault that the 80-bit constant does not.
TEST(Calc, ConstantsKeepTheirValueWhateverTheirSize) {
  // Exactly one of native and text is set in a row, and the loop uses native to decide whether a
  // fault is expected.
  struct Case {
    const char* term;
    long double x;
    long double (*native)(long double);  // nullptr: fails with text
    const char* text = nullptr;
  };
  // 1.25 or 2.5 fit a double exactly. 0.1 does not: rounded to a double it differs from 0.1L in
  // the later digits. 1E400 is past the double range, which ends near 1.8E308. 2^(-1074) is the
  // smallest denormal double but an ordinary extended value, so loading it from a double would
  // raise the denormal flag for a term that has no fault.
  const Case cases[] = {
      {"X+2", 0.7L, [](long double x) { return x + 2; }},
      {"X*3+1", 0.7L, [](long double x) { return x * 3 + 1; }},
      {"X/4", 0.7L, [](long double x) { return x / 4; }},
      {"5-X", 0.7L, [](long double x) { return 5 - x; }},
      {"6/X", 0.7L, [](long double x) { return 6 / x; }},
      {"X^2.5", 0.7L, [](long double x) { return std::pow(x, 2.5L); }},
      {"2.5^X", 0.7L, [](long double x) { return std::pow(2.5L, x); }},
      {"7 MOD X", 3, [](long double) { return 1.0L; }},
      {"LN(X+2)", 0.7L, [](long double x) { return std::log(x + 2); }},
      {"1.25", 0.7L, [](long double) { return 1.25L; }},
      // Not held by a double: more digits, beyond its range, or only a denormal of it.
      {"X+0.1", 0.7L, [](long double x) { return x + 0.1L; }},
      {"X*PI", 0.7L, [](long double x) { return x * 3.14159265358979323846264338327950288L; }},
      {"X*1E400", 2, [](long double x) { return x * 1e400L; }},
      {"1E-4000", 2, [](long double) { return 1e-4000L; }},
      {"2^(-1074)", 3, [](long double) { return std::ldexp(1.0L, -1074); }},
      {"0.1", 0.7L, [](long double) { return 0.1L; }},
      {"6/X", 0, nullptr, kZeroDivideText},
      {"X*2", std::numeric_limits<long double>::max(), nullptr, kOverflowText},
      {"LN(X+2)", -2, nullptr, kZeroDivideText},
      {"2^X", 1e5L, nullptr, kOverflowText},
  };
  for (const Case& c : cases) {
    TFunction f;
    f.Assign("F(X)", c.term);
    ASSERT_TRUE(f.Ok()) << c.term;
    const std::vector<std::optional<long double>> column = f.EvalEach(std::vector{c.x});
    try {
      const long double y = f.Eval({c.x});
      // A row without a native function must have thrown by now; the check also guards the call
      // through that pointer on the next line.
      ASSERT_NE(c.native, nullptr) << c.term << " gave " << static_cast<double>(y);
      EXPECT_EQ(y, c.native(c.x)) << c.term;
      EXPECT_EQ(column[0], c.native(c.x)) << c.term;
    } catch (const CalcError& e) {
      ASSERT_EQ(c.native, nullptr) << c.term << ": " << e.what();
      EXPECT_STREQ(e.what(), c.text) << c.term;
      EXPECT_FALSE(column[0].has_value()) << c.term;
    }
  }
}

TEST(Calc, StaleFlagsFromElsewhereAreNotFaults) {
  TFunction f;
  f.Assign("F(X)", "1/X");
  // These flags stay set until something clears them, so an evaluator that only looked afterwards
  // would blame 1/4 for them.
  std::feraiseexcept(FE_INVALID | FE_DIVBYZERO | FE_UNDERFLOW);
  EXPECT_EQ(f.Eval({4}), 0.25L);
  // The opposite mistake is covered too: with a flag already up, the real fault of 1/0 must still
  // be noticed, and the next valid call must work.
  std::feraiseexcept(FE_OVERFLOW);
  EXPECT_THROW(f.Eval({0}), CalcError);
  EXPECT_EQ(f.Eval({2}), 0.5L);
}

struct TextCase {
  const char* term;
  const char* text;
};

TEST(Calc, SimplifiedTermPrints) {
  // Constants are folded and move to the front of sums and products, so 2+X+3 prints as 5.00+X,
  // but X-1 keeps its order. Numbers show at least two decimals and more where needed, as in
  // 0.0001. Negative numbers stand in parentheses because a term such as 2*-X does not compile.
  // 0*LN(X) becomes 0.00, so the simplified function no longer fails where LN would.
  for (const TextCase& c : {
           TextCase{"X-1", "X-1.00"},
           TextCase{"2X^2", "2.00*SQUARE(X)"},
           TextCase{"-X", "(-X)"},
           TextCase{"1/X", "REZ(X)"},
           TextCase{"SIN(X)/X", "SIN(X)/X"},
           TextCase{"X+X", "2.00*X"},
           TextCase{"X*X", "SQUARE(X)"},
           TextCase{"0*LN(X)", "0.00"},
           TextCase{"1*X+0", "X"},
           TextCase{"2*(3*X)", "6.00*X"},
           TextCase{"2+X+3", "5.00+X"},
           TextCase{"X^0", "1.00"},
           TextCase{"0^X", "0.00"},
           TextCase{"X^1", "X"},
           TextCase{"SQR(X)", "SQR(X)"},
           TextCase{"2+3*4", "14.00"},
           TextCase{"PI*X", "PI*X"},
           TextCase{"X*(-2)", "(-2.00)*X"},
           TextCase{"(X+1)*(X-1)", "(1.00+X)*(X-1.00)"},
           TextCase{"X-(X+1)", "X-(1.00+X)"},
           TextCase{"(X*2)^X", "(2.00*X)^X"},
           TextCase{"X DIV 2", "X DIV 2.00"},
           TextCase{"X/(2*X+1)", "X/(1.00+2.00*X)"},
           TextCase{"EXP(-X*X/2)", "EXP((-0.50)*SQUARE(X))"},
           TextCase{"X*0.0001", "0.0001*X"},
       }) {
    TFunction f;
    f.Assign("F(X)", c.term);
    ASSERT_TRUE(f.Ok()) << c.term;
    EXPECT_EQ(f.TermToStr(), c.text) << c.term;
  }
}

TEST(Calc, SimplifiedTextReadsBackToTheSameValues) {
  for (const char* term : {"(X+1)^3/(2-X)", "SIN(X)^2+2X", "X MOD 3 - |X|", "EXP(-X*X/2)*COS(3X)",
                           "1/(X*X+1)-X/2", "(X*(X+2))^2"}) {
    TFunction f, g;
    f.Assign("F(X)", term);
    ASSERT_TRUE(f.Ok()) << term;
    // The printed text is compiled again, so it may contain only names and forms that Assign
    // accepts, among them SQUARE and REZ.
    g.Assign("G(X)", f.TermToStr());
    ASSERT_TRUE(g.Ok()) << f.TermToStr();
    // The points stay clear of 2, where the first term divides by zero.
    for (long double x : {-1.5L, 0.25L, 1.75L}) {
      EXPECT_NEAR(static_cast<double>(f.Eval({x})), static_cast<double>(g.Eval({x})), 1e-12)
          << term << " at " << static_cast<double>(x);
    }
  }
}

TEST(Calc, PowerOfProductSplitsOnlyForIntegerExponents) {
  TFunction f;
  f.Assign("F(X,Y)", "SQR(X*Y)");
  ASSERT_TRUE(f.Ok());
  // The product is 36 and its root 6. Splitting into SQR(-4)*SQR(-9) would fail on two negative
  // operands, whereas the cube below can be split for either sign.
  EXPECT_EQ(f.Eval({-4, -9}), 6);
  f.Assign("F(X,Y)", "(X*Y)^3");
  EXPECT_EQ(f.TermToStr(), "X^3.00*Y^3.00");
}

TEST(Calc, ProgramIsPostfix) {
  TFunction f;
  f.Assign("F(X)", "2X^2");
  std::vector<Symbols> syms;
  for (const Instruction& in : f.Prog())
    syms.push_back(in.Instruct);
  // Operands come before their operator: 2, X, the square of X, then the product. The constant
  // exponent has disappeared into the one-operand square.
  EXPECT_EQ(syms, (std::vector<Symbols>{SyConst, SyVar, SySqr, SyMul}));
  EXPECT_EQ(f.Prog()[0].Operand, 2);
  // Variables are numbered from 1, in header order.
  EXPECT_EQ(f.Prog()[1].VarIndex, 1);
}

TEST(Calc, HeaderGivesNameAndVariables) {
  TFunction f;
  // A function that was never assigned already reports one variable.
  EXPECT_EQ(f.LastVar(), 1);
  f.Assign("area (width, h_2)", "width*h_2");
  EXPECT_EQ(f.name(), "AREA");
  EXPECT_EQ(f.VarList(), "(WIDTH,H_2)");
  EXPECT_EQ(f.Eval({3, 4}), 12);
  // A header keeps five variables at most; F and G are dropped and the function remains usable.
  f.Assign("G(A,B,C,D,E2,F,G)", "A+E2");
  EXPECT_EQ(f.LastVar(), 5);
  EXPECT_EQ(f.VarList(), "(A,B,C,D,E2)");
  // A name without parentheses declares a function of no variables.
  f.Assign("C", "5");
  EXPECT_EQ(f.VarList(), "()");
  EXPECT_EQ(f.Eval({}), 5);
}

TEST(Calc, DefinedFunctionsCallEachOther) {
  // f is declared last and so destroyed first, before the functions it calls.
  TFunction g, h, f;
  g.Assign("G(X,Y)", "X-Y");
  // The weights 1, 10 and 100 make each argument a decimal digit of the result, so swapped
  // arguments show at once.
  h.Assign("H(X,Y,Z)", "X+10Y+100Z");
  ASSERT_TRUE(g.Ok() && h.Ok());
  EXPECT_EQ(GlobalFunctions().Search("G"), &g);
  f.Assign("F(X)", "G(X,1)*2");
  EXPECT_EQ(f.Eval({5}), 8);
  // A call in the last argument place while earlier arguments wait.
  f.Assign("F(X)", "H(1,2,G(X,4))");
  // G(7,4) is 3, so H(1,2,3) gives 1 + 20 + 300.
  EXPECT_EQ(f.Eval({7}), 321);
  f.Assign("F(X)", "H(G(X,1),G(3,X),X)");
  // G(2,1) and G(3,2) are both 1 and the last argument is 2.
  EXPECT_EQ(f.Eval({2}), 1 + 10 + 200);
  EXPECT_EQ(f.TermToStr(), "H(G(X,1.00),G(3.00,X),X)");
  f.Assign("F(X)", "G(X)");  // wrong number of arguments
  EXPECT_FALSE(f.Ok());
}

TEST(Calc, RegistrationFollowsLifetime) {
  auto first = std::make_unique<TFunction>();
  first->Assign("Q(X)", "X+1");
  TFunction second;
  second.Assign("Q(X)", "X+2");  // the name is taken: valid, but not listed
  EXPECT_EQ(GlobalFunctions().Search("Q"), first.get());
  TFunction caller;
  caller.Assign("R(X)", "Q(X)*2");
  // (1+1)*2 is 4; had the name led to second, the result would be 6.
  EXPECT_EQ(caller.Eval({1}), 4);
  first.reset();
  // second bears the same name but does not move up into the free place.
  EXPECT_EQ(GlobalFunctions().Search("Q"), nullptr);
  EXPECT_FALSE(caller.Ok());  // it lost its callee
  // Takes the name off the list although caller itself still exists. The repeated call below shows
  // that an unknown name is accepted.
  GlobalFunctions().Kill("R");
  EXPECT_EQ(GlobalFunctions().Search("R"), nullptr);
  GlobalFunctions().Kill("R");
}

TEST(Calc, RegistriesKeepTheirFunctionsApart) {
  FunctionRegistry mine;
  // mine is declared before its functions and therefore outlives them. outsider is given no
  // registry and belongs to the global one.
  TFunction g(mine), user(mine), outsider;
  g.Assign("G(X)", "X*3");
  ASSERT_TRUE(g.Ok());
  EXPECT_EQ(mine.Functions().Search("G"), &g);
  EXPECT_EQ(GlobalFunctions().Search("G"), nullptr);
  user.Assign("U(X)", "G(X)+1");
  EXPECT_EQ(user.Eval({2}), 7);
  outsider.Assign("V(X)", "G(X)+1");  // G is not known where it was made
  EXPECT_FALSE(outsider.Ok());
  // A derivative is listed next to its function.
  std::unique_ptr<TFunction> dg = g.Derivate("X");
  EXPECT_EQ(mine.Functions().Search("G'1"), dg.get());
  EXPECT_EQ(GlobalFunctions().Search("G'1"), nullptr);
}

TEST(Calc, CyclesAreRefused) {
  TFunction a, b;
  a.Assign("A(X)", "X");
  b.Assign("B(X)", "A(X)+1");
  ASSERT_TRUE(b.Ok());
  // b was compiled as a caller of A, so accepting this term would let the two call each other
  // without end.
  a.Assign("A(X)", "B(X)");
  EXPECT_FALSE(a.Ok());
  // The shortest cycle, a function that calls itself.
  b.Assign("B(X)", "B(X)");
  EXPECT_FALSE(b.Ok());
}

struct DerivCase {
  const char* term;
  long double x;
  long double expected;
};

TEST(Calc, DerivativesHaveTheRightValues) {
  // X^X has the derivative X^X*(1+LN(X)), at 2 therefore 4*(1+LN(2)). X/(X+1) gives 1/(X+1)^2, a
  // quarter at 1. ROUND and DIV are flat between their jumps and count as 0, while FRAC rises with
  // slope 1.
  for (const DerivCase& c : {
           DerivCase{"X^2", 3, 6},
           DerivCase{"SIN(X)", 0, 1},
           DerivCase{"EXP(2X)", 0, 2},
           DerivCase{"X^X", 2, 4 * (1 + std::log(2.0L))},
           DerivCase{"LN(X)", 4, 0.25L},
           DerivCase{"1/X", 2, -0.25L},
           DerivCase{"SQR(X)", 4, 0.25L},
           DerivCase{"X/(X+1)", 1, 0.25L},
           DerivCase{"ATN(X)", 1, 0.5L},
           DerivCase{"COS(X)*X", 0, 1},
           DerivCase{"|X|", -3, -1},
           DerivCase{"FRAC(X)", 2.5L, 1},
           DerivCase{"ROUND(X)", 2.2L, 0},
           DerivCase{"X DIV 2", 3, 0},
           DerivCase{"2^X", 0, std::log(2.0L)},
           DerivCase{"LOG(X)", 10, 1 / std::log(10.0L) / 10},
       }) {
    TFunction f;
    f.Assign("F(X)", c.term);
    ASSERT_TRUE(f.Ok()) << c.term;
    // The variable is named in lower case here and must still be found.
    auto d = f.Derivate("x");
    ASSERT_TRUE(d->Ok()) << c.term;
    EXPECT_NEAR(static_cast<double>(d->Eval({c.x})), static_cast<double>(c.expected), 1e-15)
        << c.term << " -> " << d->TermToStr();
  }
}

TEST(Calc, EveryFunctionDerivativeMatchesADifferenceQuotient) {
  // NAME(2X) at x = p/2 also checks the chain rule.
  struct Case {
    const char* name;
    long double p;
  };
  // p is what the named function receives, since 2X at p/2 is p. It is chosen inside each domain:
  // above 1 for ACOSH and ACOTH, positive for the logarithms, and away from the jump of FRAC and
  // the kink of ABS.
  for (const Case& c :
       {Case{"NEG", 0.3L},   Case{"SQUARE", 0.3L}, Case{"SQR", 0.7L},   Case{"EXP", 0.3L},
        Case{"LN", 0.7L},    Case{"LOG", 0.7L},    Case{"LB", 0.7L},    Case{"SIN", 0.3L},
        Case{"COS", 0.3L},   Case{"TAN", 0.3L},    Case{"COT", 0.7L},   Case{"ASIN", 0.3L},
        Case{"ASN", -0.4L},  Case{"ACOS", 0.3L},   Case{"ACS", -0.4L},  Case{"ATN", 0.3L},
        Case{"ACOT", 0.7L},  Case{"SINH", 0.3L},   Case{"COSH", 0.3L},  Case{"TANH", 0.3L},
        Case{"COTH", 0.7L},  Case{"ASINH", 0.3L},  Case{"ACOSH", 1.7L}, Case{"ATANH", 0.3L},
        Case{"ACOTH", 1.7L}, Case{"FRAC", 0.3L},   Case{"ABS", -0.3L},  Case{"DEG", 0.3L},
        Case{"RAD", 0.3L},   Case{"REZ", 0.7L}}) {
    TFunction f;
    f.Assign("F(X)", std::string(c.name) + "(2X)");
    ASSERT_TRUE(f.Ok()) << c.name;
    auto d = f.Derivate("X");
    ASSERT_TRUE(d->Ok()) << c.name;
    // With a central difference the method's error shrinks with h squared, about 1E-14 here, and
    // rounding adds roughly 1E-19/1E-7 = 1E-12. Both stay far below the tolerance of 1E-7.
    const long double x = c.p / 2, h = 1e-7L;
    const long double quotient = (f.Eval({x + h}) - f.Eval({x - h})) / (2 * h);
    const long double exact = d->Eval({x});
    EXPECT_NEAR(static_cast<double>(exact), static_cast<double>(quotient),
                1e-7 * std::max(1.0, std::fabs(static_cast<double>(exact))))
        << c.name << ": " << d->TermToStr();
  }
}

TEST(Calc, DerivativeNamesPartialsAndFailures) {
  TFunction f;
  f.Assign("F(X,Y)", "X^2*Y");
  auto dy = f.Derivate("Y");
  // The digits after the quote are variable positions, so Y, the second variable, gives F'2 and X
  // taken twice gives F'11.
  EXPECT_EQ(dy->name(), "F'2");
  EXPECT_EQ(dy->Eval({3, 7}), 9);
  EXPECT_EQ(GlobalFunctions().Search("F'2"), dy.get());
  auto dx = f.Derivate("X");
  auto dxx = dx->Derivate("X");
  EXPECT_EQ(dxx->name(), "F'11");
  // The second derivative of X^2*Y by X is 2Y, which is 14 at Y = 7.
  EXPECT_EQ(dxx->Eval({3, 7}), 14);
  auto dz = f.Derivate("Z");  // not a variable: everything is constant
  EXPECT_EQ(dz->name(), "F'0");
  EXPECT_EQ(dz->Eval({3, 7}), 0);

  // Both functions are valid but cannot be differentiated: GAMMA is given no derivative, and that
  // of (-2)^X would need LN(-2). The failure is an object that is not Ok, not an exception or a
  // null pointer.
  TFunction gamma, negBase;
  gamma.Assign("F(X)", "GAMMA(X)");
  EXPECT_FALSE(gamma.Derivate("X")->Ok());
  negBase.Assign("F(X)", "(-2)^X");
  EXPECT_FALSE(negBase.Derivate("X")->Ok());
}

TEST(Calc, DerivativeOfACallUsesThePartials) {
  TFunction g, f;
  g.Assign("G(X,Y)", "X^3+X*Y");
  f.Assign("F(X)", "G(2X,X)");
  ASSERT_TRUE(f.Ok());
  // By the chain rule this is G'1(2X,X)*2 + G'2(2X,X). At 1 the partials 3X^2+Y and X are taken at
  // (2,1) and give 13 and 2, so 26 + 2 = 28.
  auto d = f.Derivate("X");
  ASSERT_TRUE(d->Ok());
  // d/dx [8x^3 + 2x^2] = 24x^2 + 4x
  EXPECT_NEAR(static_cast<double>(d->Eval({1})), 28.0, 1e-15);
  // Differentiating the call has also listed the partial derivative it needs.
  EXPECT_NE(GlobalFunctions().Search("G'1"), nullptr);
}

}  // namespace
}  // namespace vexil::calc

namespace vexil::calc {
namespace {

TEST(Calc, EvalEachMatchesEvalPointByPoint) {
  // Faults of every kind among good points, across more than one chunk, after stale flags.
  std::vector<long double> xs;
  // Gives -75 to 74. Element 75 is 0, where 1/X, LN and MOD fail, and the negative half makes LN,
  // SQR and FAK fail.
  for (int i = 0; i < 150; ++i)
    xs.push_back(-75 + i);
  xs[10] = -20000;  // underflow that leaves a value behind
  xs[100] = 1e-4940L;
  struct Case {
    const char* term;
    std::vector<long double> xs;
  };
  for (const Case& c : {
           Case{"1/X", xs},
           Case{"EXP(X)", xs},
           Case{"LN(X)", xs},
           Case{"X*X", xs},
           Case{"FAK(X)", xs},
           Case{"7 MOD X", xs},
           Case{"SQR(X)+2", xs},
           // An underflow at -75, then an error at -100 that clears the flags.
           Case{"EXP(X*1000)+SQR(X+80)", {-75, -100, 1, 2}},
       }) {
    TFunction f;
    f.Assign("F(X)", c.term);
    ASSERT_TRUE(f.Ok()) << c.term;
    // Raised before the column runs, so that a leftover flag would show up as a false fault at one
    // of its points.
    std::feraiseexcept(FE_DIVBYZERO);
    auto each = f.EvalEach(c.xs);
    ASSERT_EQ(each.size(), c.xs.size());
    for (std::size_t i = 0; i < c.xs.size(); ++i) {
      // Stays empty when Eval throws, so the comparison below covers both whether a point failed
      // and its exact value.
      std::optional<long double> one;
      try {
        one = f.Eval({c.xs[i]});
      } catch (const CalcError&) {
      }
      EXPECT_EQ(each[i], one) << c.term << " at " << static_cast<double>(c.xs[i]);
    }
  }
  TFunction empty;
  // Without a program the points are not faults: as with Eval, each simply gives 0.
  EXPECT_EQ(empty.EvalEach(xs)[3], 0);
}

}  // namespace
}  // namespace vexil::calc
