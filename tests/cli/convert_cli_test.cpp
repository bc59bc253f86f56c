// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/support.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// The compressed form of the source line "10 print a", the same with or without a final line end.
// It is written in the spacing that Hex produces, and the info test feeds it back in as a program
// file.
const char* kProgram = "80 03 0B 00 0A 00 04 8A 20 00 FF 7F 03 86 00 21 01 C1 00";

TEST(VexilCompress, PlacesTheProgramAndPrintsTheStatusLine) {
  TempDir dir;
  WriteText(dir / "PROG.B60", "10 print a\r\n");
  auto r = RunProgram("vexil", {"compress", "PROG.B60"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "PROG.B60 successfully compressed!\n");
  EXPECT_EQ(Hex(ReadBytes(dir / "PROG.C60")), kProgram);

  // By the redirection table, and exactly where -o says.
  fs::create_directory(dir / "bin");
  WriteText(dir / "my.red", "*.C60=bin\n");
  // On disk the file is PROG.B60, so the lower-case argument has to be matched without regard to
  // case. The first run left a PROG.C60 in the working directory, yet the table still sends this
  // one to bin.
  r = RunProgram("vexil", {"compress", "prog.b60", "--red", "my.red"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Hex(ReadBytes(dir / "bin" / "PROG.C60")), kProgram);
  // New files get an upper-case name.
  WriteText(dir / "low.b60", "10 print a");
  r = RunProgram("vexil", {"compress", "low.b60"}, dir.path());
  // The status line repeats the name as it was typed; only the file that is created gets upper
  // case.
  EXPECT_EQ(r.out, "low.b60 successfully compressed!\n");
  EXPECT_EQ(Hex(ReadBytes(dir / "LOW.C60")), kProgram);
  // A name given with -o is taken literally, so x.out keeps its lower case and the upper-case rule
  // does not apply.
  r = RunProgram("vexil", {"compress", "PROG.B60", "-o", "x.out"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Hex(ReadBytes(dir / "x.out")), kProgram);
}

TEST(VexilCompress, FaultReportAndOptions) {
  TempDir dir;
  WriteText(dir / "PROG.B60", "10 PRINT\n120 GOTO 99\n");
  auto r = RunProgram("vexil", {"compress", "PROG.B60"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "PROG.B60:2:12: Vexil-BASIC-compressor: 120: linenumber 99 not found!\n"
            "PROG.B60 - compression failed\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(dir / "PROG.C60"));

  // The same source passes once the check for missing jump targets is switched off, so the fault
  // above came from that check alone.
  r = RunProgram("vexil", {"compress", "PROG.B60", "--set", "CheckLineNumbers=0"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "PROG.C60"));

  // The token file's clashes are information, not faults.
  WriteText(dir / "t.crn", "PRINT:8A00\nHELLO:A500\n");
  WriteText(dir / "T.B60", "10 HELLO");
  r = RunProgram("vexil", {"compress", "T.B60", "--tokens", "t.crn", "-o", "T.C60"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Duplicate key PRINT in tokenlist\n");
  EXPECT_EQ(Hex(ReadBytes(dir / "T.C60")), "80 03 0A 00 0A 00 03 A5 00 FF 7F 03 86 00 20 00");
}

TEST(VexilDecompress, WritesTheSourceByModelAndPlacement) {
  TempDir dir;
  WriteBytes(dir / "PROG.PGM", HexBytes("80 03 0A 00 0A 00 03 FB 00 FF 7F 03 86 00 20 00"));
  // The model decides both the extension and the meaning of a token. The same bytes give BEEP in a
  // .B20 file for rz20, and REC below, where no model is named.
  auto r = RunProgram("vexil", {"decompress", "PROG.PGM", "--model", "rz20"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "PROG.B20 successfully decompressed!\n");
  // The line number is right-aligned in five columns: three spaces, then 10.
  EXPECT_EQ(ReadText(dir / "PROG.B20"), "   10 BEEP");

  r = RunProgram("vexil", {"decompress", "PROG.PGM", "-o", "sub.txt"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "sub.txt successfully decompressed!\n");
  EXPECT_EQ(ReadText(dir / "sub.txt"), "   10 REC");
}

TEST(VexilDecompress, Failures) {
  TempDir dir;
  WriteBytes(dir / "BAD.C60", HexBytes("80 03 0A 00 0A 00 03 FE 00 FF 7F 03 86 00 20 00"));
  auto r = RunProgram("vexil", {"decompress", "BAD.C60"}, dir.path());
  EXPECT_EQ(r.status, 1);
  // 65024 is FE00 in hexadecimal, the token put into the file above. The messages name the source
  // that would have been written, BAD.B60, and not the input.
  EXPECT_EQ(r.err,
            "BAD.B60:1:1: Vexil-BASIC-decompressor: 65024: illegal token!\n"
            "BAD.B60 - decompression failed\n");
  EXPECT_FALSE(fs::exists(dir / "BAD.B60"));

  r = RunProgram("vexil", {"decompress", "MISSING.C60"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot read"), std::string::npos);

  // Too short to tell what it holds: refused as vexil info refuses it, and no source made up.
  for (const char* hex : {"", "80"}) {
    // The same file is rewritten each round, first with no bytes and then with one.
    WriteBytes(dir / "SHORT.C60", HexBytes(hex));
    r = RunProgram("vexil", {"decompress", "SHORT.C60"}, dir.path());
    EXPECT_EQ(r.status, 2) << hex;
    EXPECT_NE(r.err.find("too short for a program file"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "SHORT.K80") || fs::exists(dir / "SHORT.B60")) << hex;
  }
}

TEST(VexilConversions, UsageErrors) {
  TempDir dir;
  WriteText(dir / "P.B60", "10 END");
  // P.B60 exists, so the rows that name it fail because of their other arguments. A redirection
  // table or token file that cannot be found counts as a usage error too.
  const std::vector<std::vector<std::string>> bad = {
      {"compress"},
      {"compress", "P.B60", "P.B60"},
      {"compress", "P.B60", "--frob"},
      {"compress", "P.B60", "--model", "zx81"},
      {"compress", "P.B60", "--set", "NoSuchKey=1"},
      {"compress", "P.B60", "--red", "missing.red"},
      {"compress", "P.B60", "--tokens", "missing.crn"},
      {"decompress"},
      {"info"},
  };
  for (const auto& args : bad) {
    auto r = RunProgram("vexil", args, dir.path());
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_FALSE(r.err.empty()) << args.back();
  }
}

TEST(VexilInfo, KindAndSourceName) {
  TempDir dir;
  struct Case {
    const char* file;
    const char* hex;
    std::vector<std::string> extra;
    const char* out;
  };
  // The content settles the kind: A.C60 and S.C60 share an extension and are both basic, yet their
  // sources become .B60 and .S60. The model supplies the digits, so a pascal file read for rz20
  // becomes P.P20.
  const Case cases[] = {
      {"A.C60", kProgram, {}, "kind: basic\nsource: A.B60\n"},
      {"S.C60", "A0 03 0B 00 0A 00 04 98", {}, "kind: basic\nsource: S.S60\n"},
      {"P.PGM", "2F 01 03", {"--model", "rz20"}, "kind: pascal\nsource: P.P20\n"},
      {"I.BIN", "B0 0B", {}, "kind: image\nsource: I.B60\n"},
      {"K.B80", "01 02 03", {"--model", "qx80"}, "kind: keystroke\nsource: K.K80\n"},
  };
  for (const auto& c : cases) {
    WriteBytes(dir / c.file, HexBytes(c.hex));
    std::vector<std::string> args = {"info", c.file};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = RunProgram("vexil", args, dir.path());
    EXPECT_EQ(r.status, 0) << c.file << r.err;
    EXPECT_EQ(r.out, c.out) << c.file;
  }
  WriteBytes(dir / "ONE", HexBytes("80"));
  // One byte is too little to identify, MISSING does not exist, and "." is a directory; all three
  // must end in status 2.
  for (const char* name : {"ONE", "MISSING", "."}) {
    auto r = RunProgram("vexil", {"info", name}, dir.path());
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_FALSE(r.err.empty()) << name;
  }
}

}  // namespace
}  // namespace vexil::test

namespace vexil::test {
namespace {

TEST(VexilCompressCheck, PrintsWhatTheProgramTakesAndWritesNothing) {
  TempDir dir;
  WriteText(dir / "GAME.B60", "10 A=1:B=2\r\n20 PRINT A\r\n300 GOTO 10\r\n");
  auto check = RunProgram("vexil", {"compress", "--check", "GAME.B60"}, dir.path());
  ASSERT_EQ(check.status, 0) << check.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "GAME.C60"));
  ASSERT_EQ(RunProgram("vexil", {"compress", "GAME.B60"}, dir.path()).status, 0);
  const Bytes program = ReadBytes(dir / "GAME.C60");
  const std::string size = std::to_string(program[2] | program[3] << 8);
  EXPECT_EQ(check.out,
            "GAME.B60: " + size + " of 40,960 bytes, 2 of 95 identifiers, highest line 300\n");

  WriteText(dir / "BAD.B60", "10 A=1\r\n20 GOTO 99\r\n");
  auto bad = RunProgram("vexil", {"compress", "BAD.B60", "--check"}, dir.path());
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("BAD.B60:2:"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("linenumber 99 not found!"), std::string::npos) << bad.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "BAD.C60"));
}

}  // namespace
}  // namespace vexil::test
