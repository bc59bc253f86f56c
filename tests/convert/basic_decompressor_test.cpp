// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/basic_decompressor.h"

#include <gtest/gtest.h>

#include "tests/convert/basic_fixture.h"

namespace vexil {
namespace {

using test::BasicFile;
using test::Bytes;
using test::HexBytes;
using test::Line;

// The vocabulary is passed in as qx60 and not taken from the name, so one file name serves both
// models.
std::string List(const Bytes& file, bool qx60 = true, const ConversionEnv& env = {}) {
  return DecompressBasic(file, "/x/PROG.B60", qx60, env);
}

ErrorRec Fault(const Bytes& file, bool qx60 = true) {
  try {
    List(file, qx60);
  } catch (const ConversionError& e) {
    return e.rec();
  }
  ADD_FAILURE() << "decompressed without a fault";
  return {};
}

TEST(BasicDecompressor, ListsLinesByTheSpacingRules) {
  struct Case {
    const char* what;
    Bytes file;
    const char* listing;
  };
  const Case cases[] = {
      {"a whole file: header, one line, variable table",
       HexBytes("80 03 0B 00 0A 00 04 8A 20 00 FF 7F 03 86 00 21 01 C1 00"), "   10 PRINT A"},
      {"only the end line", BasicFile({}), ""},
      {"line 5, no items", BasicFile({Line(5, "")}), "    5 "},
      {"several lines", BasicFile({Line(10, "8A"), Line(20, "86")}), "   10 PRINT\r\n   20 END"},
      {"FOR ... STEP -1",
       BasicFile({Line(10, "9B 20 B6 C2 40 01 AB C2 40 10 AC BB C2 40 01")}, {"I"}),
       "   10 FOR I=1 TO 10 STEP -1"},
      {"IF ... THEN ... ELSE", BasicFile({Line(90, "9D 20 AA CB 64 00 00 9E CB C8 00")}, {"A"}),
       "   90 IF A THEN 100 ELSE 200"},
      {"separators", BasicFile({Line(10, "20 B6 C2 40 01 00 21 B6 C2 40 02")}, {"A", "B"}),
       "   10 A=1:B=2"},
      {"REM after a statement", BasicFile({Line(100, "20 B6 C2 40 01 00 00 82 CA 01 58")}, {"A"}),
       "  100 A=1:REM X"},
      {"REM straight after a statement",
       BasicFile({Line(100, "20 B6 C2 40 01 00 82 CA 01 58")}, {"A"}), "  100 A=1 REM X"},
      {"a record without a terminator", BasicFile({"0A 00 01", Line(20, "86")}),
       "   10 \r\n   20 END"},
      {"REM keeps its text's blanks", BasicFile({Line(40, "82 CA 06 20 68 65 6C 6C 6F")}),
       "   40 REM  hello"},
      {"! remark", BasicFile({Line(50, "20 B6 C2 40 01 00 A0 CA 05 20 6E 6F 74 65")}, {"A"}),
       "   50 A=1! note"},
      {"quoted string with a quote", BasicFile({Line(30, "8A C9 03 41 22 42")}),
       "   30 PRINT \"A\"\"B\""},
      {"DATA items", BasicFile({Line(60, "A2 CA 01 31 AD C9 01 58 AD CA 03 61 62 63")}),
       "   60 DATA 1,\"X\",abc"},
      {"unquoted text keeps single quotes", BasicFile({Line(60, "A2 CA 03 61 22 62")}),
       "   60 DATA a\"b"},
      {"IMAGE unquoted", BasicFile({Line(70, "84 CA 04 23 23 2E 23")}), "   70 IMAGE ##.#"},
      {"text inside a remark", BasicFile({Line(10, "82 C9 02 41 22")}), "   10 REM A\""},
      {"CALL and SUB names", BasicFile({Line(10, "95 CA 03 43 4C 53 00 98 CA 01 58")}),
       "   10 CALL CLS:SUB X"},
      {"a resolved reference", HexBytes("80 03 0D 00 0A 00 06 92 CC 05 00 00 FF 7F 03 86 00 20 00"),
       "   10 GOTO 10"},
      {"closing parenthesis and THEN",
       BasicFile({Line(10, "9D C0 20 B8 C2 40 01 AF AA CB 14 00")}, {"A"}),
       "   10 IF(A>1) THEN 20"},
      {"AND and an opening parenthesis",
       BasicFile({Line(10, "9D 20 B1 C0 21 AF AA CB 14 00")}, {"A", "B"}),
       "   10 IF A AND (B) THEN 20"},
      {"# gets a blank in front", BasicFile({Line(10, "8A F0 C2 40 01 AD 20")}, {"A"}),
       "   10 PRINT #1,A"},
      {"two-byte token", BasicFile({Line(10, "80 41 C2 40 01")}), "   10 DELETE 1"},
      {"constants", BasicFile({Line(10, "20 B6 C2 3F 05 BA C2 45 01")}, {"A"}),
       "   10 A=.05+1.E+10"},
      {"< then > stay apart", BasicFile({Line(10, "9D 20 B7 B8 21 AA CB 14 00")}, {"A", "B"}),
       "   10 IF A< >B THEN 20"},
      {"display code to PC text", BasicFile({Line(10, "8A C9 03 85 E1 EF")}),
       "   10 PRINT \" \xE4\xF6\""},
      {"no identifiers used", BasicFile({Line(10, "8A")}, {}), "   10 PRINT"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(List(c.file), c.listing) << c.what;
}

TEST(BasicDecompressor, ModelVocabulary) {
  Bytes file = BasicFile({Line(10, "FB")});
  EXPECT_EQ(List(file, true), "   10 REC");
  EXPECT_EQ(List(file, false), "   10 BEEP");
  EXPECT_TRUE(DecompressorVocabulary("A.B60"));
  EXPECT_TRUE(DecompressorVocabulary("dir/a.s60"));
  EXPECT_FALSE(DecompressorVocabulary("A.B20"));
  EXPECT_FALSE(DecompressorVocabulary("A.TXT"));

  // E9 is a keyword of the QX-60 only. The number in the message is the token with its first byte
  // high, so the single byte E9 gives 0xE900 = 59648.
  ErrorRec e = Fault(BasicFile({Line(10, "E9")}), false);
  EXPECT_EQ(e.msg, "Vexil-BASIC-decompressor: 59648: illegal token!");
}

TEST(BasicDecompressor, IllegalTokenNamesItsBytesAndRow) {
  ErrorRec e = Fault(BasicFile({Line(1, "8A"), Line(2, "8A"), Line(3, "8A FE")}));
  EXPECT_EQ(e.msg, "Vexil-BASIC-decompressor: 65024: illegal token!");
  EXPECT_EQ(e.row, 3u);
  EXPECT_EQ(e.col, 0u);
  EXPECT_EQ(e.fn, "/x/PROG.B60");

  // For a two-byte token both bytes show: 80 30 gives 0x8030 = 32816.
  e = Fault(BasicFile({Line(1, "80 30")}));
  EXPECT_EQ(e.msg, "Vexil-BASIC-decompressor: 32816: illegal token!");
}

TEST(BasicDecompressor, WrongMarkFailsWithoutAMessage) {
  // An empty message sets a file that is no BASIC program apart from a damaged one, whose faults
  // carry text. Files too short to hold the mark count as the former.
  for (const char* hex : {"0F 01 03 00", "80", "", "00 04 05 00"}) {
    ErrorRec e = Fault(HexBytes(hex));
    EXPECT_TRUE(e.msg.empty()) << hex;
  }
  // Bit 5 and the low bits of the mark are not looked at.
  EXPECT_EQ(List(HexBytes("A3 03 05 00 FF 7F 03 86 00 20 00")), "");
}

TEST(BasicDecompressor, DamagedFilesFailInsideTheFile) {
  const Bytes good = BasicFile({Line(10, "8A C9 02 41 42"), Line(20, "20 B6 C3 40 01 50")}, {"A"});
  // The undamaged file must list first, or the faults below would prove nothing about the cuts.
  ASSERT_EQ(List(good), "   10 PRINT \"AB\"\r\n   20 A=1.5");
  // Every truncation of a good file fails cleanly (the sanitizers watch the reads); only the
  // table's closing 0x00 is never needed.
  for (size_t n = 0; n + 1 < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_THROW(List(cut), ConversionError) << n;
  }
  struct Case {
    const char* what;
    Bytes file;
  };
  // Each case breaks one bound. The string of length 5 has a second record behind it, so its bytes
  // would exist in the file and the fault has to come from the end of the line. Code 25 is the
  // sixth identifier where the table has one name, and the low half of 0F is no decimal digit.
  const Case cases[] = {
      {"length byte past the end",
       HexBytes("80 03 0B 00 0A 00 FF 8A 20 00 FF 7F 03 86 00 21 01 C1 00")},
      {"string past its line", BasicFile({Line(10, "8A C9 05 41"), Line(20, "8A")})},
      {"identifier table outside",
       HexBytes("80 03 FF 00 0A 00 04 8A 20 00 FF 7F 03 86 00 21 01 C1 00")},
      {"reference outside", HexBytes("80 03 0D 00 0A 00 06 92 CC 00 80 00 FF 7F 03 86 00 20 00")},
      {"identifier not in the table", BasicFile({Line(10, "8A 25")}, {"A"})},
      {"constant not packed decimal", BasicFile({Line(10, "8A C2 40 0F")})},
  };
  for (const auto& c : cases) {
    ErrorRec e = Fault(c.file);
    EXPECT_FALSE(e.msg.empty()) << c.what;
    // A search limited to position 0 tests for a prefix.
    EXPECT_EQ(e.msg.rfind("Vexil-BASIC-decompressor", 0), 0u) << c.what << ": " << e.msg;
  }
}

TEST(BasicDecompressor, TokenExtensionsAndDuplicateKeys) {
  test::TempDir dir;
  // A500 is given low byte first and so means the single byte A5. The case of the text is kept,
  // which makes FOO and foo separate entries, and the last two lines are skipped without a report
  // because they lack a colon or a hex value.
  test::WriteText(dir / "Vexil2.CRN", "FOO:A500\r\nPRINT:8A00\nfoo:0100\nbad line\nX:zz\n");
  ConversionEnv env;
  env.tokenFile = (dir / "Vexil2.CRN").string();
  std::vector<std::string> infos;
  env.info = [&](const std::string& s) { infos.push_back(s); };
  EXPECT_EQ(List(BasicFile({Line(10, "A5 8A 01")}), true, env), "   10 FOO PRINT foo");
  // The decompressor looks up by code, so the clash is reported as 008A; the compressor reports
  // the same entry by its text, PRINT.
  EXPECT_EQ(infos, std::vector<std::string>{"Duplicate key 008A in tokenlist"});
}

}  // namespace
}  // namespace vexil
