// SPDX-License-Identifier: GPL-3.0-or-later
// qxc80 as a user runs it: keystroke source in a folder, object file, listing and messages out.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/dos/tool_run.h"

namespace vexil::test {
namespace {

// Runs the assembler on small keystroke sources and compares exit status, console text, object
// bytes and listing with exact expectations. AssembleIn writes the source to prog.K80, runs the
// tool in that folder and gathers the results in an Assembly; Assemble does the same in a folder
// of its own. Program turns the object bytes round, so expected programs read in step order. A
// test that needs an earlier file or a second run in the same place creates its ToolFolder itself.
const std::string kStart =
    "QXC80 -- QX-80 Keystroke Assembler -- Version 1.1\n"
    "QXC80: QX-80 Keystroke RAM Assembler -- Version 1.1\n"
    "     : Execution Begins.\n"
    "QXC80: Reading Source Code.\n"
    "QXC80: Resolving Label References.\n";
const std::string kFirstHeader =
    "     QX-80 Keystroke RAM Assembler -- Version 1.1 030188  Page #  1\r\n   \r\n\r\n"
    "BEGIN:    0 (size =     0 bytes)\r\n";

// The program in step order (the object file holds it reversed).
std::string Program(const ToolFolder& folder, const std::string& object = "prog.B80") {
  Bytes bytes = folder.ReadBytes(object);
  std::reverse(bytes.begin(), bytes.end());
  return Hex(bytes);
}

struct Assembly {
  RunResult run;
  std::string program;
  std::string listing;
};

Assembly AssembleIn(const ToolFolder& folder, const std::string& source,
                    std::vector<std::string> options = {}) {
  folder.Write("prog.K80", source);
  options.push_back("prog");
  Assembly a;
  a.run = folder.Run(options);
  a.program = Program(folder);
  a.listing = folder.Read("prog.LST");
  return a;
}

Assembly Assemble(const std::string& source, std::vector<std::string> options = {}) {
  ToolFolder folder("qxc80");
  return AssembleIn(folder, source, std::move(options));
}

TEST(Qxc80, AssemblesProgK80IntoReversedObjectAndListing) {
  ToolFolder folder("qxc80");
  // LBL AA takes 3 steps, RCL 12 takes 3 (code and two operand bytes), +, 5, = and x^2 one each,
  // STO A 2 and GTL AA 3. So the lines start at 0, 3, 12 and 15, as the listing shows.
  Assembly a = AssembleIn(folder, "LBL AA\r\n  RCL 12 + 5 = x^2 STO A\r\n  GTL AA\r\nEND\r\n");
  EXPECT_EQ(a.run.status, 0);
  EXPECT_EQ(a.run.out, kStart +
                           "QXC80: Writing Object File.\n"
                           "QXC80: Execution Ends: Errors=   0  Warnings=   0  Labels=   1\n");
  EXPECT_EQ(Hex(folder.ReadBytes("prog.B80")), "41 41 F5 41 E2 A1 10 85 14 12 00 E0 41 41 FF");
  EXPECT_EQ(a.listing, kFirstHeader +
                           "   1:    0: LBL AA\r\n"
                           "   2:    3:   RCL 12 + 5 = x^2 STO A\r\n"
                           "   3:   12:   GTL AA\r\n"
                           "   4:   15: END\r\n"
                           "END  :   15 (size =    15 bytes)\r\n");
}

TEST(Qxc80, KeysAndOperands) {
  struct Case {
    const char* source;
    const char* program;
  };
  // Numeric operands are packed two digits to a byte, high pair first and filled with zeros: RCL
  // 1234 gives E0 12 34, STO 12 gives E2 00 12. A register letter becomes one capital character
  // code, while names keep their case and are filled with blanks to three characters, so get ab
  // ends in 61 62 20. Loose digits are number entries, hex 80 plus the digit, yet ABS is matched
  // as a key before its A and B count as digits. COM hides the rest of its line; MARK and PAGE do
  // not.
  const std::vector<Case> cases{
      {"STO 12", "E2 00 12"},
      {"sto a", "E2 41"},
      {"STO IND 5", "E2 F8 00 05"},
      {"RCL 1234 RCL IND Z", "E0 12 34 E0 F8 5A"},
      {"STO AB STO 1", "E2 41 E2 00 01"},  // a warning, and assembling goes on
      {"RCB 1A2B STB ffff", "FE 1A 2B FD FF FF"},
      {"SBA 123", "FC 01 23"},
      {"FIX 3 SHW IND 7", "DB 03 D9 F8 00 07"},
      {"SF 12 RF 1 TF 99", "D5 12 D6 01 D7 99"},
      {"CHR 65 DEV 123", "DA 00 65 D8 01 23"},
      {"COL 1 WID 80", "F4 01 F3 80"},
      {"MRG = RCA B RCA 12", "EC 10 ED 42 ED 00 12"},
      {"3.14", "83 0E 81 84"},
      {"ABC 1F", "8A 8B 8C 81 8F"},  // number entries, hexadecimal digits included
      {"A B ABS", "8A 8B A9"},
      {"x^2 +/- 1/X ( ) y' X~T", "A1 0D A0 12 11 B4 04"},
      {"LBL AB GTL AB SBL AB", "FF 41 42 F5 41 42 F6 41 42"},
      {"GTL IND 3", "F5 F8 00 03"},
      {"GET ABC get ab", "DF 41 42 43 DF 61 62 20"},
      {"NAM", "DD 20 20 20"},
      {"PUT IND A", "DE F8 41"},
      {"`HI` ``` `a b", "48 49 60 61 20 62"},
      {"DFN F1:ABC@XY LBL XY", "F7 90 41 42 43 58 59 FF 58 59"},
      {"DFN LR:A@XY DFN F2 CLR DFN CLR LBL XY", "F7 95 41 20 20 58 59 F7 91 02 F7 02 FF 58 59"},
      {"STO 12 ; STO 1", "E2 00 12"},
      {"STO 12 'STO 1", "E2 00 12"},
      {"COM STO 1", ""},
      {"MARK PAGE STO 1", "E2 00 01"},
  };
  for (const auto& c : cases) {
    Assembly a = Assemble(std::string(c.source) + "\nEND\n");
    EXPECT_EQ(a.run.status, 0) << c.source << "\n" << a.listing;
    EXPECT_EQ(a.program, c.program) << c.source;
  }
}

TEST(Qxc80, ErrorsAndWarningsAreMarkedAndSummed) {
  struct Case {
    const char* line;
    const char* summary;  // the summary entry, without its step
  };
  // Several lines sit just past a limit that KeysAndOperands respects: STO 12345 against four
  // digits, SBA 1234 against three. Others miss an exact length, such as RCB 12, which needs four
  // digits, and GTL A, which needs two characters. XYZ does not begin with a hexadecimal digit and
  // is therefore an unknown key, not a bad constant.
  const std::vector<Case> cases{
      {"COL 81", ":E Value out of range"},
      {"WID 0", ":E Value out of range"},
      {"XYZ", ":E Unrecognized keystroke code"},
      {"FOO", ":E Illegal constant"},  // F is a hexadecimal digit: a number entry
      {"12G", ":E Illegal constant"},
      {"STO", ":E Unexpected end of line"},
      {"STO ; no register", ":E Unexpected end of line"},
      {"STO 12345", ":E Illegal constant"},
      {"FIX 12", ":E Illegal constant"},
      {"CHR A", ":E Illegal constant"},
      {"RCB 12", ":E Illegal constant"},
      {"SBA 1234", ":E Illegal constant"},
      {"IND 5", ":E Illegal field"},
      {"STO +", ":E Illegal field"},
      {"STO IND IND", ":E Illegal field"},
      {"LBL ABC", ":E Illegal label"},
      {"GTL A", ":E Illegal label"},
      {"LBL", ":E Unexpected end of line"},
      {"DFN F6 CLR", ":E Illegal field"},
      {"DFN F1 STO", ":E Illegal field"},
      {"DFN F1:ABCD@XY", ":E Illegal field"},
      {"DFN F1:ABC@X", ":E Illegal field"},
      {"INFO", ":E Unexpected end of line"},
      {"STO AB", ":W A - Z expected"},
      {"ORG 100", ":W Unknown directive encountered"},
      {"INFO title", ":W Illegal field"},
  };
  for (const auto& c : cases) {
    // Without END the source would earn a warning of its own, and the expected counts of one error
    // or one warning would no longer hold.
    Assembly a = Assemble(std::string(c.line) + "\nEND\n");
    bool warning = std::string(c.summary).find(":W") == 0;
    EXPECT_EQ(a.run.status, warning ? 0 : 5) << c.line;
    EXPECT_NE(a.listing.find(std::string(" Line:    1 ") + c.summary + " at step:"),
              std::string::npos)
        << c.line << "\n"
        << a.listing;
    EXPECT_NE(a.run.out.find(warning ? "Errors=   0  Warnings=   1" : "Errors=   1  Warnings=   0"),
              std::string::npos)
        << c.line;
  }
}

TEST(Qxc80, ErrorSkipsTheRestOfTheLineAndMarksTheColumn) {
  Assembly a = Assemble("  NOP COL 81 STO 1\nEND\n", {"/d"});
  // The caret offset is the 12 characters of step and line number plus the 11 that precede the 1
  // of 81. COL has already put out its f4 at step 1 when the value is refused, so the line keeps
  // two bytes, STO 1 adds none, and both END and the error stand at step 2.
  EXPECT_EQ(a.listing, kFirstHeader + "   1:    0:   NOP COL 81 STO 1\r\n" +
                           std::string(11 + 12, ' ') + "^-E\r\n" +  // under the 1 of 81
                           std::string(12, ' ') +
                           " 0 f4 \r\n"
                           "   2:    2: END\r\n"
                           "END  :    2 (size =     2 bytes)\r\n"
                           " Line:    1 :E Value out of range at step:   2.\r\n");
}

TEST(Qxc80, UndefinedLabelIsListedWithItsReferencesAndTheObjectStaysEmpty) {
  ToolFolder folder("qxc80");
  // An object from an earlier run must not survive a failed one and pass for its result.
  folder.Write("prog.B80", "old object");
  Assembly a = AssembleIn(folder, "INFO \"Demo\"\nLBL AB\n  STO 12 GTL ZZ\nEND\n", {"/d", "/x"});
  EXPECT_EQ(a.run.status, 5);
  EXPECT_EQ(a.run.out, kStart + "QXC80: Execution Ends: Errors=   1  Warnings=   0  Labels=   2\n");
  EXPECT_EQ(folder.ReadBytes("prog.B80").size(), 0u);
  EXPECT_EQ(a.listing, kFirstHeader +
                           "   1:    0: INFO \"Demo\"\r\n"
                           "   2:    0: LBL AB\r\n"
                           "            ff 41 42 \r\n"
                           "   3:    3:   STO 12 GTL ZZ\r\n"
                           "            e2  0 12 f5 5a 5a \r\n"
                           "   4:    9: END\r\n"
                           "END  :    9 (size =     9 bytes)\r\n"
                           "Undefined Label: ZZ\r\n"
                           " referenced in lines:\r\n"
                           "    3 \r\n"
                           "\r\n"
                           " Line:    0 :E Undefined label at step:   0.\r\n"
                           "\r\n"
                           "SYM  VALU  DEFN  REFLN\r\n"
                           "\r\n"
                           " AB     3     2\r\n"
                           " ZZ  UNDF     0     3\r\n");
  // With /o the object is written regardless.
  a = AssembleIn(folder, "INFO \"Demo\"\nLBL AB\n  STO 12 GTL ZZ\nEND\n", {"/o"});
  EXPECT_EQ(a.run.status, 5);
  EXPECT_NE(a.run.out.find("QXC80: Writing Object File.\n"), std::string::npos);
  EXPECT_EQ(a.program, "FF 41 42 E2 00 12 F5 5A 5A");
}

TEST(Qxc80, ReferenceListsAndCrossReferenceWrap) {
  std::string source = "LBL AB\n";
  for (int i = 0; i < 10; ++i)
    source += "GTL AB GTL ZZ\n";
  source += "GTL ZZ\nLBL AB\nEND\n";
  Assembly a = Assemble(source, {"-lx"});
  EXPECT_NE(a.listing.find("Undefined Label: ZZ\r\n referenced in lines:\r\n"
                           "    2     3     4     5     6     7     8     9    10    11 \r\n"
                           "   12 \r\n\r\n"),
            std::string::npos)
      << a.listing;
  EXPECT_NE(a.listing.find("Duplicate Label: AB\r\n referenced in lines:\r\n"
                           "    2     3     4     5     6     7     8     9    10    11 \r\n\r\n"),
            std::string::npos);
  // This is the step after the second LBL AB: 3 for the first label, 10 lines of 6, 3 for the last
  // GTL and 3 for the label itself make 69.
  EXPECT_NE(a.listing.find(" Line:   13 :E Duplicate label at step:  69.\r\n"), std::string::npos);
  EXPECT_NE(
      a.listing.find(" AB     3     1     2     3     4     5     6     7     8     9    10\r\n" +
                     std::string(15, ' ') + "    11\r\n ZZ  UNDF     0     2"),
      std::string::npos)
      << a.listing;
}

TEST(Qxc80, SourceWithoutEndAndLinesAfterEnd) {
  Assembly a = Assemble("STO 1");  // no line end either
  EXPECT_EQ(a.run.status, 0);
  EXPECT_EQ(a.program, "E2 00 01");
  EXPECT_NE(a.listing.find(" Line:    1 :W Lines after END ignored at step:   3.\r\n"),
            std::string::npos);
  a = Assemble("STO 1\nEND\nSTO 2\n");
  EXPECT_EQ(a.program, "E2 00 01");
  EXPECT_EQ(a.listing.find("\n   3:"), std::string::npos);
  EXPECT_EQ(a.listing.find("Lines after END"), std::string::npos);
}

TEST(Qxc80, StopsAtTheRamSize) {
  std::string source;
  for (int i = 0; i < 91; ++i)
    source += std::string(80, '0') + "\n";
  source += "STO 1\nEND\n";
  Assembly a = Assemble(source, {"/o"});
  EXPECT_EQ(a.run.status, 5);
  EXPECT_EQ(a.program.size(), 7200u * 3 - 1);  // "80 80 ..." for 7200 bytes
  EXPECT_NE(a.listing.find("  91: 7200: 0000"), std::string::npos);
  EXPECT_EQ(a.listing.find("  92:"), std::string::npos);
  EXPECT_NE(a.listing.find(" Line:   91 :E Program exceeds RAM size at step:7200.\r\n"),
            std::string::npos);
  EXPECT_NE(a.run.out.find("Errors=   1  Warnings=   0"), std::string::npos);
}

TEST(Qxc80, PagesOf56LinesWithTheTitle) {
  std::string source = "INFO \"Demo\"\n";
  for (int i = 0; i < 59; ++i)
    source += "NOP\n";
  source += "PAGE\nNOP\nEND\n";
  Assembly a = Assemble(source);
  const std::string header2 =
      "\f    QX-80 Keystroke RAM Assembler -- Version 1.1 030188  Page #   2\r\n   Demo\r\n\r\n";
  const std::string header3 =
      "\f    QX-80 Keystroke RAM Assembler -- Version 1.1 030188  Page #   3\r\n   Demo\r\n\r\n";
  // BEGIN and 55 source lines fill the first page.
  EXPECT_NE(a.listing.find("  55:   53: NOP\r\n" + header2 + "  56:   54: NOP\r\n"),
            std::string::npos);
  EXPECT_NE(a.listing.find("  61:   59: PAGE\r\n" + header3 + "  62:   59: NOP\r\n"),
            std::string::npos);
  EXPECT_EQ(a.listing.find("Page #   4"), std::string::npos);
}

TEST(Qxc80, ListingOptions) {
  const std::string source = "STO 1\nEND\n";
  Assembly brief = Assemble(source, {"/l", "/d"});  // L first: no source lines, D ignored
  EXPECT_EQ(brief.listing, kFirstHeader + "END  :    3 (size =     3 bytes)\r\n");
  Assembly codes = Assemble(source, {"/dl"});  // D first: L ignored
  EXPECT_EQ(codes.listing, kFirstHeader +
                               "   1:    0: STO 1\r\n"
                               "            e2  0  1 \r\n"
                               "   2:    3: END\r\n"
                               "END  :    3 (size =     3 bytes)\r\n");
  Assembly mark = Assemble("NOP\nMARK\nSTO 1\nEND\n");
  // A size counts from the previous mark: END stands at step 4 but reports 3 bytes, since the NOP
  // came before MARK.
  EXPECT_NE(mark.listing.find("   2:    1: MARK\r\nMARK :    1 (size =     1 bytes)\r\n"
                              "   3:    1: STO 1\r\n   4:    4: END\r\n"
                              "END  :    4 (size =     3 bytes)\r\n"),
            std::string::npos);
}

TEST(Qxc80, CommandLineMessagesAndExitCodes) {
  ToolFolder folder("qxc80");
  // These names differ from the outputs prog.B80 and prog.LST in case alone. The tool must still
  // take them for the same file, or it could write over its own source.
  folder.Write("prog.b80", "keep");
  folder.Write("prog.lst", "keep");
  folder.Write("ok.K80", "END\n");
  const std::string banner = "QXC80 -- QX-80 Keystroke Assembler -- Version 1.1\n";
  const std::string usage = "Usage: qxc80 [/d][/l][/o][/x][/?] sourcefile[.k80]\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // after the banner
    std::string err;
  };
  // An illegal option does not end the run: /q is reported, and the usage follows because no
  // source name is left. The file errors end with 4, unlike the 5 for errors in the source.
  const std::vector<Case> cases{
      {{"/?"},
       0,
       usage + "\n"
               "  [/d]  Enable opcode print in listing file\n"
               "  [/l]  Disable complete listing file generation\n"
               "  [/o]  Force generation of object regardless of errors\n"
               "  [/x]  Write cross reference of all labels\n"
               "  [/?]  Show this list\n"
               "\n"
               "NOTE:   Version 1.1 default input is in file.K80\n"
               "        Object file image is in file.B80\n"
               "        LISTing and XREFerence are in file.LST\n"
               "\n",
       ""},
      {{}, 0, usage, ""},
      {{"/q"}, 0, usage, "QXC80: Illegal option: q\n"},
      {{"nofile"}, 4, "", "QXC80: Fatal Error: Unable to open source file: nofile.K80\n"},
      {{"prog.b80"}, 4, "", "QXC80: Fatal Error: Object file same as source file: prog.B80\n"},
      {{"prog.lst"}, 4, "", "QXC80: Fatal Error: Listing file same as source file: prog.LST\n"},
  };
  for (const auto& c : cases) {
    RunResult r = folder.Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_EQ(r.out, banner + c.out);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(folder.Read("prog.b80"), "keep");
  EXPECT_EQ(folder.Read("prog.lst"), "keep");
  RunResult r = folder.Run({"-Q", "ok"});  // an illegal option is only reported
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind(banner + "QXC80: QX-80", 0), 0u);
  EXPECT_EQ(r.err, "QXC80: Illegal option: Q\n");
  EXPECT_TRUE(folder.Exists("ok.B80"));
  EXPECT_TRUE(folder.Exists("ok.LST"));
}

TEST(Qxc80, BinaryBytesAndOverlongLinesAreNoCrash) {
  std::string junk;
  // The values include 0, the line end, which splits the junk, and hex 1A, the DOS end-of-file
  // mark. STO 1 must still show up in the listing, so none of them may end the reading.
  for (int c = 0; c < 256; ++c)
    junk += static_cast<char>(c);
  Assembly a = Assemble(junk + "\n" + std::string(300, 'N') + "\nSTO\t1\nEND\n");
  EXPECT_EQ(a.run.status, 5);  // junk is unrecognized, the tab is a blank
  EXPECT_NE(a.listing.find("STO 1\r\n"), std::string::npos);
  // 81 characters of the long line are kept.
  EXPECT_NE(a.listing.find(": " + std::string(81, 'N') + "\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vexil::test
