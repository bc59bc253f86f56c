// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "convert/basic_decompressor.h"
#include "convert/reformat.h"
#include "convert/renumber.h"
#include "tests/support/support.h"

namespace vexil {
namespace {

using test::Bytes;
using test::Hex;
using test::HexBytes;

// 5 GOTO 300 / 7 PRINT "…" / 300 END; the string holds a CB byte that is no reference.
const char* kBasic =
    "80 03 1B 00  05 00 06 92 CB 2C 01 00  07 00 07 8A C9 02 CB 2C 00  2C 01 03 86 00"
    "  FF 7F 03 86 00 20 00";

// Flattens a ConversionError into "message @row" so that one comparison checks both parts. "no
// error" means that f returned; an exception of another type passes through and fails the test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ConversionError& e) {
    return e.rec().msg + " @" + std::to_string(e.rec().row);
  }
  return "no error";
}

TEST(Renumber, BasicLinesAndReferences) {
  Bytes p = RenumberBasicProgram(HexBytes(kBasic), 100, 10, "T.B60");
  EXPECT_EQ(Hex(p), Hex(HexBytes("80 03 1B 00  64 00 06 92 CB 78 00 00  6E 00 07 8A C9 02 CB 2C 00"
                                 "  78 00 03 86 00  FF 7F 03 86 00 20 00")));
  EXPECT_EQ(DecompressBasic(p, "T.B60", true, ConversionEnv{}),
            "  100 GOTO 120\r\n  110 PRINT \"\xCB,\"\r\n  120 END");
}

TEST(Renumber, Limits) {
  Bytes p = HexBytes(kBasic);
  EXPECT_EQ(ErrorOf([&] { RenumberBasicProgram(p, 32000, 1000, "T.B60"); }),
            "Vexil-BASIC-renumber: Linenumber too high! @0");
  // The three lines would get 32740, 32750 and 32760, which are below 32767, yet this is refused:
  // the limit applies to the last number plus one more step, here 32770.
  EXPECT_EQ(ErrorOf([&] { RenumberBasicProgram(p, 32740, 10, "T.B60"); }),
            "Vexil-BASIC-renumber: Linenumber too high! @0");
  EXPECT_NO_THROW(RenumberBasicProgram(p, 32730, 10, "T.B60"));  // 32750 + 10 < 32767
  EXPECT_EQ(ErrorOf([&] { RenumberBasicProgram(p, 100, 0, "T.B60"); }),
            "Vexil-BASIC-renumber: Please use a positive Interger as step-value @0");
  // A reference to a line that does not exist (possible without the line-number check).
  Bytes dangling = HexBytes("80 03 0D 00  05 00 06 92 CB 63 00 00  FF 7F 03 86 00 20 00");
  // The reference 63 00 is 99. The row counts the program's lines from 1, so it is 1 here although
  // that line is numbered 5.
  EXPECT_EQ(ErrorOf([&] { RenumberBasicProgram(dangling, 100, 10, "T.B60"); }),
            "Vexil-BASIC-renumber: Linenumber not found: 99 @1");
}

TEST(Renumber, BasicSourceFile) {
  test::TempDir dir;
  auto path = (dir / "B.B60").string();
  const std::string longRemark = "REM " + std::string(80, 'x');
  test::WriteText(path, "5 GOTO 300\r\n7 " + longRemark + "\r\n300 END");
  ConversionEnv env;
  ASSERT_TRUE(RenumberFile(path, 100, 10, env));
  EXPECT_EQ(test::ReadText(path), "  100 GOTO 120\r\n  110 " + longRemark + "\r\n  120 END");
  std::string reported;
  env.reportError = [&](const ErrorRec& r) { reported = r.msg + " @" + std::to_string(r.row); };
  // The lines would get 32750, 32760 and 32770. Unlike RenumberBasicProgram, the file function
  // does not throw: it returns false, hands the error to reportError and leaves the text of the
  // first run in place.
  EXPECT_FALSE(RenumberFile(path, 32750, 10, env));
  EXPECT_EQ(reported, "Vexil-BASIC-renumber: Linenumber too high! @0");
  EXPECT_EQ(test::ReadText(path), "  100 GOTO 120\r\n  110 " + longRemark + "\r\n  120 END");
}

