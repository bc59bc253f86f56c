// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/crt_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vexil {
namespace {

TEST(CrtNumber, GeneralFormatWith15Digits) {
  struct Case {
    long double value;
    const char* text;
  };
  // Plain notation covers 0.0001 up to 15 digits before the point; outside that the exponent form
  // is used. 1234567890123456 has 16 digits, so it is rounded to 15 and written with E15.
  const Case cases[] = {
      {0, "0"},
      {2.5L, "2.5"},
      {-3, "-3"},
      {1.0L / 3, "0.333333333333333"},
      {2.0L / 3, "0.666666666666667"},
      {123456789012345.0L, "123456789012345"},
      {1e15L, "1E15"},
      {1234567890123456.0L, "1.23456789012346E15"},
      {0.0001L, "0.0001"},
      {0.00001L, "1E-5"},
      {-1.5e-7L, "-1.5E-7"},
      {1e100L, "1E100"},
      {100, "100"},
      {0.1L, "0.1"},
      {std::numeric_limits<long double>::infinity(), "INF"},
      {-std::numeric_limits<long double>::infinity(), "-INF"},
      {std::numeric_limits<long double>::quiet_NaN(), "NAN"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatExtended(c.value), c.text) << c.text;
}

TEST(CrtNumber, Parsing) {
  EXPECT_EQ(ParseInteger("+17"), 17);
  EXPECT_EQ(ParseInteger("-2147483648"), INT32_MIN);
  EXPECT_EQ(ParseInteger("2147483648"), std::nullopt);
  EXPECT_EQ(ParseInteger("-"), std::nullopt);
  EXPECT_EQ(ParseInteger(""), std::nullopt);
  EXPECT_EQ(ParseExtended("-.5"), -0.5L);
  EXPECT_EQ(ParseExtended("+3."), 3.0L);
  EXPECT_EQ(ParseExtended("."), std::nullopt);
  EXPECT_EQ(ParseExtended("1.2.3"), std::nullopt);
  // A 1 with 6000 zeros is well formed but larger than a long double can hold.
  EXPECT_EQ(ParseExtended("1" + std::string(6000, '0')), std::nullopt);
}

}  // namespace
}  // namespace vexil
