// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/basic_compressor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "convert/basic_decompressor.h"
#include "tests/convert/basic_fixture.h"

namespace vexil {
namespace {

using test::Bytes;
using test::Hex;
using test::HexBytes;

// The name matters beyond error records: its extension takes part in choosing the keyword
// vocabulary.
Bytes Compress(const std::string& source, const ConversionEnv& env = {},
               const std::string& name = "/x/PROG.B60") {
  return CompressBasic(source, name, env);
}

// The items of the program's first line: between its length byte and its terminator.
std::string FirstItems(const Bytes& program) {
  // Bytes 0 to 3 are the file header and 4 and 5 the line number, so the length is byte 6. It
  // counts itself and the terminator: in 04 8A 20 00 the items are bytes 7 and 8.
  size_t length = program.at(6);
  return Hex(Bytes(program.begin() + 7, program.begin() + 6 + static_cast<long>(length) - 1));
}

// A source that compresses without a fault is recorded as a test failure, and the empty record
// returned then fails the caller's comparisons too.
ErrorRec Fault(const std::string& source, const ConversionEnv& env = {}) {
  try {
    Compress(source, env);
  } catch (const ConversionError& e) {
    return e.rec();
  }
  ADD_FAILURE() << "compressed without a fault: " << source;
  return {};
}

TEST(BasicCompressor, WholeFileHasHeaderLinesEndLineAndIdentifierTable) {
  // After 80 03 comes the size of all line records with the end line, low byte first: 6 + 5 =
  // 0x0B. The end line has number 0x7FFF and holds END. The count byte 0x21 is 32 plus one name,
  // and C1 is the letter A with its high bit set.
  const Bytes expected = HexBytes("80 03 0B 00 0A 00 04 8A 20 00 FF 7F 03 86 00 21 01 C1 00");
  EXPECT_EQ(Hex(Compress("10 print a")), Hex(expected));
  EXPECT_EQ(Hex(Compress("  10   PRINT   A  \r\n")), Hex(expected));
  // No identifiers: the count byte 0x20 and the closing 0x00; no lines: only the end line.
  EXPECT_EQ(Hex(Compress("")), "80 03 05 00 FF 7F 03 86 00 20 00");
  EXPECT_EQ(Hex(Compress("10 END")), "80 03 0A 00 0A 00 03 86 00 FF 7F 03 86 00 20 00");
}

TEST(BasicCompressor, ItemsOfALine) {
  struct Case {
    const char* source;
    // The low digit of C2 or C3 counts the bytes that follow in a constant: a power of 100 offset
    // by 0x40, then decimal digits in pairs. 12.5E3 is 1.25 * 100^2, hence C3 42 01 25. C9 and CA
    // start quoted and unquoted text with a length byte, and CB a line number, low byte first.
    const char* items;
  };
  // ELSE, REM and ! get a 00 in front when they follow other items, even where no colon was typed,
  // so A=1:REM X has two. Whether a number is a line reference depends on what precedes it: 100
  // becomes CB after THEN or GOTO and across the commas of a GOTO list, but a plain constant in
  // THEN B=100.
  const Case cases[] = {
      {"30 PRINT \"A\"\"B\"", "8A C9 03 41 22 42"},
      {"40 REM  hello  ", "82 CA 06 20 68 65 6C 6C 6F"},
      {"40 REM", "82 CA 00"},
      {"50 A=1 ! note", "20 B6 C2 40 01 00 A0 CA 05 20 6E 6F 74 65"},
      {"50 !x", "A0 CA 01 78"},
      {"60 DATA 1, \"X\",abc", "A2 CA 01 31 AD C9 01 58 AD CA 03 61 62 63"},
      {"60 DATA a b :c,,\"\"", "A2 CA 06 61 20 62 20 3A 63 AD AD C9 00"},
      {"70 FORI=1TO10", "20 B6 C2 40 01 21"},
      {"80 A$B=1", "20 B6 C2 40 01"},
      {"90 IF A THEN 100 ELSE 200", "9D 20 AA CB 64 00 00 9E CB C8 00"},
      {"100 A=1:REM X", "20 B6 C2 40 01 00 00 82 CA 01 58"},
      {"10 IF A THEN B=100", "9D 20 AA 21 B6 C2 41 01"},
      {"10 ON X GOTO 100,200,300", "91 20 92 CB 64 00 AD CB C8 00 AD CB 2C 01"},
      {"10 GOSUB 100:X=5", "93 CB 64 00 00 20 B6 C2 40 05"},
      {"10 RESTORE 100.7", "8E CB 64 00"},
      {"10 DEL 5", "80 41 C2 40 05"},
      {"10 IMAGE \"#\"\"#\" ", "84 C9 03 23 22 23"},
      {"10 IMAGE   ##.# \xD6", "84 CA 06 23 23 2E 23 20 EF"},
      {"10 CALL cls(1)", "95 CA 03 43 4C 53 C0 C2 40 01 AF"},
      {"10 SUB x_1@", "98 CA 04 58 5F 31 40"},
      {"10 PRINT \"\xD6\xE4\xDF\"", "8A C9 03 EF E1 E2"},
      {"10 REM \xFC", "82 CA 01 F5"},
      {"10 DATA \xFC", "A2 CA 01 F5"},  // unquoted text is mapped too
      {"10 IF A<>B AND C<=D OR E>=F", "9D 20 B3 21 B1 22 B4 23 B0 24 B5 25"},
      {"10 A=.05+1E10-12.5E3", "20 B6 C2 3F 05 BA C2 45 01 BB C3 42 01 25"},
      {"10 A=1ELSE", "20 B6 C2 40 01 00 9E"},
      {"10 PRINT #1,USING 100", "8A F0 C2 40 01 AD F3 CB 64 00"},
      {"10 RUN 20", "80 40 CB 14 00"},
      {"10 ON ERROR 20", "91 80 49 CB 14 00"},
      {"10 A=1:B", "20 B6 C2 40 01 00 21"},
  };
  ConversionEnv env;
  // The cases jump to lines such as 100 that their one-line programs do not contain.
  env.options.checkLineNumbers = false;
  for (const auto& c : cases)
    EXPECT_EQ(FirstItems(Compress(c.source, env)), c.items) << c.source;
}

TEST(BasicCompressor, IdentifierTableAndLinesLeftOut) {
  // A line is kept only if its number is above the last one kept, so the second 10, the 5 and the
  // 0 drop out. Their names C, D and E must not take up codes either, which is why the count byte
  // is 0x22.
  Bytes p = Compress("10 A=B\n10 C=1\n5 D=2\n0 E\n\n   \n20 B=A");
  // Only lines 10 and 20 are written; A is code 32, B code 33; table from the last code down.
  EXPECT_EQ(Hex(p),
            "80 03 13 00 0A 00 05 20 B6 21 00 14 00 05 21 B6 20 00 FF 7F 03 86 00 22 01 C2 01 "
            "C1 00");
}

TEST(BasicCompressor, VocabularyByExtensionAndModel) {
  ConversionEnv rz;
  rz.options.model = Model::RZ20;
  EXPECT_EQ(FirstItems(Compress("10 BEEP", rz, "P.B20")), "FB");
  EXPECT_EQ(FirstItems(Compress("10 REC", {}, "P.B60")), "FB");
  EXPECT_EQ(FirstItems(Compress("10 REC", rz, "P.S20")), "EC");
  // With an extension that names no model, the model option decides: REC is EC here and FB with
  // the default options below.
  EXPECT_EQ(FirstItems(Compress("10 REC", rz, "P.TXT")), "EC");
  EXPECT_EQ(FirstItems(Compress("10 REC", {}, "P.TXT")), "FB");
  // BEEP is no keyword of the QX-60: an identifier.
  EXPECT_EQ(FirstItems(Compress("10 BEEP", {}, "P.B60")), "20");
}

TEST(BasicCompressor, FaultsWithRowAndColumn) {
  struct Case {
    std::string source;
    const char* msg;
    uint32_t row;
    uint32_t col;
  };
  std::string longLine = "10 A=1" + std::string(70, ' ') + "+1234";  // 81 characters
  std::string manyIds;
  for (int i = 0; i < 96; ++i)
    manyIds += std::to_string(i + 1) + " V" + std::to_string(i) + "=1\n";
  // The column is usually that of the last character read: 1E128 ends in column 10 of its line.
  // Leading blanks count for the column but not for the 80-character limit, hence 83 for a line of
  // 81. 10E127 shows that the value is checked and not the written exponent, and 32767 is refused
  // because the end line uses it.
  const Case cases[] = {
      {"10 A=(1", "Vexil-BASIC-compressor: 10: parenthesis error", 1, 7},
      {"10 A=(1\n\n20 B=1", "Vexil-BASIC-compressor: 10: parenthesis error", 1, 7},
      {"10 A=1)\n20 B=1", "Vexil-BASIC-compressor: 10: parenthesis error", 1, 7},
      {"10 A=1\n20 B=(2", "Vexil-BASIC-compressor: 20: parenthesis error", 2, 7},
      {"  " + longLine, "Vexil-BASIC-compressor: 10: line too long!", 1, 83},
      {"10 A=1\n\nPRINT", "Vexil-BASIC-compressor: 3: no line number present!", 3, 0},
      {"10 ABCDEFGHIJKLMNOP=1", "Vexil-BASIC-compressor: 10: ABCDEFGHIJKLMNOP too long!", 1, 19},
      {"10 PRINT USING  #1", "Vexil-BASIC-compressor: 10: USING Syntax ErrorMsg!", 1, 16},
      {"10 SUB .0X", "Vexil-BASIC-compressor: 10: SUB Syntax ErrorMsg!", 1, 7},
      {"10 CALL", "Vexil-BASIC-compressor: 10: CALL Syntax ErrorMsg!", 1, 7},
      {manyIds, "Vexil-BASIC-compressor: 96: maximum number of identifiers exceeded!", 96, 6},
      {"10 PRINT \"abc", "Vexil-BASIC-compressor: 10: lexical string not terminated", 1, 13},
      {"10 A=1E128", "Vexil-BASIC-compressor: 10: 1E128 real constant exceeds range", 1, 10},
      {"10 A=1E-129+1", "Vexil-BASIC-compressor: 10: 1E-129 real constant exceeds range", 1, 11},
      {"10 A=10E127", "Vexil-BASIC-compressor: 10: 10E127 real constant exceeds range", 1, 11},
      {"10 A=%", "Vexil-BASIC-compressor: 10: % illegal token!", 1, 6},
      {"10 A=\xE4", "Vexil-BASIC-compressor: 10: \xE4 illegal token!", 1, 6},
      {"10 GOTO 20\n20 GOTO 100 ", "Vexil-BASIC-compressor: 20: linenumber 100 not found!", 2, 11},
      {"32767 END", "Vexil-BASIC-compressor: line number exceeds 32766!", 1, 5},
  };
  for (const auto& c : cases) {
    ErrorRec e = Fault(c.source);
    EXPECT_EQ(e.msg, c.msg) << c.source;
    EXPECT_EQ(e.row, c.row) << c.source;
    EXPECT_EQ(e.col, c.col) << c.source;
    EXPECT_EQ(e.fn, "/x/PROG.B60");
  }
}

TEST(BasicCompressor, LimitsThatHold) {
  std::string ids;
  for (int i = 0; i < 95; ++i)
    ids += std::to_string(i + 1) + " V" + std::to_string(i) + "=1\n";
  Bytes p = Compress(ids);
  const Bytes endLine = HexBytes("FF 7F 03 86 00");
  auto at = std::search(p.begin(), p.end(), endLine.begin(), endLine.end());
  ASSERT_NE(at, p.end());
  EXPECT_EQ(at[5], 127);                                  // the count byte: codes 32..126 in use
  // B4 is the digit 4 with its high bit set, which marks the last byte of a name.
  EXPECT_EQ(Hex(Bytes(at + 6, at + 10)), "03 56 39 B4");  // V94, the last created, comes first

  EXPECT_NO_THROW(Compress("10 A=1" + std::string(69, ' ') + "+1234"));  // 80 characters
  ConversionEnv renumbering;
  renumbering.checkLineLength = false;
  EXPECT_NO_THROW(Compress("10 A=1" + std::string(70, ' ') + "+1234", renumbering));

  ConversionEnv unchecked;
  unchecked.options.checkLineNumbers = false;
  EXPECT_NO_THROW(Compress("10 GOTO 100", unchecked));
}

TEST(BasicCompressor, ProgramSizeLimit) {
  // Each line record: 2 + length 80ish bytes; fill past 40960 bytes.
  std::string source;
  std::string text(70, 'X');
  for (int n = 1; n <= 560; ++n)
    source += std::to_string(n) + " REM " + text + "\n";
  ErrorRec e = Fault(source);
  EXPECT_EQ(e.msg, "Vexil-BASIC-compressor: 560: program size exceeds 40kB!");
  EXPECT_EQ(e.row, 560u);
  // Halving the text may cut through a line, so the rest is trimmed back to the last line break.
  source.resize(source.size() / 2);
  EXPECT_NO_THROW(Compress(source.substr(0, source.rfind('\n'))));
}

TEST(BasicCompressor, LineRecordThatCannotBeStoredFails) {
  // Without the 80-character check a line could outgrow its length byte.
  ConversionEnv renumbering;
  renumbering.checkLineLength = false;
  std::string source = "10 A=1";
  // Each +1 takes four bytes, BA C2 40 01, so a hundred of them need 400, more than a length byte
  // can hold.
  for (int i = 0; i < 100; ++i)
    source += "+1";
  ErrorRec e = Fault(source, renumbering);
  EXPECT_EQ(e.msg, "Vexil-BASIC-compressor: 10: line too long!");
}

TEST(BasicCompressor, TokenExtensions) {
  test::TempDir dir;
  test::WriteText(dir / "Vexil2.CRN", "FOO:A5\nBAR:A600\nPRINT:8A00\nzap:A700\nQUX:9F00\n");
  ConversionEnv env;
  env.tokenFile = (dir / "Vexil2.CRN").string();
  std::vector<std::string> infos;
  env.info = [&](const std::string& s) { infos.push_back(s); };
  // FOO:A5 yields two bytes and BAR:A600 one, because the file gives the code low byte first and a
  // zero high byte is not written. Source words are matched in upper case, so the entry zap does
  // not apply and the word becomes identifier 20.
  EXPECT_EQ(FirstItems(Compress("10 FOO BAR PRINT zap QUX", env)), "00 A5 A6 8A 20 9F 00");
  EXPECT_EQ(infos, std::vector<std::string>{"Duplicate key PRINT in tokenlist"});
}

TEST(BasicCompressor, UnicodeSourcesWithByteOrderMark) {
  using namespace std::string_literals;
  struct Case {
    std::string text, ansi;
  } cases[] = {
      {"\xEF\xBB\xBF\xC3\x96\xE2\x82\xAC\xE4\xB8\x80x\xC3", "\xD6\x80?x?"},
      // UTF-16 LE: Ö, €, a character the code page lacks, a surrogate pair, a lone surrogate,
      // CR LF, and an odd byte at the end.
      {"\xFF\xFE\xD6\x00\xAC\x20\x00\x4E\x3D\xD8\x00\xDEx\x00\x00\xDC\r\x00\n\x00\x41"s,
       "\xD6\x80??x?\r\n?"},
      {"\xFE\xFF\x00\xD6\x20\xAC\xD8\x3D\xDE\x00\x00x"s, "\xD6\x80?x"},
      {"\xD6 no mark", "\xD6 no mark"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SourceTextToAnsi(c.text), c.ansi) << c.ansi;

  std::string utf16;
  // A zero high byte after each character gives UTF-16 LE, which also holds for \xD6, since its
  // code point is 0xD6.
  for (char ch : "10 PRINT \"\xD6\"\r\n20 END"s)
    utf16 += {ch, '\0'};
  // The literal is split because the digits of the line number would otherwise be read as part of
  // the escape \xBF.
  EXPECT_EQ(FirstItems(Compress("\xEF\xBB\xBF"
                                "10 PRINT \"\xC3\x96\"")),
            "8A C9 01 EF");
  EXPECT_EQ(Compress("\xFF\xFE"s + utf16), Compress("10 PRINT \"\xD6\"\r\n20 END"));
}

TEST(BasicRoundTrip, ListingCompressesToTheSameBytes) {
  const std::string source =
      "10 REM  round trip\n"
      "20 DIM A(10),B$(5)\n"
      "30 FOR I=1 TO 10 STEP -1:A(I)=I*2.5E-3:NEXT I\n"
      "40 IF A>B THEN 200 ELSE 300\n"
      "50 PRINT #1,USING 60;\"A\"\"B\",A\n"
      "60 IMAGE ##.## \"x\"\n"
      "70 DATA 1, \"X,Y\",abc, a\"b,\xFC\xE1\n"
      "80 ON X GOTO 100,200,300\n"
      "90 IF (A<1) AND (B>=2) OR NOT C THEN 100\n"
      "100 CALL DRAW(1,2):SUB X ! d\xF6ne\n"
      "110 A=1E10+.05-98765432109876+1234567+1000000:B$=SEG$(\"\xD6\xE4\",1,1)\n"
      "120 IF A< >B THEN GOSUB 300:RETURN\n"
      "200 DEL 10:DELETE 20:RUN 300\n"
      "300 END";
  Bytes p1 = Compress(source);
  std::string l1 = DecompressBasic(p1, "PROG.B60", true, {});
  Bytes p2 = Compress(l1);
  // The listing itself differs from the source, with padded line numbers and CR LF, so bytes are
  // compared with bytes. Only the second listing must equal the first.
  EXPECT_EQ(Hex(p2), Hex(p1)) << l1;
  std::string l2 = DecompressBasic(p2, "PROG.B60", true, {});
  EXPECT_EQ(l2, l1);
  EXPECT_EQ(l1.substr(0, 25), "   10 REM  round trip\r\n  ");
  EXPECT_EQ(l1.back(), 'D');
}

}  // namespace
}  // namespace vexil
