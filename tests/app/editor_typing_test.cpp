// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor_typing.h"

#include <gtest/gtest.h>

namespace vexil::app {
namespace {

// Runs tables of cases through three functions that adjust the text while the user types.
// NumberAfterEnter and AddressAfterEnter take the lines as they stand after the break, with the
// index of the broken line, and return a LineEdit naming the line to rewrite, its new text and the
// caret. UpperCaseLastWord takes one line and a caret column and returns the changed line, or
// nothing.
TEST(EditorTyping, EnterNumbersTheNewLine) {
  struct Case {
    const char* title;
    QStringList lines;  // after the editor broke line p
    int p;
    // Index of the line that gets the number. It is p + 1, except when Enter was hit at the start
    // of a line: then line p is the empty one, and it is numbered below its successor, 200 giving
    // 190 and 5 giving 0.
    int line;
    // The number is right-aligned in five columns and followed by a blank. A rest carried over
    // from a split line loses its outer blanks, so "   A:B  " becomes "  101 A:B".
    const char* text;
  };
  const Case cases[] = {
      {"after the last line 100", {"  100 PRINT", ""}, 0, 1, "  110 "},
      {"in the middle after 100", {"  100 A", "", "  200 B"}, 0, 1, "  101 "},
      {"at the start of line 200", {"", "  200 B"}, 0, 0, "  190 "},
      {"at the start of line 5", {"", "    5 B"}, 0, 0, "    0 "},
      {"in the middle after a line without number", {"REM", "", "  200 B"}, 0, 1, "   10 "},
      {"at the end after a line without number", {"  100 A", "REM", ""}, 1, 2, "    0 "},
      {"the rest of a split line behind it",
       {"  100 PRINT", "   A:B  ", "  200 X"},
       0,
       1,
       "  101 A:B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const LineEdit e = NumberAfterEnter(c.lines, c.p);
    EXPECT_EQ(e.line, c.line);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.caret, QString(c.text).size());
  }
}

TEST(EditorTyping, EnterInAKeystrokeLineGivesThePlaceholderAddress) {
  LineEdit e = AddressAfterEnter({"  10 12+5", "  = "}, 0);
  EXPECT_EQ(e.line, 1);
  EXPECT_EQ(e.text, "9999 =");
  e = AddressAfterEnter({"", "  10 12+5"}, 0);
  EXPECT_EQ(e.line, 0);
  EXPECT_EQ(e.text, "9999 ");
}

TEST(EditorTyping, BasicWordsAreUpperCasedOutsideStringsRemarksAndData) {
  struct Case {
    const char* line;
    int c;
    const char* expected;  // nullptr: unchanged
  };
  const Case cases[] = {
      {"10 print", 8, "10 PRINT"},
      {"10 a=sin", 8, "10 A=SIN"},
      {"10 print \"x\";val", 16, "10 print \"x\";VAL"},
      {"10 ab cd", 5, "10 AB cd"},  // the word before the caret
      {"10 rem", 6, "10 REM"},      // the word REM itself
      {"10 rem hello", 12, nullptr},
      {"10 ! note", 9, nullptr},
      {"10 print \"abc", 13, nullptr},
      {"10 data abc", 11, nullptr},
      {"", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<QString> out = UpperCaseLastWord(c.line, c.c);
    // No value is the sign for "leave the line alone", so an unchanged string returned instead
    // would fail here.
    if (!c.expected) {
      EXPECT_FALSE(out.has_value());
    } else {
      ASSERT_TRUE(out);
      EXPECT_EQ(*out, c.expected);
    }
  }
}

}  // namespace
}  // namespace vexil::app
