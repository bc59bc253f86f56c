// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "convert/keystroke_compressor.h"
#include "convert/keystroke_decompressor.h"
#include "convert/keystroke_keys.h"
#include "tests/support/support.h"

namespace vexil {
namespace {

using test::Bytes;
using test::Hex;
using test::HexBytes;

// Checks the keystroke compressor and decompressor against hand-written byte streams, then against
// each other. A program file holds its steps in reverse, last step first, so Stream turns
// compressed output into program order and Reversed turns program-order hex into a file for List.
// Expected bytes can therefore be read from left to right as opcode and operand. Faults are
// compared through the ErrorRec that CompressError takes from the exception. The environment built
// here carries the two listing options that the tests vary, program counters and tab width.
ConversionEnv Env(bool showPc = false, int tabWidth = 2) {
  ConversionEnv env;
  env.options.showPc = showPc;
  env.options.tabWidth = tabWidth;
  return env;
}

std::span<const uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

Bytes Compress(std::string_view source, bool keepComments = false) {
  return CompressKeystrokes(AsBytes(source), "T.K80", Env(), keepComments);
}

// The stream in program order, as the tables of the key forms give it.
std::string Stream(std::string_view source, bool keepComments = false) {
  // Reversed with rbegin, because the file's last byte is the program's first step.
  Bytes b = Compress(source, keepComments);
  return Hex(Bytes(b.rbegin(), b.rend()));
}

std::string List(const Bytes& file, bool showPc = false, int tabWidth = 2) {
  return DecompressKeystrokes(file, "T.K80", Env(showPc, tabWidth));
}

Bytes Reversed(const std::string& hex) {
  Bytes b = HexBytes(hex);
  return Bytes(b.rbegin(), b.rend());
}

ErrorRec CompressError(std::string_view source) {
  try {
    Compress(source);
  } catch (const ConversionError& e) {
    return e.rec();
  }
  // Reached only when nothing was thrown. The empty record lets the caller go on, so its own
  // comparisons fail too and show which source was accepted.
  ADD_FAILURE() << "no error for: " << source;
  return {};
}

TEST(KeyTable, MnemonicsAreUniqueAndListedInTheirOwnCase) {
  std::set<std::string_view> names;
  size_t n = 0;
  EnumKeyMnemonics([&](std::string_view m, uint8_t) {
    // A failed insert means that two codes share a mnemonic, which would make compression
    // ambiguous.
    EXPECT_TRUE(names.insert(m).second) << m;
    ++n;
  });
  EXPECT_EQ(n, 158u);
  // A code without a key has an empty mnemonic; such bytes are listed as quoted text, as D3 is in
  // the decompressor tests.
  EXPECT_EQ(KeyTable()[0x2E].mnemonic, "");
  EXPECT_EQ(KeyTable()[0xD3].mnemonic, "");
  // The listed form has its own mixed case, while lookup below takes the upper-case spelling.
  EXPECT_EQ(KeyTable()[0xCE].listed, "2sC");
  EXPECT_EQ(KeyTable()[0xC5].listed, "f-M");
  EXPECT_EQ(KeyTable()[0xE2].listed, "STO");
  uint8_t code = 0;
  ASSERT_TRUE(KeyCode("X~T", code));
  EXPECT_EQ(code, 0x04);
}

TEST(KeystrokeCompressor, LabelBlockIsStoredAsReversedStepStream) {
  const char* src = "LBL AA\r\n  RCL 12 1.5 GTL AA";
  // RCL 12 is padded to four digits and stored as 00 12, two digits to a byte, whereas 1.5 outside
  // an operand is three separate keys, 81 0E 85.
  EXPECT_EQ(Stream(src), "FF 41 41 E0 00 12 81 0E 85 F5 41 41");
  Bytes file = Compress(src);
  EXPECT_EQ(Hex(file), "41 41 F5 85 0E 81 12 00 E0 41 41 FF");
  // The listing is normalised rather than a copy of the source: register 12 comes back as 012.
  EXPECT_EQ(List(file), "LBL AA\r\n  RCL 012 1.5 GTL AA");
  EXPECT_EQ(List(file, false, 4), "LBL AA\r\n    RCL 012 1.5 GTL AA");
}

TEST(KeystrokeCompressor, OperandForms) {
  struct Case {
    std::string source;
    std::string stream;
  };
  // Operand width depends on the opcode. FIX takes one byte, STO two bytes for a number but one
  // for a letter, and GTO four hex digits. Leading zeros do not count towards the length, so RCA
  // 00012 fits. Names and DFN texts are padded with blanks to three characters, as in AB giving 41
  // 42 20, and F1 to F10 style key names start at code 90, so F5 is 94. The last case shows that
  // "end" stops compression, dropping the rest of the source.
  const Case cases[] = {
      {"x~t X~T sto a", "04 04 E2 41"},
      {"STO 12 STO 1234 STO IND 5 RCL IND Q", "E2 00 12 E2 12 34 E2 F8 00 05 E0 F8 51"},
      {"FIX 3 SF 07 DEV 12 CHR 255", "DB 03 D5 07 D8 00 12 DA 02 55"},
      {"MRG = RCA 00012 RCA b", "EC 10 ED 00 12 ED 42"},
      {"GTO 1a2B SBR 5 SBA 123 STB FFFF RCB 0", "F9 1A 2B FA 00 05 FC 01 23 FD FF FF FE 00 00"},
      {"INV SBL 0100", "05 F6 01 00"},
      {"NAM AB PUT XYZ GTL IND C", "DD 41 42 20 DE 58 59 5A F5 F8 43"},
      {"DFN CLR DFN F1 CLR DFN F2:AB @LL LBL LL", "F7 02 F7 90 02 F7 91 41 42 20 4C 4C FF 4C 4C"},
      {"DFA F5:XYZ@1A2B", "FB 94 58 59 5A 1A 2B"},
      {"12+5= ( 1/x ) 3.14", "81 82 14 85 10 12 A0 11 83 0E 81 84"},
      {"`HI` ` ` ````", "48 49 20 60"},
      {"IND IND A", "F8 F8 41"},
      {"RTN HLT", "BC 09"},
      {"1 end 2\r\n3", "81"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Stream(c.source), c.stream) << c.source;
}

TEST(KeystrokeCompressor, LabelOperandsAreTakenAsTheyStand) {
  EXPECT_EQ(Stream("LBL A\r\nGTL A"), "FF 41 20 F5 41 20");
  // One blank separates the operand, and the next two characters are the label, blanks included.
  // "GTL  AB" therefore takes " A" and leaves B as a key of its own, 8B.
  EXPECT_EQ(Stream("LBL  A\r\nGTL  AB"), "FF 20 41 F5 20 41 8B");
}

TEST(KeystrokeCompressor, CommentsAreDroppedUnlessKept) {
  EXPECT_EQ(Stream("1 ;abc\r\n'note\r\nCOMPUTE this\r\n2"), "81 82");
  // The letters COM open a comment by themselves, so "comment x" keeps the text "ment x".
  EXPECT_EQ(Stream("1 ;abc\r\ncomment x", true), "81 D1 61 62 63 D1 D2 6D 65 6E 74 20 78 D2");
  // A comment code inside the text would end the comment early.
  EXPECT_EQ(Stream(";\xD1"
                   "a",
                   true),
            "D1 F1 61 D1");
}

TEST(KeystrokeCompressor, LabelChecks) {
  // A GTL straight after RUN may name a label that this program does not define.
  EXPECT_NO_THROW(Compress("RUN GTL ZZ"));
  // The second GTL ZZ has no RUN before it and is the one reported. The empty line counts towards
  // the row, and column 12 is the label's last character.
  ErrorRec e = CompressError("RUN GTL ZZ\r\n\r\nSTO A GTL ZZ");
  EXPECT_EQ(e.msg, "Vexil-80-compressor: 3: ZZ: undefined Label");
  EXPECT_EQ(e.row, 3u);
  EXPECT_EQ(e.col, 12u);
  EXPECT_EQ(CompressError("LBL AB\r\nLBL AB").msg, "Vexil-80-compressor: 2: AB: duplicate Label");
  EXPECT_EQ(CompressError("DFN F1:ABC@QQ").msg, "Vexil-80-compressor: 1: QQ: undefined Label");
  // Labels are case-sensitive, although mnemonics are not.
  EXPECT_EQ(CompressError("LBL Ab\r\nGTL AB").msg, "Vexil-80-compressor: 2: AB: undefined Label");
}

TEST(KeystrokeCompressor, FaultsCarryTheirTextRowAndColumn) {
  struct Case {
    std::string source;
    std::string msg;
    uint32_t col;
  };
  // The column is the 1-based position of the last character of the rejected token or field: "STO
  // 12345" gives 9. "(1/x)" fails because parentheses next to a key name need blanks around them,
  // as the operand forms above have them.
  const Case cases[] = {
      {"1 `abc", "Vexil-80-compressor: 1: lexical string not terminated", 6},
      {"`a\xE9` 1", "Vexil-80-compressor: 1: `a\xE9` invalid char in text", 4},
      {"SHW IND A", "Vexil-80-compressor: 1: IND not allowed", 7},
      {"12G4", "Vexil-80-compressor: 1: 12G4 invalid char in expression", 4},
      {"(1/x)", "Vexil-80-compressor: 1: (1/x) invalid char in expression", 5},
      {"HELLO", "Vexil-80-compressor: 1: HELLO invalid expression", 5},
      {"STO 1X", "Vexil-80-compressor: 1: 1X invalid char in numeric expression", 6},
      {"STO 12345", "Vexil-80-compressor: 1: 12345 field too long", 9},
      {"FIX 12", "Vexil-80-compressor: 1: 12 field too long", 6},
      {"GTO 12345", "Vexil-80-compressor: 1: 12345 field too long", 9},
      {"SBA 1234", "Vexil-80-compressor: 1: 1234 field too long", 8},
      {"DFN X1", "Vexil-80-compressor: 1: X1 invalid field value", 6},
      {"DFN F1X", "Vexil-80-compressor: 1: F1X invalid field value", 7},
      {"DFN FX", "Vexil-80-compressor: 1: FX invalid field value", 6},
      {"DFA F1", "Vexil-80-compressor: 1: F1 invalid field value", 6},
      {"LBL IND A", "Vexil-80-compressor: 1: LBL IND: indirect not allowed", 7},
      {"1 2\r\nSTO", "Vexil-80-compressor: 2: STO operand missing", 3},
  };
  for (const auto& c : cases) {
    ErrorRec e = CompressError(c.source);
    EXPECT_EQ(e.msg, c.msg) << c.source;
    EXPECT_EQ(e.col, c.col) << c.source;
    EXPECT_EQ(e.fn, "T.K80");
  }
}

TEST(KeystrokeCompressor, CounterModeNeedsACounterOnEveryLine) {
  struct Case {
    std::string source, stream;
  };
  // Four digits and a blank are taken as a counter when the non-empty lines all start that way.
  // Once a line lacks it, as in the third case, the digits are ordinary keys, so 0000 becomes four
  // times 80.
  const Case cases[] = {
      {"0000 1\r\n\r\n0001 STO A", "81 E2 41"},  // empty lines do not count
      {"4000 LBL AA\r\n4003   GTL AA", "FF 41 41 F5 41 41"},
      {"0000 1\r\nSTO A", "80 80 80 80 81 E2 41"},
      // A program whose only line starts with four digit keys keeps them.
      {"1234 STO A", "81 82 83 84 E2 41"},
      {"00001 STO A", "80 80 80 80 81 E2 41"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Stream(c.source), c.stream) << c.source;
}

TEST(KeystrokeDecompressor, AddressesCommentsQuotedTextAndIndirectionList) {
  // This literal is in file order, not program order: read backwards it is 80 F9 81 82.
  EXPECT_EQ(List(HexBytes("82 81 F9 80")), "0 GTO 8182");
  EXPECT_EQ(List(Reversed("81 D1 61 62 D1 82")), "1\r\n;ab\r\n2");
  EXPECT_EQ(List(Reversed("48 49 81")), "`HI` 1");
  // A backtick inside quoted text is doubled, so the single byte 60 is listed as four backticks.
  EXPECT_EQ(List(Reversed("60 D3 D4")), "```` `\xD3` `\xD4`");
  EXPECT_EQ(List(Reversed("F8 F8 41 81 82 83 84 E2 41")), "IND IND A 1234 STO A");
}

TEST(KeystrokeDecompressor, ProgramCountersAndImages) {
  // The LBL line shows the index of its own step; comments take no step.
  Bytes file = Reversed("81 D1 78 D1 FF 41 41 E2 41 BC");
  // The label takes steps 1 to 3, one for LBL and two for its name, so the next line starts at
  // 0004.
  EXPECT_EQ(List(file, true), "0000 1\r\n0001 ;x\r\n0001 LBL AA\r\n0004   STO A RTN");
  EXPECT_EQ(List(file), "1\r\n;x\r\nLBL AA\r\n  STO A RTN");

  // A file of exactly 8192 bytes is listed from 4000, while the 100-byte file below starts at
  // 0000. The first step is the last byte because of the reversed storage.
  Bytes image(8192, 0x00);
  image[8191] = 0xFF;  // LBL ZZ at the image's first step
  image[8190] = 'Z';
  image[8189] = 'Z';
  std::string listed = List(image, true);
  EXPECT_EQ(listed.substr(0, 19), "4000 LBL ZZ\r\n4003  ");
  EXPECT_EQ(List(Bytes(100, 0x00), true).substr(0, 5), "0000 ");
}

TEST(KeystrokeDecompressor, LongRunsBreakTheLine) {
  std::string src;
  for (int i = 0; i < 30; ++i)
    src += "SIN ";
  std::string listed = List(Compress(src));
  EXPECT_EQ(listed.find("\r\n"), 71u) << listed;  // 18 steps of four characters, less a blank
}

TEST(KeystrokeDecompressor, DamagedFilesFailCleanly) {
  struct Case {
    std::string stream;
    std::string msg;
  };
  // The second case shows that CLR, code 02, is accepted after DFN but not after DFA. The later
  // ones end before their operand is complete, which must be noticed before reading on.
  const Case cases[] = {
      {"F7 45", "Vexil-80-decompressor: Fx token expected!"},
      {"FB 02 41 41 41 00 00", "Vexil-80-decompressor: Fx token expected!"},
      {"E2", "Vexil-80-decompressor: program ends inside a step!"},
      {"F9 12", "Vexil-80-decompressor: program ends inside a step!"},
      {"F7 90 41 42", "Vexil-80-decompressor: program ends inside a step!"},
  };
  for (const auto& c : cases) {
    try {
      List(Reversed(c.stream));
      ADD_FAILURE() << c.stream;
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.rec().msg, c.msg) << c.stream;
    }
  }
}

TEST(KeystrokeRoundTrip, ListingsCompressBackToTheSameFile) {
  const std::string src =
      "'demo\r\n"
      "LBL AA\r\n"
      "  RCL 012 + 5 = x^2 STO A IF< B GTL BB\r\n"
      "  DFN F1:ABC@AA DFA F2:XYZ@0123 DFN F3 CLR\r\n"
      "  `TEXT` INV SBL 1234 SBA 1FF MRG = RCA IND 7 ;note\r\n"
      "LBL BB\r\n"
      "  FIX 3 SHW 2 SF 12 DEV 345 NAM PRG 2sC f-M nPr RTN\r\n"
      "  HLT";
  // Comments are dropped here, so the listings can be compared as files. With counters shown, the
  // comparison also relies on the compressor stripping them again.
  Bytes file = Compress(src);
  for (bool showPc : {false, true}) {
    std::string listed = List(file, showPc);
    EXPECT_EQ(Compress(listed), file) << listed;
  }
  // Listing with comments kept is stable.
  std::string once = List(Compress(src, true));
  EXPECT_EQ(List(Compress(once, true)), once);
  EXPECT_EQ(once.substr(0, 15), "'demo\r\nLBL AA\r\n");
  // A kept comment moves to an indented line of its own, and LBL starts a new unindented line
  // after it.
  EXPECT_NE(once.find(" RCA IND 007\r\n  ;note\r\nLBL BB"), std::string::npos) << once;
}

}  // namespace
}  // namespace vexil
