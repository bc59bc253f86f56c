// SPDX-License-Identifier: GPL-3.0-or-later
// qxcp60 as a user runs it: PASCAL source in a folder, program file and messages out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dos/tool_run.h"

namespace vexil::test {
namespace {

// Runs the compressor on PASCAL sources and checks the program file byte for byte, the messages
// and the status. Compress takes one source line through CompressIn and cuts the items of its
// record out of the program file, so the token table can name just those bytes. Tests of failures
// and of whole files keep their own folder, to see what is left in it afterwards.
const std::string kBanner = "QXCP60 -- QX-60 PASCAL Compressor -- Version 1.1\n";
// INPUT, OUTPUT and KEYBOARD, as every PASCAL program file ends.
const std::string kPresetNames =
    "08 4B 45 59 42 4F 41 52 C4 06 4F 55 54 50 55 D4 05 49 4E 50 55 D4 00";

// The items of the first line record (after its indentation byte).
std::string FirstLineItems(const Bytes& file) {
  // The guard covers the reads at 7 and 9. The length byte counts itself, the indentation byte,
  // the items and a closing 0, hence the 3 taken off: in the record 06 01 A1 04 AC 00 the items
  // are A1 04 AC.
  if (file.size() < 9) return "short file";
  size_t length = file[7];
  return Hex(Bytes(file.begin() + 9, file.begin() + 9 + static_cast<long>(length) - 3));
}

RunResult CompressIn(ToolFolder& folder, const std::string& source) {
  folder.Write("T.P60", source);
  return folder.Run({"T"});
}

std::string Compress(const std::string& line) {
  ToolFolder folder("qxcp60");
  RunResult r = CompressIn(folder, line + "\r\n");
  if (r.status != 0) return "failed: " + r.out;
  return FirstLineItems(folder.ReadBytes("T.PGM"));
}

TEST(Qxcp60, CompressesPrognameP60IntoPgm) {
  ToolFolder folder("qxcp60");
  folder.Write("prog.P60", "100 PROGRAM X;\r\n");
  RunResult r = folder.Run({"prog"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + "QXCP60: Execution begins.\nQXCP60: Execution Completed.\n");
  EXPECT_EQ(Hex(folder.ReadBytes("prog.PGM")),
            "0F 01 03 0B 00 64 00 06 01 A1 04 AC 00 FF 7F 00 05 01 D8 " + kPresetNames);
}

TEST(Qxcp60, EmptySourceAndReplacedLines) {
  ToolFolder folder("qxcp60");
  folder.Write("e.P60", "");
  ASSERT_EQ(folder.Run({"e"}).status, 0);
  EXPECT_EQ(Hex(folder.ReadBytes("e.PGM")), "0F 01 03 03 00 FF 7F 00 04 " + kPresetNames);
  // A later line with the same number replaces the earlier one, and the records come out in number
  // order whatever the source order: 10 first, then 20 with the AD of a plain END.
  folder.Write("r.p60", "20 END.\n10 BEGIN\n20 END\n");
  ASSERT_EQ(folder.Run({"r"}).status, 0);
  EXPECT_EQ(Hex(folder.ReadBytes("r.PGM")),
            "0F 01 03 0F 00 0A 00 04 01 81 00 14 00 04 01 AD 00 FF 7F 00 04 " + kPresetNames);
}

TEST(Qxcp60, TokenizesStatements) {
  struct Case {
    const char* line;
    const char* items;
  };
  // Names are numbered from 04 by first use, after the three preset ones, and an integer is F1
  // with the low byte first, so 10 becomes F1 0A 00. A real is F2, a power of 100 counted from hex
  // 40, and pairs of digits: 1.5E3 is 15 times 100, hence 41 15, and 0.05 is 5 hundredths, hence
  // 3F 05. A doubled quote splits a string into two pieces. The spellings ><, =< and => share the
  // tokens of <>, <= and >=.
  const std::vector<Case> cases{
      {"10 FOR I := 1 TO 10 DO", "83 04 E1 F1 01 00 A7 F1 0A 00 A8"},
      {"10 A:ARRAY[1..10] OF CHAR;", "04 AA 96 AF F1 01 00 E6 F1 0A 00 B0 A4 93 AC"},
      {"10 X := LOW..HIGH", "04 E1 05 E6 06"},  // a range is never part of a name
      {"10 R.F := 1", "04 E1 F1 01 00"},        // a field stays in the name
      {"10 (* abc *)", "E2 FA 05 20 61 62 63 20 E3"},
      {"10 { x }", "E4 FA 03 20 78 20 E5"},
      {"10 WRITE('IT''S')", "86 C2 F9 02 49 54 F9 01 53 B1"},
      {"10 WRITE('\xE4')", "86 C2 F9 01 E1 B1"},
      {"10 END.", "AE"},
      {"10 end", "AD"},
      {"10 X := 32767;", "04 E1 F1 FF 7F AC"},
      {"10 X := 1.5E3 + 0.05 - 1E2", "04 E1 F2 41 15 B9 F2 3F 05 BA F2 41 01"},
      {"10 HALT; RUN; ALL", "FF 17 AC 00 AC 80 10"},
      {"10 100: X^", "F1 64 00 AA 04 E7"},
      {"10 IF A<>B THEN A:=B<=C", "82 04 B2 05 A9 04 E1 05 B3 06"},
      {"10 IF A><B=>C>=D=<E", "82 04 B2 05 B4 06 B4 07 B3 08"},
      {"10 X := (A*B+C/D-E), F", "04 E1 C2 05 BC 06 B9 07 BD 08 BA 09 B1 AB 0A"},
      {"10 INPUT OUTPUT KEYBOARD", "01 02 03"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Compress(c.line), c.items) << c.line;
}

TEST(Qxcp60, FirstErrorStopsWithMessageAndLineAndWritesNothing) {
  std::string names;
  for (int i = 0; i < 124; ++i) {
    if (i % 10 == 0) {
      names += (i ? "\n" : "") + std::to_string(10 + i) + " ";
    } else {
      names += ",";
    }
    names += "V" + std::to_string(i);
  }
  struct Case {
    std::string source;
    std::string report;
  };
  // 000001 is refused although its value is 1, so the number of digits counts as well as the
  // value.
  const std::vector<Case> cases{
      {"10 X := 32768;\n", "Constant exceeds integer range.\n10 X := 32768;\n"},
      {"10 X := 100000;\n", "Constant exceeds integer range.\n10 X := 100000;\n"},
      {"10 X := 000001;\n", "Constant exceeds integer range.\n10 X := 000001;\n"},
      {"10 WRITE('abc);\n", "Quoted string is too long.\n10 WRITE('abc);\n"},
      {"10 (* abc\n", "Program syntax error.\n10 (* abc\n"},
      {"10 { abc\n", "Program syntax error.\n10 { abc\n"},
      {"10 X := 1E200\n", "Program syntax error.\n10 X := 1E200\n"},
      {"BEGIN\n", "No line number present.\nBEGIN\n"},
      {names + "\n", "Max number of variable names exceeded.\n130 V120,V121,V122,V123\n"},
  };
  for (const auto& c : cases) {
    ToolFolder folder("qxcp60");
    folder.Write("T.PGM", "old");
    RunResult r = CompressIn(folder, c.source);
    EXPECT_EQ(r.status, 1) << c.source;
    EXPECT_EQ(r.out, kBanner + "QXCP60: Execution begins.\n") << c.source;
    EXPECT_EQ(r.err, "QXCP60: " + c.report) << c.source;
    EXPECT_EQ(folder.Read("T.PGM"), "old");
  }
}

TEST(Qxcp60, StopsAtTheEightKilobyteImage) {
  std::string source;
  // The comment text alone comes to 200 times 60, or 12000 bytes, well above 8K.
  for (int n = 1; n <= 200; ++n)
    source += std::to_string(n) + " (*" + std::string(60, 'x') + "*)\n";
  ToolFolder folder("qxcp60");
  RunResult r = CompressIn(folder, source);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("QXCP60: Program > 8K program size.\n"), std::string::npos);
  EXPECT_FALSE(folder.Exists("T.PGM"));
}

TEST(Qxcp60, CommandLineMessagesAndExitCodes) {
  ToolFolder folder("qxcp60");
  folder.Write("prog.pgm", "10 END.\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // after the banner
    std::string err;
  };
  // An illegal option ends the run here with status 1. A source that is its own output is noticed
  // after execution has begun, but it must still be left unchanged.
  const std::vector<Case> cases{
      {{"-?"},
       0,
       "Usage: qxcp60 [/e][/?] programfile[.p60]\n\n"
       "  [/e] Echo program lines during compression process.\n"
       "  [/?] Display this screen.\n\n",
       ""},
      {{"/c", "prog"}, 1, "", "QXCP60: Illegal option: c\n"},
      {{"/E"}, 4, "", "QXCP60: No program file specified.\n"},
      {{"nofile"}, 5, "", "QXCP60: Cannot open program file: nofile.P60.\n"},
      {{"prog.pgm"},
       7,
       "QXCP60: Execution begins.\n",
       "QXCP60: Source file is same as Output file: prog.pgm.\n"},
  };
  for (const auto& c : cases) {
    RunResult r = folder.Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_EQ(r.out, kBanner + c.out);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(folder.Read("prog.pgm"), "10 END.\n");
}

}  // namespace
}  // namespace vexil::test
