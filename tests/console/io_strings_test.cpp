// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/io_strings.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/vexil/error.h"
#include "tests/support/support.h"

namespace vexil {
namespace {

using test::Hex;
using test::ReadBytes;
using test::TempDir;

TEST(TIOStringsTest, FieldAdjustment) {
  struct Case {
    std::string s;
    int w;
    std::string want;
  } cases[] = {
      {"ABC", 5, "  ABC"}, {"ABC", -5, "ABC  "}, {"ABCDEF", 3, "ABC"}, {"ABCDEF", -3, "ABC"},
      {"ABC", 0, "ABC"},   {"ABC", 3, "ABC"},    {"", -2, "  "},
  };
  for (const auto& c : cases) {
    TIOStrings t;
    // The bar shows that the field is appended to what is pending. A positive width aligns right,
    // a negative one left, longer text is cut to the width, and 0 leaves it as it is.
    t.WrStr("|");
    t.WrStrAdj(c.s, c.w);
    EXPECT_EQ(t.GetFS(), "|" + c.want) << c.s << " " << c.w;
  }
}

TEST(TIOStringsTest, NumbersWrapLikeTheirPascalTypes) {
  TIOStrings t;
  // WrCard keeps 16 bits, so 70000 becomes 4464 and -1 becomes 65535. WrInt keeps 32, which leaves
  // 5 of 0x100000005.
  t.WrCard(70000, 0);
  t.WrChar(',');
  t.WrCard(-1, 0);
  t.WrChar(',');
  t.WrInt(-42, 5);
  t.WrChar(',');
  t.WrInt(0x100000005LL, 0);
  t.WrChar(',');
  t.WrInt(-2147483648LL, -12);
  EXPECT_EQ(t.GetFS(), "4464,65535,  -42,5,-2147483648 ");
}

TEST(TIOStringsTest, FixReal) {
  TIOStrings t;
  t.WrFixReal(3.14159L, 2, 6);
  EXPECT_EQ(t.GetFS(), "  3.14");

  struct Case {
    long double r;
    int p;
    const char* want;
  } cases[] = {
      {0.125L, 2, "0.13"},  // half rounds away from zero, as the decimal text says
      {-0.125L, 2, "-0.13"},
      {2.5L, 0, "3"},
      {0.0L, 3, "0.000"},
      {-0.001L, 2, "0.00"},  // no negative zero
      {0.005L, 2, "0.01"},
      {99.996L, 2, "100.00"},
      {1234567.891234L, 5, "1234567.89100"},  // only 10 significant digits
      {1234567890.0L, 2, "1234567890.00"},
      {12345678901234.0L, 2, "1.23456789E13"},
      {1e20L, 0, "1E20"},
      {-12345678901.0L, 1, "-1.23456789E10"},
      {1.5L, -3, "2"},
      {1.0L / 3.0L, 25, "0.333333333300000000"},  // at most 18 decimals
      {1e-30L, 4, "0.0000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFixReal(c.r, c.p), c.want) << c.want;
}

TEST(TIOStringsTest, NonFiniteNumbersWriteAQuestionMark) {
  TIOStrings t;
  // The question mark is padded like a number: width 3 gives two blanks in front, width -2 one
  // behind.
  t.WrFixReal(std::numeric_limits<long double>::infinity(), 2, 3);
  t.WrFixReal(std::numeric_limits<long double>::quiet_NaN(), 2, -2);
  EXPECT_EQ(t.GetFS(), "  ?? ");
}

TEST(TIOStringsTest, LinesIndentAndPrepend) {
  TIOStrings t;
  t.WrStr("X");
  t.Indent(4);
  EXPECT_EQ(t.GetLength(), 5u);
  t.WrLn();
  EXPECT_EQ(t.GetFS(), "");
  t.WrCharRep('-', 3);
  t.Prepend("10 ");
  // An indent of 0 or less changes nothing.
  t.Indent(0);
  t.Indent(-2);
  t.WrLn();
  // With nothing pending, WrLn still adds an empty line.
  t.WrLn();
  ASSERT_EQ(t.Count(), 3u);
  EXPECT_EQ(t[0], "    X");
  EXPECT_EQ(t[1], "10 ---");
  EXPECT_EQ(t[2], "");
  EXPECT_EQ(t.Text(), "    X\r\n10 ---\r\n\r\n");
}

TEST(TIOStringsTest, SaveToFileHasNoFinalLineBreak) {
  TempDir dir;
  struct Case {
    std::vector<std::string> lines;
    std::string pending;
    std::string hex;
  } cases[] = {
      {{"A", "B"}, "not saved", "41 0D 0A 42"},
      {{"A", ""}, "", "41 0D 0A"},
      {{}, "X", ""},
      {{"\xE4\x80"}, "", "E4 80"},  // bytes go out as they are
  };
  for (const auto& c : cases) {
    TIOStrings t;
    for (const auto& l : c.lines)
      t.Add(l);
    t.WrStr(c.pending);
    const auto file = dir / "out.txt";
    // The old contents are longer than the new, so bytes left at the end would show up in the
    // comparison.
    test::WriteText(file, "previous contents that are longer");
    t.SaveToFile(file.string());
    EXPECT_EQ(Hex(ReadBytes(file)), c.hex);
  }
}

TEST(TIOStringsTest, SaveToFileReportsAFileThatCannotBeCreated) {
  TempDir dir;
  TIOStrings t;
  t.Add("A");
  EXPECT_THROW(t.SaveToFile((dir / "missing" / "x.txt").string()), Error);
  // A directory cannot be opened as a file for writing.
  EXPECT_THROW(t.SaveToFile(dir.path().string()), Error);
}

TEST(StreamHelpersTest, ReadStreamLineFollowsTheDataFileLineRule) {
  // A line break between double quotes belongs to the line, so the second line spans two rows.
  // Code 0x1A ends a line just as LF does, and a quote that is never closed runs to the end of the
  // data.
  std::istringstream in("AB\r\nC\"D\r\nE\"F\nG\x1AH\n\"open\nquote");
  EXPECT_EQ(ReadStreamLine(in), "AB");
  EXPECT_EQ(ReadStreamLine(in), "C\"D\r\nE\"F");
  EXPECT_EQ(ReadStreamLine(in), "G");
  EXPECT_FALSE(StreamAtEnd(in));
  EXPECT_EQ(ReadStreamLine(in), "H");
  EXPECT_EQ(ReadStreamLine(in), "\"open\nquote");
  EXPECT_TRUE(StreamAtEnd(in));
  EXPECT_EQ(ReadStreamLine(in), "");
}

TEST(StreamHelpersTest, AtEndLineBreakAndFirstChar) {
  std::stringstream s;
  // The check must leave no end or error flag behind, or the write that follows would fail.
  EXPECT_TRUE(StreamAtEnd(s));
  s << "x";
  WriteStreamLineBreak(s);
  EXPECT_EQ(s.str(), "x\r\n");
  EXPECT_FALSE(StreamAtEnd(s));
  s.seekg(3);
  EXPECT_TRUE(StreamAtEnd(s));

  EXPECT_EQ(FirstChar(""), '\0');
  EXPECT_EQ(FirstChar("ab"), 'a');
  EXPECT_EQ(FirstAnsiChar(""), 0);
  // The byte comes back unsigned, 233, where a signed char would be negative.
  EXPECT_EQ(FirstAnsiChar("\xE9z"), 0xE9);
}

}  // namespace
}  // namespace vexil
