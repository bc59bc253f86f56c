// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "convert/pascal_compressor.h"
#include "convert/pascal_decompressor.h"
#include "convert/pascal_tokens.h"
#include "tests/support/support.h"

namespace vexil {
namespace {

using test::Bytes;
using test::Hex;
using test::HexBytes;

// Checks the Pascal compressor and decompressor on exact bytes, fault records and round trips.
// Compress turns source text into a program file and List turns it back, while ProgramWith builds
// files by hand for line records that the compressor would not produce. A file is a mark, a size,
// numbered line records, an end record and the identifier table, and several tests compute offsets
// from that layout. The first source line decides whether the text is numbered or gets automatic
// numbers. The options set here choose between hidden and shown line numbers and whether
// indentation is removed.
ConversionEnv Env(bool hideLnp = true, bool remIndent = false) {
  ConversionEnv env;
  env.options.hideLnp = hideLnp;
  env.options.remIndent = remIndent;
  return env;
}

std::span<const uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

Bytes Compress(std::string_view source, bool remIndent = false) {
  return CompressPascal(AsBytes(source), "T.P60", Env(true, remIndent));
}

std::string List(const Bytes& program, bool hideLnp = true) {
  return DecompressPascal(program, "T.P60", Env(hideLnp));
}

ErrorRec CompressError(std::string_view source) {
  try {
    Compress(source);
  } catch (const ConversionError& e) {
    return e.rec();
  }
  // Reached only when the source was accepted; the empty record then makes the caller's
  // comparisons fail as well.
  ADD_FAILURE() << "no error for: " << source;
  return {};
}

// A program file around the given line records (and the predefined identifiers only).
Bytes ProgramWith(const std::string& recordsHex, const std::string& idsHex = "") {
  Bytes records = HexBytes(recordsHex);
  // The size covers the line records and the three bytes of the end record, but neither the five
  // header bytes nor the identifier table.
  size_t s = records.size() + 3;
  Bytes p = {0x0F, 0x01, 0x03, static_cast<uint8_t>(s & 0xFF), static_cast<uint8_t>(s >> 8)};
  p.insert(p.end(), records.begin(), records.end());
  for (uint8_t b : HexBytes("FF 7F 00"))
    p.push_back(b);
  // The first byte is one more than the number of names, so three names give 04. Names are stored
  // with the highest code first, which makes INPUT 1, OUTPUT 2 and KEYBOARD 3, and bit 7 marks a
  // name's last character.
  Bytes ids = HexBytes(idsHex.empty()
                           ? "04 08 4B 45 59 42 4F 41 52 C4 06 4F 55 54 50 55 D4 05 49 4E 50 55 D4"
                           : idsHex);
  p.insert(p.end(), ids.begin(), ids.end());
  p.push_back(0x00);
  return p;
}

TEST(PascalTokens, TableHasNoClashes) {
  std::set<std::string_view> texts;
  std::set<uint16_t> codes;
  EnumPascalTokens([&](std::string_view t, uint16_t c) {
    EXPECT_TRUE(texts.insert(t).second) << t;
    EXPECT_TRUE(codes.insert(c).second) << c;
  });
  EXPECT_EQ(texts.size(), 111u);
  uint16_t code = 0;
  ASSERT_TRUE(PascalTokens().Code("FILLCHAR", code));
  // Two-byte tokens are written low byte first: 14FF stands in the file as FF 14.
  EXPECT_EQ(code, 0x14FF);
  EXPECT_EQ(PascalTokens().Text(0xFAE4), "{");
  // A code without a token yields an empty text; the decompressor test for bad files uses this
  // same code 8D.
  EXPECT_EQ(PascalTokens().Text(0x8D), "");
}

TEST(PascalCompressor, SingleNumberedLineGivesHeaderLineEndAndStandardIdentifiers) {
  Bytes p = Compress("100 PROGRAM X;");
  // The size 0B is 11: eight bytes for the line and three for the end record. In the line, 64 00
  // is the number 100, 06 the length counted from itself to the closing 00, 01 the indentation,
  // and 04 the first code free for X after the three predefined identifiers.
  EXPECT_EQ(Hex(p),
            "0F 01 03 0B 00 64 00 06 01 A1 04 AC 00 FF 7F 00 05 01 D8 08 4B 45 59 42 4F 41 52 C4 "
            "06 4F 55 54 50 55 D4 05 49 4E 50 55 D4 00");
  EXPECT_EQ(List(p, false), "  100 PROGRAM x;");
  EXPECT_EQ(List(p, true), "PROGRAM x;");
}

TEST(PascalCompressor, EmptySourceIsAValidEmptyProgram) {
  for (std::string_view src : {"", "\r\n\r\n"}) {
    Bytes p = Compress(src);
    if (src.empty()) {
      EXPECT_EQ(Hex(p), Hex(ProgramWith("")));
      EXPECT_EQ(List(p), "");
    } else {
      // Blank lines without numbers are automatic-mode lines of their own.
      EXPECT_EQ(List(p, false), "  100 \r\n  110 ");
    }
  }
}

TEST(PascalCompressor, AutomaticModeNumbersAndKeepsIndentation) {
  std::string src = "PROGRAM X;\r\n  BEGIN\r\n\r\n    X := 1\r\nEND.\r\n";
  Bytes p = Compress(src);
  EXPECT_EQ(List(p, false),
            "  100 PROGRAM x;\r\n  110   BEGIN\r\n  120 \r\n  130     x:=1\r\n  140 END.");
  // Hidden line numbers restore the typed layout, and compress back to the same file.
  std::string listed = List(p);
  EXPECT_EQ(listed, "PROGRAM x;\r\n  BEGIN\r\n\r\n    x:=1\r\nEND.");
  // This works because the listing has no numbers, so automatic numbering starts at 100 again.
  EXPECT_EQ(Compress(listed), p);

  Bytes flat = Compress(src, true);
  EXPECT_EQ(List(flat), "PROGRAM x;\r\nBEGIN\r\n\r\nx:=1\r\nEND.");
}

TEST(PascalCompressor, NumberedModeIndentationAndSkippedLines) {
  // Blanks after the number are the indentation; empty lines and lines out of order are dropped.
  Bytes p = Compress("100 BEGIN\r\n\r\n110BEGIN\r\n105 X;\r\n120   END.");
  EXPECT_EQ(Hex(p).substr(15, 3 * 16), "64 00 04 01 81 00 6E 00 04 00 81 00 78 00 04 03 ");
  EXPECT_EQ(List(p, false), "  100 BEGIN\r\n  110BEGIN\r\n  120   END.");
  // A hidden-number listing compresses with fresh numbers and the same indentation bytes.
  Bytes q = Compress("50 BEGIN\r\n60   END.");
  // With numbers hidden, one blank of the indentation is taken as the separator, so 03 is listed
  // as two blanks and compresses back to 03.
  Bytes renumbered = Compress(List(q));
  EXPECT_EQ(List(renumbered, false), "  100 BEGIN\r\n  110   END.");
}

TEST(PascalCompressor, IntegerBeforeColonOutsideParenthesesIsALabel) {
  // An integer is first a constant, F1, and becomes a label, F0, when a colon follows outside
  // parentheses. The string starts with the character F1 and has two more bytes before a colon, so
  // it looks just like such an integer to a scan that does not step over strings.
  Bytes p = Compress(
      "10 CASE I OF 1: WRITE(I:5); '\xF1"
      "ab': X END;");
  std::string h = Hex(p);
  EXPECT_NE(h.find("F0 01 00 AA"), std::string::npos) << h;        // CASE label
  EXPECT_NE(h.find("F1 05 00 B1"), std::string::npos) << h;        // field width stays F1
  EXPECT_NE(h.find("F9 03 F1 61 62 AA"), std::string::npos) << h;  // the string is untouched
  EXPECT_EQ(List(p, false),
            "   10 CASE i OF 1: WRITE(i:5); '\xF1"
            "ab': x END;");
}

TEST(PascalCompressor, IdentifiersAreSignificantToEightCharacters) {
  // COUNTER12 cut to eight characters is COUNTER1, which already exists. KEYBOARDX collides in the
  // same way with the predefined KEYBOARD.
  EXPECT_EQ(CompressError("10 COUNTER1 := 1;\r\n20 COUNTER12 := 2;").msg,
            "Vexil-PASCAL-compressor: 20: duplicate identifier COUNTER12 due to truncation");
  EXPECT_EQ(CompressError("10 KEYBOARDX := 1;").msg,
            "Vexil-PASCAL-compressor: 10: duplicate identifier KEYBOARDX due to truncation");
  Bytes p = Compress("10 counter1 := COUNTER1;");
  EXPECT_EQ(List(p, false), "   10 counter1:=counter1;");
}

TEST(PascalCompressor, HeadingIsNotCheckedUntilItsBegin) {
  Bytes p = Compress("10 PROCEDURE P(A: INTEGER; B: REAL);\r\n20 BEGIN\r\n30 END;");
  EXPECT_EQ(List(p, false), "   10 PROCEDURE p(a: INTEGER; b: REAL);\r\n   20 BEGIN\r\n   30 END;");
  // The semicolon inside the open parenthesis is legal in a heading, so the imbalance is reported
  // at BEGIN, on the second row, and not where the parenthesis was opened.
  ErrorRec e = CompressError("10 PROCEDURE P(A: INTEGER;\r\n20 BEGIN");
  EXPECT_EQ(e.msg, "Vexil-PASCAL-compressor: 20: parenthesis error");
  EXPECT_EQ(e.row, 2u);
  EXPECT_EQ(e.col, 8u);
}

TEST(PascalCompressor, FaultsCarryTheirTextRowAndColumn) {
  struct Case {
    std::string source;
    std::string msg;
    uint32_t row, col;
  };
  // Messages name the program's line number when there is one and the source row otherwise, while
  // row and col refer to the source text. Without a decimal point a constant must be a whole
  // number up to 32767, so 1E5 and 5E-1 fail. Line number 32767 is refused because the end record
  // carries it, as FF 7F.
  const Case cases[] = {
      {"10 X := 1;\r\n20 " + std::string(78, 'A'), "Vexil-PASCAL-compressor: 20: line too long!", 2,
       81},
      {std::string(76, 'A'), "Vexil-PASCAL-compressor: 1: line too long!", 1, 76},
      {"10 X;\r\nY;", "Vexil-PASCAL-compressor: 2: no line number present!", 2, 0},
      {"10 X := (1;", "Vexil-PASCAL-compressor: 10: parenthesis error", 1, 11},
      {"10 X := A[1;", "Vexil-PASCAL-compressor: 10: brackets error", 1, 12},
      {"10 X := 'abc", "Vexil-PASCAL-compressor: 10: lexical string not terminated", 1, 12},
      {"10 X := 1 ? 2", "Vexil-PASCAL-compressor: 10: ?: illegal token!", 1, 11},
      {"10 X := 1 { open", "Vexil-PASCAL-compressor: 10: {: comment not closed!", 1, 16},
      {"10 (* open *", "Vexil-PASCAL-compressor: 10: (*: comment not closed!", 1, 12},
      {"10 X := 1.0E128;", "Vexil-PASCAL-compressor: 10: 1.0E128 real constant exceeds range", 1,
       15},
      {"10 X := 32768;", "Vexil-PASCAL-compressor: 10: 32768 range check error", 1, 13},
      {"10 X := 1E5;", "Vexil-PASCAL-compressor: 10: 1E5 range check error", 1, 11},
      {"10 X := 5E-1;", "Vexil-PASCAL-compressor: 10: 5E-1 range check error", 1, 12},
      {"32767 X;", "Vexil-PASCAL-compressor: 32767: 32767 range check error", 1, 5},
      {"  X := (1;", "Vexil-PASCAL-compressor: 1: parenthesis error", 1, 10},
  };
  for (const auto& c : cases) {
    ErrorRec e = CompressError(c.source);
    EXPECT_EQ(e.msg, c.msg) << c.source;
    EXPECT_EQ(e.row, c.row) << c.source;
    EXPECT_EQ(e.col, c.col) << c.source;
    EXPECT_EQ(e.fn, "T.P60");
  }
}

TEST(PascalCompressor, NumbersIntegersRealsAndRanges) {
  Bytes p = Compress("10 X := 1.0E5 + 1E2 + 32767 + 0.5;\r\n20 A[1..5] := 1.5");
  std::string h = Hex(p);
  // The exponent byte counts powers of 100 from 40, and the digits follow two to a byte: 42 10 is
  // 10 times 100 squared, 100000.
  EXPECT_NE(h.find("F2 42 10"), std::string::npos) << h;  // 1.0E5 as a real
  EXPECT_NE(h.find("F1 64 00"), std::string::npos) << h;  // 1E2 keeps its whole value
  // The two dots after 1 must be read as a range, not as the decimal point of a real.
  EXPECT_NE(h.find("F1 01 00 E6 F1 05 00"), std::string::npos) << h;
  EXPECT_EQ(List(p, false), "   10 x:=100000.0+100+32767+0.5;\r\n   20 a[1..5]:=1.5");
}

TEST(PascalCompressor, IdentifierAndSizeLimits) {
  std::string src;
  for (int i = 0; i < 123; ++i)
    src += std::to_string(10 + i) + " V" + std::to_string(i) + ";\n";
  Bytes p = Compress(src);
  // The count follows the five header bytes and the sized part. Its value is 123 names, three
  // predefined ones and one more.
  EXPECT_EQ(p[(p[3] | p[4] << 8) + 5], 127);  // the identifier count
  src += "200 EXTRA;";
  EXPECT_EQ(CompressError(src).msg,
            "Vexil-PASCAL-compressor: 200: maximum number of identifiers exceeded!");

  std::string big;
  // A line takes 40 bytes here: 35 for its items, two for the number and one each for length,
  // indentation and the closing 00. Two hundred of them make 8000, above the limit.
  for (int i = 0; i < 200; ++i)
    big += "X := '" + std::string(30, 'a') + "';\n";
  EXPECT_EQ(CompressError(big).msg, "Vexil-PASCAL-compressor: program size exceeds 7.7kB!");
}

TEST(PascalDecompressor, IndentationWithAndWithoutLineNumbers) {
  Bytes p = ProgramWith("0A 00 04 01 02 00  14 00 04 03 02 00  1E 00 04 00 02 00");
  EXPECT_EQ(List(p, true), "OUTPUT\r\n  OUTPUT\r\nOUTPUT");
  EXPECT_EQ(List(p, false), "   10 OUTPUT\r\n   20   OUTPUT\r\n   30OUTPUT");
}

TEST(PascalDecompressor, ItemsAndSpacing) {
  struct Case {
    std::string items;
    std::string listed;
  };
  // Reals use the exponent bias 40 in powers of 100, so 3F 50 is 50 / 100 = 0.5 and 45 01 is
  // 1.E+10. Text after FA or F9 is characters, not tokens: E1 inside the comment is a letter,
  // although outside it is the assignment sign. Quotes inside strings are doubled again for the
  // listing.
  const Case cases[] = {
      {"04 E1 F2 40 01", "count:=1.0"},
      {"04 E1 F2 3F 50", "count:=0.5"},
      {"04 E1 F2 45 01", "count:=1.E+10"},
      {"04 E1 F2 00 00", "count:=0.0"},
      {"04 AC F1 07 00 AC 04", "count;7; count"},
      {"F0 07 00 AA 04", "7: count"},
      {"02", "OUTPUT"},
      {"E4 FA 06 20 68 65 6C 6C 6F E5", "{ hello}"},
      {"E2 FA 03 61 E1 62 E3",
       "(*a\xE4"
       "b*)"},
      {"F9 04 49 54 27 53", "'IT''S'"},
      {"82 C1 04 A9 81", "IF NOT count THEN BEGIN"},
      {"82 04 BE C2 04 B1 A9", "IF count AND (count) THEN"},
      {"82 04 B6 F1 01 00 A9 04 E1 04 AF F1 01 00 B0 A8", "IF count<1 THEN count:=count[1] DO"},
      {"FF 14 C2 04 AB F1 05 00 B1", "FILLCHAR(count,5)"},
  };
  for (const auto& c : cases) {
    Bytes p = ProgramWith("0A 00 00 01 " + c.items + " 00",
                          "05 05 43 4F 55 4E D4 08 4B 45 59 42 4F 41 52 C4 06 4F 55 54 50 55 D4 "
                          "05 49 4E 50 55 D4");
    // The placeholder length is replaced by the items plus length byte, indentation and closing
    // 00. The size below adds two bytes for the line number and three for the end record; one byte
    // is enough for these short cases.
    p[7] = static_cast<uint8_t>(HexBytes(c.items).size() + 3);
    p[3] = static_cast<uint8_t>(p[7] + 2 + 3);
    EXPECT_EQ(List(p), c.listed) << c.items;
  }
}

TEST(PascalDecompressor, FailsCleanlyOnBadFiles) {
  // An unknown code: the message names the listing's line.
  Bytes bad = ProgramWith("0A 00 04 01 02 00 14 00 04 01 8D 00");
  try {
    List(bad);
    FAIL();
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.rec().msg, "Vexil-PASCAL-decompressor: 2: illegal token!");
    EXPECT_EQ(e.rec().row, 2u);
  }
  // A wrong mark fails without a message (no box).
  try {
    List(HexBytes("80 03 03 00 FF 7F 00"));
    FAIL();
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.rec().msg, "");
  }
  // Every truncation of a good file fails with a message instead of reading past the end.
  Bytes good = Compress("10 X := 'abc' + 1.5; { note }\r\n20 FILLCHAR(X, 3)");
  // The longest cut still lacks two bytes, so a file that misses just its closing 00 is not among
  // them.
  for (size_t n = 2; n < good.size() - 1; ++n) {
    Bytes cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
    try {
      List(cut);
      ADD_FAILURE() << "listed a file cut to " << n << " bytes";
    } catch (const ConversionError& e) {
      EXPECT_FALSE(e.rec().msg.empty()) << n;
    }
  }
}

