// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/program_figures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/converters.h"

namespace vexil {
namespace {

// Checks the figures reported for a program, such as size, identifier count and highest line,
// against files compressed from small sources. CheckSource returns either figures or a fault, and
// FiguresOf reads the same figures from a finished program file. The last test covers how
// FiguresText words them.
std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(ProgramFigures, TheCheckTellsWhatTheProgramFileHolds) {
  struct Case {
    std::string name, source;
    size_t sizeAt, limit;
    // Pascal has a longer mark, so its size field is at offset 3 instead of 2. DEMO.P60 counts
    // Demo, A and B but not the predefined names, and its five unnumbered lines run from 100 to
    // 140.
    int identifiers, identifierLimit, highestLine;
  } cases[] = {
      {"GAME.B60", "10 A=1:B=2\r\n20 PRINT A;B;\"HI\"\r\n1200 GOTO 10\r\n", 2, 40960, 2, 95, 1200},
      {"GAME.B20", "5 X=1\r\n", 2, 40960, 1, 95, 5},
      {"DEMO.P60", "PROGRAM Demo;\r\nVAR A,B:INTEGER;\r\nBEGIN\r\n  A:=1\r\nEND.\r\n", 3, 7700, 3,
       123, 140},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> source = Bytes(c.source);
    const SourceCheck check = CheckSource(source, c.name, {});
    ASSERT_TRUE(check.figures) << c.name << ": " << (check.fault ? check.fault->msg : "");
    const std::vector<uint8_t> program = CompressSource(source, c.name, {});
    const ProgramFigures& f = *check.figures;
    EXPECT_EQ(f.bytes, size_t(program[c.sizeAt] | program[c.sizeAt + 1] << 8)) << c.name;
    EXPECT_EQ(f.limit, c.limit) << c.name;
    EXPECT_EQ(f.identifiers, c.identifiers) << c.name;
    EXPECT_EQ(f.identifierLimit, c.identifierLimit) << c.name;
    EXPECT_EQ(f.highestLine, c.highestLine) << c.name;
  }
}

TEST(ProgramFigures, AFaultComesWithItsPlaceAndNoFigures) {
  const SourceCheck check = CheckSource(Bytes("10 A=1\r\n20 GOTO 99\r\n"), "E.B60", {});
  EXPECT_FALSE(check.figures);
  ASSERT_TRUE(check.fault);
  EXPECT_EQ(check.fault->row, 2u);
  EXPECT_EQ(check.fault->msg, "Vexil-BASIC-compressor: 20: linenumber 99 not found!");
}

TEST(ProgramFigures, KeystrokeProgramsCountTheirBytesOnly) {
  const std::vector<uint8_t> program = CompressSource(Bytes("1 2 +\r\n"), "K.K80", {});
  const ProgramFigures f = FiguresOf(ProgramKind::KeystrokeProgram, program);
  EXPECT_EQ(f.bytes, program.size());
  // The parts for limit, identifiers and highest line are left out of the text for this kind.
  EXPECT_EQ(FiguresText(f), std::to_string(program.size()) + " bytes");
}

TEST(ProgramFigures, AFileCutShortIsReadNoFurtherThanItsBytes) {
  const std::vector<uint8_t> program = CompressSource(Bytes("10 A=1\r\n20 B=2\r\n"), "P.B60", {});
  for (size_t n = 0; n <= program.size(); ++n) {
    const std::vector<uint8_t> cut(program.begin(), program.begin() + n);
    const ProgramFigures f = FiguresOf(ProgramKind::BasicProgram, cut);
    // Holds for the uncut file too, so the number 32767 of the END line must not count as the
    // highest line.
    EXPECT_LE(f.highestLine, 20);
  }
}

TEST(ProgramFigures, TheTextGroupsThousands) {
  ProgramFigures f{.bytes = 12345,
                   .limit = 40960,
                   .identifiers = 12,
                   .identifierLimit = 95,
                   .highestLine = 1200};
  // Byte counts are grouped, but the line number stays 1200, as it is written in a program.
  EXPECT_EQ(FiguresText(f), "12,345 of 40,960 bytes, 12 of 95 identifiers, highest line 1200");
  EXPECT_EQ(GroupedNumber(999), "999");
  EXPECT_EQ(GroupedNumber(1000000), "1,000,000");
}

}  // namespace
}  // namespace vexil