TEST(Renumber, RefusesLinesThatCompressingWouldDrop) {
  test::TempDir dir;
  ConversionEnv env;
  std::string reported;
  env.reportError = [&](const ErrorRec& r) { reported = r.msg + " @" + std::to_string(r.row); };
  // The text is both the input and what the file must still hold after the refusal. The row in msg
  // is the position in the file, so the blank line in C.P60 counts. A number must be above 0 and
  // above the one before it, which rules out a repeated 10 too.
  struct Case {
    std::string name, text, msg;
  };
  const Case cases[] = {
      {"A.B60", "10 PRINT\r\n20 STOP\r\n15 END",
       "Vexil-BASIC-renumber: Linenumber 15 out of order! @3"},
      {"B.B60", "0 REM\r\n10 END", "Vexil-BASIC-renumber: Linenumber 0 out of order! @1"},
      {"C.P60", "10 BEGIN\r\n\r\n10 END.", "Vexil-PASCAL-renumber: Linenumber 10 out of order! @3"},
  };
  for (const auto& c : cases) {
    test::WriteText(dir / c.name, c.text);
    EXPECT_FALSE(RenumberFile((dir / c.name).string(), 100, 10, env)) << c.name;
    // The string is not cleared between cases, but the three messages differ, so one left over
    // from the case before cannot pass.
    EXPECT_EQ(reported, c.msg);
    EXPECT_EQ(test::ReadText(dir / c.name), c.text);
  }
  // Without line numbers a PASCAL line may well begin with a number (a CASE label).
  test::WriteText(dir / "D.P60", "CASE i OF\r\n2: x;\r\n1: y\r\nEND");
  EXPECT_TRUE(RenumberFile((dir / "D.P60").string(), 100, 10, env));
}

TEST(Renumber, PascalSourceIsRewrittenOnlyOnSuccess) {
  test::TempDir dir;
  auto path = (dir / "P.P60").string();
  test::WriteText(path, "10 PROGRAM X;\r\n20 BEGIN\r\n25   GOTO 10;\r\n30 END.");
  ConversionEnv env;
  env.options.hideLnp = false;
  std::string reported;
  env.reportError = [&](const ErrorRec& r) { reported = r.msg; };
  ASSERT_TRUE(RenumberFile(path, 1000, 5, env));
  // Labels are not line numbers: GOTO 10 stays.
  EXPECT_EQ(test::ReadText(path),
            " 1000 PROGRAM x;\r\n 1005 BEGIN\r\n 1010   GOTO 10;\r\n 1015 END.");
  // Four lines starting at 32760 in steps of 10 would end at 32790.
  EXPECT_FALSE(RenumberFile(path, 32760, 10, env));
  EXPECT_EQ(reported, "Vexil-PASCAL-renumber: Linenumber too high!");
  EXPECT_EQ(test::ReadText(path),
            " 1000 PROGRAM x;\r\n 1005 BEGIN\r\n 1010   GOTO 10;\r\n 1015 END.");
  test::WriteText(path, "10 X := (;");
  EXPECT_FALSE(RenumberFile(path, 100, 10, env));
  // The source has to compress before it is rewritten, so a syntax error also leaves the file as
  // it was.
  EXPECT_EQ(reported, "Vexil-PASCAL-compressor: 10: parenthesis error");
  EXPECT_EQ(test::ReadText(path), "10 X := (;");
}

TEST(Reformat, LaysOutAndKeepsComments) {
  test::TempDir dir;
  auto path = (dir / "R.K80").string();
  test::WriteText(path, "lbl aa rcl 12 ;check\nx~t comment x\n sto b gtl aa END junk\nmore");
  ConversionEnv env;
  ASSERT_TRUE(ReformatFile(path, env));
  const std::string once = test::ReadText(path);
  // A label starts in the first column and other steps are indented by two. Keywords are
  // capitalised and 12 is padded to 012, while the label aa keeps its case. The text from END
  // onwards is dropped.
  EXPECT_EQ(once, "LBL aa\r\n  RCL 012\r\n  ;check\r\n  x~t\r\n  COMment x\r\n  STO B GTL aa");
  // Laying out a finished file again must change nothing, because the file is rewritten in place
  // and may be run through this repeatedly.
  ASSERT_TRUE(ReformatFile(path, env));
  EXPECT_EQ(test::ReadText(path), once);

  std::string reported;
  env.reportError = [&](const ErrorRec& r) { reported = r.msg; };
  test::WriteText(path, "GTL QQ");
  EXPECT_FALSE(ReformatFile(path, env));
  EXPECT_EQ(reported, "Vexil-80-compressor: 1: QQ: undefined Label");
  EXPECT_EQ(test::ReadText(path), "GTL QQ");
}

}  // namespace
}  // namespace vexil