TEST(PascalRoundTrip, ListingCompressesBackToTheSameFile) {
  // Holds text where a round trip could go wrong: a label at the start of an unnumbered line, CASE
  // labels beside a field width, both comment forms and letters outside ASCII.
  const std::string src =
      "PROGRAM Demo(INPUT, OUTPUT);\r\n"
      "LABEL 99;\r\n"
      "CONST Limit = 10; Pi2 = 6.2832;\r\n"
      "VAR i, total: INTEGER; name: STRING[20]; ok: BOOLEAN;\r\n"
      "  values: ARRAY[1..10] OF REAL;\r\n"
      "FUNCTION Square(x: REAL): REAL;\r\n"
      "BEGIN\r\n"
      "  Square := x * x  { the square }\r\n"
      "END;\r\n"
      "BEGIN\r\n"
      "  total := 0; name := 'Gr\xFC\xDF"
      "e';\r\n"
      "  FOR i := 1 TO Limit DO\r\n"
      "    IF (i MOD 2 = 0) AND NOT (i > 8) THEN total := total + i\r\n"
      "    ELSE values[i] := Square(i) / 2.5E-3;\r\n"
      "  CASE total OF\r\n"
      "    20: WRITELN(OUTPUT, 'twenty':10);\r\n"
      "    30: GOTO 99\r\n"
      "  END;\r\n"
      "  REPEAT READLN(KEYBOARD, name) UNTIL LENGTH(name) >= 1;\r\n"
      "99: WRITELN(total, ' ', Pi2 * 1.0E10, (* done *) ok)\r\n"
      "END.";
  for (bool hide : {true, false}) {
    Bytes p = Compress(src);
    std::string listed = List(p, hide);
    // Files are compared instead of texts, because the listing changes the case and spacing of the
    // source.
    EXPECT_EQ(Compress(listed), p) << listed;
    EXPECT_EQ(List(Compress(listed), hide), listed);
  }
}

}  // namespace
}  // namespace vexil
