// SPDX-License-Identifier: GPL-3.0-or-later
// qxc60 as a user runs it: BASIC source in a folder, program file and messages out.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <string>
#include <vector>

#include "tests/dos/tool_run.h"

namespace vexil::test {
namespace {

// Runs the compressor on small BASIC sources in temporary folders and compares exit status,
// messages and the bytes of the program file. Most token tests go through Compress, which makes a
// one-line program and lets FirstLineItems cut out the tokens of that line. The other tests drive
// ToolFolder directly, since they need several lines, control files, options or an output file
// that is already there. One test runs a second compressor too, to check how both replace their
// output.
const std::string kBanner = "QXC60 -- QX-60 BASIC Compressor -- Version 1.1\n";

// The items of the first line record of a BASIC program file.
std::string FirstLineItems(const Bytes& file) {
  // Four header bytes and a two-byte line number come before the length at offset 6, so anything
  // shorter than 7 bytes has no first record.
  if (file.size() < 7) return "short file";
  size_t length = file[6];
  // The length counts itself and the closing zero. In "0A 00 04 8A 20 00" it is 4, which leaves
  // the two items 8A 20.
  return Hex(Bytes(file.begin() + 7, file.begin() + 7 + static_cast<long>(length) - 2));
}

// Lines 10, 20, ... using the names V0, V1, ... ten to a line.
std::string NameLines(int count) {
  std::string source;
  for (int i = 0; i < count; ++i) {
    if (i % 10 == 0) {
      source += (i ? "\n" : "") + std::to_string(10 + i) + " ";
    } else {
      source += ",";
    }
    source += "V" + std::to_string(i);
  }
  return source + "\n";
}

std::string Compress(const std::string& line) {
  ToolFolder folder("qxc60");
  folder.Write("T.B60", line + "\r\n");
  RunResult r = folder.Run({"T"});
  // A failure comes back as text that no hex string can equal, so a comparison fails with the
  // tool's message in view, and a test can also look for the prefix.
  if (r.status != 0) return "failed: " + r.err;
  return FirstLineItems(folder.ReadBytes("T.PGM"));
}

TEST(Qxc60, CompressesPrognameB60IntoPgm) {
  ToolFolder folder("qxc60");
  folder.Write("prog.B60", "10 print a\r\n");
  RunResult r = folder.Run({"prog"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + "QXC60: Execution begins.\nQXC60: Execution Completed.\n");
  // The size 0B 00 covers the 11 bytes from the line number 0A 00 through the end record FF 7F 03
  // 86 00. The name table follows: 21 is 0x20 plus one name, then come its length 1 and the letter
  // A with the top bit set.
  EXPECT_EQ(Hex(folder.ReadBytes("prog.PGM")),
            "80 03 0B 00 0A 00 04 8A 20 00 FF 7F 03 86 00 21 01 C1 00");
}

TEST(Qxc60, FindsDefaultExtensionInAnyCaseAndKeepsOtherExtensions) {
  ToolFolder folder("qxc60");
  folder.Write("prog.b60", "10 END");  // no line end at the end of the file
  folder.Write("other.txt", "10 STOP\n");
  EXPECT_EQ(folder.Run({"prog"}).status, 0);
  EXPECT_EQ(folder.Run({"other.txt"}).status, 0);
  // A program without identifiers ends with the count 0x20 and the terminator.
  EXPECT_EQ(Hex(folder.ReadBytes("prog.PGM")), "80 03 0A 00 0A 00 03 86 00 FF 7F 03 86 00 20 00");
  EXPECT_EQ(FirstLineItems(folder.ReadBytes("other.PGM")), "85");
}

TEST(Qxc60, AbsolutePathIsTheFileNotAnOption) {
  ToolFolder folder("qxc60");
  folder.Write("abs.B60", "10 END\n");
  // The absolute path begins with the same slash as an option, and it has no extension, so the
  // default one must be found in that folder too.
  RunResult r = folder.Run({folder.Path("abs").string()});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(folder.Exists("abs.PGM"));
}

TEST(Qxc60, LinesAreStoredByNumberAndARepeatedNumberReplaces) {
  ToolFolder folder("qxc60");
  folder.Write("p.B60", "30 STOP\n10 PRINT\n20 END\n10 LET\n");
  ASSERT_EQ(folder.Run({"p"}).status, 0);
  // The size 0x14 is 20: three line records and the end record of 5 bytes each. The replaced PRINT
  // line leaves nothing behind.
  EXPECT_EQ(Hex(folder.ReadBytes("p.PGM")),
            "80 03 14 00 "
            "0A 00 03 87 00 "  // the second line 10 (LET)
            "14 00 03 86 00 "  // 20 END
            "1E 00 03 85 00 "  // 30 STOP
            "FF 7F 03 86 00 20 00");
}

TEST(Qxc60, TokenizesStatements) {
  struct Case {
    const char* line;
    // Names take codes from 0x20 up in order of first use. C9 and CA are followed by a length and
    // the text, quoted or unquoted; CB is followed by a line number with its low byte first, so
    // 100 is 64 00.
    const char* items;
  };
  // Numbers are C0 plus a byte count, an exponent byte to the base 100 with 40 for the units, and
  // pairs of decimal digits. 12.5E3 becomes C3 42 01 25, which is 1 * 10000 + 25 * 100, and 0.05
  // becomes C2 3F 05.
  const std::vector<Case> cases{
      {"10 GOTO 100,200", "92 CB 64 00 AD CB C8 00"},
      {"10 ON X GOSUB 100, 200", "91 20 93 CB 64 00 AD CB C8 00"},
      {"10 PRINT A$", "8A 20"},
      {"10 print a$", "8A 20"},
      {"10 GOTO100", "20"},  // one identifier, not a keyword
      {"10 A$B=1", "20 21 B6 C2 40 01"},
      {"10 IF A THEN 100 ELSE 200", "9D 20 AA CB 64 00 00 9E CB C8 00"},
      {"10 PRINT \"A\"\"B\"", "8A C9 03 41 22 42"},
      {"10 PRINT \"open", "8A C9 04 6F 70 65 6E"},
      {"10 PRINT \"\xC4\xDF\"", "8A C9 02 E1 E2"},  // PC umlauts become display code
      {"10 DATA 1, \"X\",abc", "A2 CA 01 31 AD C9 01 58 AD CA 03 61 62 63"},
      {"10 A=1 ! note", "20 B6 C2 40 01 00 A0 CA 05 20 6E 6F 74 65"},
      {"10 ! note", "A0 CA 05 20 6E 6F 74 65"},
      {"10 REM  hello  ", "82 CA 05 68 65 6C 6C 6F"},
      {"10 IMAGE ##.## X", "84 CA 07 23 23 2E 23 23 20 58"},
      {"10 IMAGE \"##\"", "84 C9 02 23 23"},
      {"10 CALL sub1(X)", "95 CA 04 53 55 42 31 C0 20 AF"},
      {"10 RUN \"X\":RUN 100:RUN", "80 40 C9 01 58 00 80 40 CB 64 00 00 80 40"},
      {"10 DELETE \"F\"", "80 41 C9 01 46"},
      {"10 A<>B<=C=>D><E#F&G", "20 B3 21 B4 22 B5 23 B3 24 F0 25 B9 26"},
      {"10 X=3.14159+12.5E3-0.05", "20 B6 C5 40 03 14 15 90 BA C3 42 01 25 BB C2 3F 05"},
      {"10 X=1E10*100/1.2.3", "20 B6 C2 45 01 BC C2 41 01 BD C3 40 01 20 C2 3F 30"},
      {"10 X=0^.", "20 B6 C2 00 00 BE C2 00 00"},
      {"10 RETURN 20;RESTORE", "94 CB 14 00 AE 8E"},
      {"10 BREAK 10,20:UNBREAK", "80 43 CB 0A 00 AD CB 14 00 00 80 44"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Compress(c.line), c.items) << c.line;
}

TEST(Qxc60, LongLinesAreCutAt80CharactersAndTabsBecomeSpaces) {
  // The tab counts as one character. If it were widened to the next stop at column 8, only 72
  // letters would be left instead of 73 (0x49).
  std::string line = "10 REM\t" + std::string(200, 'A');
  std::string items = Compress(line);
  // 80 characters kept: "10 REM " and 73 letters.
  std::string expected = "82 CA 49";
  for (int i = 0; i < 73; ++i)
    expected += " 41";
  EXPECT_EQ(items, expected);
}

TEST(Qxc60, FirstErrorStopsWithMessageAndLineAndWritesNothing) {
  struct Case {
    std::string source;
    std::string report;
  };
  // This line is only 66 characters long, so the cut at 80 does not shorten it, but its tokens
  // take 5 + 30 * 4 = 125 bytes.
  std::string longLine = "10 X=1";
  for (int i = 0; i < 30; ++i)
    longLine += ",1";
  std::string manyNames = NameLines(96);
  // Among the line numbers, 32767 is the one the end record uses (FF 7F), 40000 would be negative
  // in 16 signed bits, and 65537 would wrap to 1. The reported line has lost its trailing blanks.
  const std::vector<Case> cases{
      {"10 END\nPRINT A   \n", "No line number present.\nPRINT A\n"},
      {"\n", "No line number present.\n\n"},
      {"0 END\n", "No line number present.\n0 END\n"},
      {"32767 END\n", "No line number present.\n32767 END\n"},
      {"40000 END\n", "No line number present.\n40000 END\n"},
      {"65537 END\n", "No line number present.\n65537 END\n"},
      {"10 DEL X\n", "Construct not allowed in program.\n10 DEL X\n"},
      {"10 DATA \"A\" B\n", "Program syntax error.\n10 DATA \"A\" B\n"},
      {"10 X=1E5.5\n", "Program syntax error.\n10 X=1E5.5\n"},
      {"10 X=1E5E5\n", "Program syntax error.\n10 X=1E5E5\n"},
      {"10 X=1E128\n", "Program syntax error.\n10 X=1E128\n"},
      {"10 GOTO 70000\n", "Program syntax error.\n10 GOTO 70000\n"},
      {longLine + "\n", "Line is too long to tokenize.\n" + longLine + "\n"},
      {manyNames, "Max number of variable names exceeded.\n100 V90,V91,V92,V93,V94,V95\n"},
  };
  for (const auto& c : cases) {
    ToolFolder folder("qxc60");
    folder.Write("e.B60", c.source);
    // An earlier program file is put in place so that the last check can show that a failed run
    // leaves it untouched.
    folder.Write("e.PGM", "old program");
    RunResult r = folder.Run({"e"});
    EXPECT_EQ(r.status, 1) << c.source;
    EXPECT_EQ(r.out, kBanner + "QXC60: Execution begins.\n") << c.source;
    EXPECT_EQ(r.err, "QXC60: " + c.report) << c.source;
    EXPECT_EQ(folder.Read("e.PGM"), "old program") << c.source;
  }
}

TEST(Qxc60, LineOf119TokenBytesFitsAnd95NamesFit) {
  std::string line = "10 X=1";  // 20 B6 C2 40 01 = 5 bytes, each ",1" adds 4
  for (int i = 0; i < 28; ++i)
    line += ",1";
  line += ",";  // 5 + 112 + 1 = 118 token bytes
  // rfind with start 0 matches only at the beginning: npos means that the line was compressed, 0
  // that it was refused.
  EXPECT_EQ(Compress(line + "A").rfind("failed", 0), std::string::npos);  // 119 and the end
  EXPECT_EQ(Compress(line + "A,").rfind("failed", 0), 0u);                // 120 and the end
  ToolFolder folder("qxc60");
  folder.Write("n.B60", NameLines(95));
  EXPECT_EQ(folder.Run({"n"}).status, 0);
  Bytes file = folder.ReadBytes("n.PGM");
  // The low byte of the size comes first. The count of names stands right behind that many bytes,
  // hence at 4 + size; 95 names give 0x20 + 95 = 0x7F.
  size_t size = file[2] | file[3] << 8;
  EXPECT_EQ(file[4 + size], 0x7F);  // count: codes 32..126 used
}

TEST(Qxc60, StopsAtTheFortyKilobyteImage) {
  std::string source;
  // Each line makes a record of 77 bytes: 2 for the number, 1 for the length, 3 before the text,
  // 70 letters and the closing zero. 600 of them are 46200 bytes, above 40 * 1024 = 40960. With at
  // most 78 characters no line is cut.
  for (int n = 1; n <= 600; ++n)
    source += std::to_string(n) + " REM " + std::string(70, 'X') + "\n";
  ToolFolder folder("qxc60");
  folder.Write("big.B60", source);
  RunResult r = folder.Run({"big"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("QXC60: Program > 40K program size.\n"), std::string::npos);
  EXPECT_FALSE(folder.Exists("big.PGM"));
}

TEST(Qxc60, ControlFileAddsExtensionKeywords) {
  ToolFolder folder("qxc60");
  folder.Write("setup.CRN",
               "prog\r\n"
               "mykw :8050 :1\r\n"
               "OTHER::C3\r\n"
               "PRINT 1234 8\r\n"  // searched before the built-in keywords
               "NOCODE\r\n");
  folder.Write("prog.B60", "10 MYKW 100,200:OTHER\n20 PRINT abc+1\n");
  RunResult r = folder.Run({"/c", "setup"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The codes from the control file appear as two bytes each: 80 50, 00 C3 and 12 34, the last in
  // place of the built-in 8A. After this PRINT, abc is stored as unquoted text in capitals and not
  // as a name, so the count at the end stays 20.
  EXPECT_EQ(Hex(folder.ReadBytes("prog.PGM")),
            "80 03 24 00 "
            "0A 00 0E 80 50 CB 64 00 AD CB C8 00 00 00 C3 00 "
            "14 00 0D 12 34 CA 03 41 42 43 BA C2 40 01 00 "
            "FF 7F 03 86 00 20 00");
}

TEST(Qxc60, ControlFileTakesAtMost49Extensions) {
  std::string control = "p.B60\n";
  // The codes are written so that their digits show the index: K48, the 49th, gives 10 48. K49 is
  // one too many and is taken for an ordinary name, code 20.
  for (int i = 0; i < 50; ++i)
    control += "K" + std::to_string(i) + " " + std::to_string(1000 + i) + "\n";
  ToolFolder folder("qxc60");
  folder.Write("x.crn", control);
  folder.Write("p.B60", "10 K48 K49\n");
  ASSERT_EQ(folder.Run({"-C", "x.crn"}).status, 0);
  EXPECT_EQ(FirstLineItems(folder.ReadBytes("p.PGM")), "10 48 20");
}

TEST(Qxc60, CommandLineMessagesAndExitCodes) {
  ToolFolder folder("qxc60");
  folder.Write("prog.pgm", "10 END\n");
  folder.Write("setup.CRN", "missing\n");
  folder.Write("ok.B60", "10 END\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // after the banner
    std::string err;
  };
  // All cases share one folder. "/eq" shows that letters may follow one sign together, with e
  // accepted and q refused. Only the last case gets as far as the "Execution begins." line; the
  // others stop before it.
  const std::vector<Case> cases{
      {{"/?"},
       0,
       "Usage: qxc60 [/e][/?] programfile[.b60]\n\n"
       "  [/e] Echo program lines during compression process.\n"
       "  [/?] Display this screen.\n\n\n",
       ""},
      {{"/eq", "ok"}, 1, "", "QXC60: Illegal option: q\n"},
      {{}, 4, "", "QXC60: No program file specified.\n"},
      {{"-c"}, 4, "", "QXC60: No control file specified.\n"},
      {{"nofile"}, 5, "", "QXC60: Cannot open program file: nofile.B60.\n"},
      {{"/C", "nofile"}, 5, "", "QXC60: Cannot open control file nofile.CRN.\n"},
      {{"/c", "setup"}, 6, "", "QXC60: Cannot open source file: missing.B60.\n"},
      {{"prog.pgm"},
       7,
       "QXC60: Execution begins.\n",
       "QXC60: Source file is same as Output file: prog.pgm.\n"},
  };
  for (const auto& c : cases) {
    RunResult r = folder.Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_EQ(r.out, kBanner + c.out);
    EXPECT_EQ(r.err, c.err);
  }
  // The source whose name collides with the output must still hold its text after the refusal.
  EXPECT_EQ(folder.Read("prog.pgm"), "10 END\n");
}

TEST(Qxc60, OutputThatCannotBeCreated) {
  ToolFolder folder("qxc60");
  folder.Write("d.B60", "10 END\n");
  // A folder under the output's name makes creating the file fail even for root, whom permission
  // bits would not stop.
  std::filesystem::create_directory(folder.Path("d.PGM"));
  RunResult r = folder.Run({"d"});
  EXPECT_EQ(r.status, 8);
  EXPECT_EQ(r.out, kBanner + "QXC60: Execution begins.\n");
  EXPECT_EQ(r.err, "QXC60: Cannot open output file: d.PGM.\n");
}

// Both compressors write their output as the server writes a save: through a symbolic link, with
// the mode of the file replaced, and under a file-size limit a failed write (exit 8) that keeps
// the earlier file and leaves no temporary file, nor one of an earlier run that died.
TEST(ProgramTools, OutputGoesThroughALinkKeepsItsModeAndSurvivesAFileSizeLimit) {
  namespace fs = std::filesystem;
  const std::pair<const char*, const char*> tools[] = {{"qxc60", "B60"}, {"qxcp60", "P60"}};
  for (const auto& [tool, ext] : tools) {
    SCOPED_TRACE(tool);
    ToolFolder folder(tool);
    folder.Write(std::string("p.") + ext, "10 END\n");
    folder.Write("real.PGM", "earlier");
    // Owner-only access differs from the usual mode of a new file, so an output that did not take
    // over the old mode would show.
    fs::permissions(folder.Path("real.PGM"), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real.PGM", folder.Path("p.PGM"));
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    // The child must be reaped, since a zombie still holds its process number. Afterwards that
    // number belongs to a process that has really ended, as the name of the stale file requires.
    waitpid(dead, nullptr, 0);
    const std::string stale = ".saving-" + std::to_string(dead) + "-0";
    folder.Write(stale, "left by a run that was killed");

    RunResult r = folder.Run({"p"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::is_symlink(folder.Path("p.PGM")));
    const Bytes written = folder.ReadBytes("real.PGM");
    // More than 10 bytes here means that the limit of 10 set below is sure to stop a write of the
    // longer program.
    EXPECT_GT(written.size(), 10u);
    EXPECT_EQ(fs::status(folder.Path("real.PGM")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(folder.Exists(stale));

    folder.Write(std::string("p.") + ext, "10 END\n20 END\n");
    {
      // The block keeps the limit to this one run, so that the test's own file access is outside
      // it.
      FileSizeLimit limit(10);
      r = folder.Run({"p"});
    }
    EXPECT_EQ(r.status, 8) << r.out;
    EXPECT_EQ(folder.ReadBytes("real.PGM"), written);
    // Temporary files begin with a dot, so any such name left in the folder is a leftover.
    for (const auto& e : fs::directory_iterator(folder.Path("")))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
}

TEST(Qxc60, EchoPrintsEachLineIn80Columns) {
  ToolFolder folder("qxc60");
  folder.Write("e.B60", "10 END   \n");
  RunResult r = folder.Run({"-E", "e"});
  EXPECT_EQ(r.status, 0);
  // The echoed line loses its trailing blanks and is then filled up: 6 characters and 74 spaces
  // make 80.
  EXPECT_NE(r.out.find("begins.\n10 END" + std::string(74, ' ') + "\nQXC60: Execution Completed."),
            std::string::npos);
}

TEST(Qxc60, BinaryBytesInTheSourceAreNoCrash) {
  ToolFolder folder("qxc60");
  std::string junk = "10 PRINT \"";
  for (int c = 0; c < 256; ++c)
    if (c != '\n' && c != '"') junk += static_cast<char>(c);
  folder.Write("j.B60", junk + "\n20 \x01\xFF\x80 A\n");
  RunResult r = folder.Run({"j"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(folder.Exists("j.PGM"));
}

}  // namespace
}  // namespace vexil::test
