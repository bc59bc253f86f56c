// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/format.h"

#include <gtest/gtest.h>

#include "common/vexil/error.h"
#include "tests/support/support.h"

namespace vexil {
namespace {

using test::Hex;
using test::HexBytes;

// Returns the complete item, including the leading byte whose low nibble counts the bytes after
// it.
std::string Encoded(std::string_view text) {
  auto c = EncodeRealConstant(text);
  return Hex(test::Bytes(c.span().begin(), c.span().end()));
}

std::string Listed(const std::string& hex) {
  auto bytes = HexBytes(hex);
  // The low nibble of the first byte must equal the number of bytes that follow, as in C3 41 01
  // 23. EXPECT is used because ASSERT cannot appear in a function that returns a value.
  EXPECT_EQ(bytes[0] & 0x0F, bytes.size() - 1) << hex;
  // The formatter takes the exponent and digits only, so the leading byte is skipped.
  return FormatRealConstant(std::span<const uint8_t>(bytes).subspan(1));
}

TEST(RealConstant, DecimalNumbersEncodeAsExponentAndBcdDigitsAndListBack) {
  struct Case {
    const char* text;
    const char* bytes;
    const char* listed;
  };
  // The exponent byte is a power of 100 biased by 0x40, and the decimal point follows the first
  // digit pair. 123 is 1.23 times 100, giving 41 01 23, and 0.05 is 5 times 1/100, giving 3F 05.
  // Trailing zero pairs are not stored, so 100000 is just 42 10. .5E-127 equals 5E-128 and reaches
  // exponent byte 00, where only the digits 05 tell it from zero.
  const Case cases[] = {
      {"1", "C2 40 01", "1"},
      {"10", "C2 40 10", "10"},
      {"100", "C2 41 01", "100"},
      {"123", "C3 41 01 23", "123"},
      {"1.5", "C3 40 01 50", "1.5"},
      {"0.05", "C2 3F 05", ".05"},
      {"3.14159", "C5 40 03 14 15 90", "3.14159"},
      {"12.5E3", "C3 42 01 25", "12500"},
      {"1E10", "C2 45 01", "1.E+10"},
      {"1000000", "C2 43 01", "1.E+06"},
      {"100000", "C2 42 10", "100000"},
      {"1234567", "C5 43 01 23 45 67", "1234567"},
      {"1E-6", "C2 3D 01", "1.E-06"},
      {"98765432109876", "C8 46 98 76 54 32 10 98 76", "9.8765432109876E+13"},
      {"0", "C2 00 00", "0"},
      {"000.000", "C2 00 00", "0"},
      {".5", "C2 3F 50", ".5"},
      {"0.00012", "C3 3E 01 20", ".00012"},
      {"1e2", "C2 41 01", "100"},
      {"1.E+10", "C2 45 01", "1.E+10"},
      {".5E-127", "C2 00 05", "5.E-128"},
  };
  // The listed text may differ from the typed one, as with 12.5E3 and 12500, so the last check
  // encodes the listing instead of comparing texts.
  for (const auto& c : cases) {
    EXPECT_EQ(Encoded(c.text), c.bytes) << c.text;
    EXPECT_EQ(Listed(c.bytes), c.listed) << c.bytes;
    // What the listing shows encodes to the same bytes again.
    EXPECT_EQ(Encoded(c.listed), c.bytes) << c.listed;
  }
}

TEST(RealConstant, ExtraDigitsAreDroppedNotRounded) {
  // 14 digits survive for an odd exponent, 13 for an even one.
  EXPECT_EQ(Encoded("98765432109876999"), "C8 48 09 87 65 43 21 09 87");
  // Seven digit bytes are the limit. Here the exponent is 15, so the first pair is the full 98 and
  // 14 digits fit. With exponent 16 above, the first pair is 09, which costs one digit.
  EXPECT_EQ(Encoded("9876543210987699"), "C8 47 98 76 54 32 10 98 76");
  // Rounding would have turned this into 2.
  EXPECT_EQ(Encoded("1.99999999999999999"), "C8 40 01 99 99 99 99 99 99");
}

TEST(RealConstant, RejectsExponentsOutOfRangeAndMalformedText) {
  for (const char* bad : {"1E128", "1E-129", "1E99999999999999999999", "1E", "1E+", "1.2.3", "1A",
                          ".001E-128", "1E130",
                          // the first digit's exponent, not only the written one, stays in range
                          "10E127", "99.5E127"}) {
    // The inner handler checks the message and rethrows, so that EXPECT_THROW can still check the
    // type. Without the rethrow the outer check would see no exception.
    EXPECT_THROW(
        {
          try {
            EncodeRealConstant(bad);
          } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "real constant");
            throw;
          }
        },
        Error)
        << bad;
  }
  EXPECT_NO_THROW(EncodeRealConstant("1E127"));
  EXPECT_NO_THROW(EncodeRealConstant("1E-128"));
  EXPECT_NO_THROW(EncodeRealConstant("9.9E127"));
  // 0.1E-127 is 1E-128 once normalized, the lowest exponent accepted, whereas .001E-128 above
  // becomes 1E-131 and fails.
  EXPECT_NO_THROW(EncodeRealConstant("0.1E-127"));
  // Written without an exponent, a one with 128 zeros is still 1E128 and out of range. With 127
  // zeros it fits: 127 halves to 63, giving exponent byte 0x40 + 63 = 0x7F and the pair 10.
  EXPECT_THROW(EncodeRealConstant("1" + std::string(128, '0')), Error);
  EXPECT_EQ(Encoded("1" + std::string(127, '0')), "C2 7F 10");
}

TEST(RealConstant, FormatRejectsDamagedBytes) {
  // The low nibble A of 0x1A is no decimal digit.
  const uint8_t notBcd[] = {0x40, 0x1A};
  EXPECT_THROW(FormatRealConstant(notBcd), Error);
  // An exponent alone is not enough; at least one digit byte must follow.
  const uint8_t tooShort[] = {0x40};
  EXPECT_THROW(FormatRealConstant(tooShort), Error);
}

// Reading stops at the first character that is not a digit, so 10.5 gives 10 and .5 gives 0.
// Larger values wrap: 65537 - 65536 = 1.
TEST(IntegerConstant, TakesLeadingDigitsCutTo16Bits) {
  EXPECT_EQ(EncodeIntegerConstant("10.5"), 10);
  EXPECT_EQ(EncodeIntegerConstant("100"), 100);
  EXPECT_EQ(EncodeIntegerConstant("65537"), 1);
  EXPECT_EQ(EncodeIntegerConstant(".5"), 0);
}

TEST(ProgramKindDetection, IgnoresBit5OfTheFirstWord) {
  struct Case {
    uint16_t word;
    ProgramKind kind;
  };
  // Each pair of marked words differs only by 0x20. Words that match no known mark, such as
  // 0x0381, fall back to a keystroke program, which has no mark of its own.
  const Case cases[] = {
      {0x0380, ProgramKind::BasicProgram},     {0x03A0, ProgramKind::BasicProgram},
      {0x010F, ProgramKind::PascalProgram},    {0x012F, ProgramKind::PascalProgram},
      {0x0B90, ProgramKind::ImageProgram},     {0x0BB0, ProgramKind::ImageProgram},
      {0x0381, ProgramKind::KeystrokeProgram}, {0x0000, ProgramKind::KeystrokeProgram},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DetectProgramKind(c.word), c.kind) << std::hex << c.word;
  // The byte overload reads the word low byte first, so A0 03 is 0x03A0. A single byte cannot form
  // a word and counts as a keystroke program.
  const uint8_t basic[] = {0xA0, 0x03};
  EXPECT_EQ(DetectProgramKind(basic), ProgramKind::BasicProgram);
  const uint8_t one[] = {0x80};
  EXPECT_EQ(DetectProgramKind(one), ProgramKind::KeystrokeProgram);
}

// The folder is dropped for either kind of slash and the name is put in upper case. B, S and P
// sources for 60 and 20 share the letter C, K80 becomes B80, and an unknown or absent extension
// yields PGM.
TEST(FileNames, ProgramNameForSource) {
  EXPECT_EQ(CompressedNameFor("PROG.K80"), "PROG.B80");
  EXPECT_EQ(CompressedNameFor("dir/prog.b60"), "PROG.C60");
  EXPECT_EQ(CompressedNameFor("A.S60"), "A.C60");
  EXPECT_EQ(CompressedNameFor("A.P60"), "A.C60");
  EXPECT_EQ(CompressedNameFor("A.B20"), "A.C20");
  EXPECT_EQ(CompressedNameFor("A.S20"), "A.C20");
  EXPECT_EQ(CompressedNameFor("A.P20"), "A.C20");
  EXPECT_EQ(CompressedNameFor("A.TXT"), "A.PGM");
  EXPECT_EQ(CompressedNameFor("C:\\x\\NOEXT"), "NOEXT.PGM");
}

TEST(FileNames, SourceNameForProgram) {
  // The two byte strings differ only in the eighth byte, the first token of the first line. 98
  // there selects an S extension for a BASIC program instead of B.
  const test::Bytes sub = HexBytes("80 03 0B 00 0A 00 04 98");
  const test::Bytes plain = HexBytes("80 03 0B 00 0A 00 04 8A");
  // One byte short of that token, so the name falls back to B.
  const test::Bytes tiny = HexBytes("80 03 0B 00 0A 00 04");
  using K = ProgramKind;
  // A C60 or C20 extension decides the model and overrides the one passed in. The argument counts
  // only for names such as P.PGM or P.BIN.
  EXPECT_EQ(SourceNameFor("dir/P.C60", K::BasicProgram, plain, Model::RZ20), "P.B60");
  EXPECT_EQ(SourceNameFor("P.C60", K::BasicProgram, sub, Model::RZ20), "P.S60");
  EXPECT_EQ(SourceNameFor("P.C60", K::BasicProgram, tiny, Model::QX60), "P.B60");
  EXPECT_EQ(SourceNameFor("p.c20", K::BasicProgram, sub, Model::QX60), "P.S20");
  EXPECT_EQ(SourceNameFor("P.C20", K::ImageProgram, plain, Model::QX60), "P.B20");
  // Without a C60 or C20 extension the 98 token is not considered, so the result is B60 and not
  // S60.
  EXPECT_EQ(SourceNameFor("P.PGM", K::BasicProgram, sub, Model::QX60), "P.B60");
  EXPECT_EQ(SourceNameFor("P.BIN", K::ImageProgram, plain, Model::RZ20), "P.B20");
  EXPECT_EQ(SourceNameFor("P.C60", K::PascalProgram, plain, Model::RZ20), "P.P60");
  EXPECT_EQ(SourceNameFor("P.C20", K::PascalProgram, plain, Model::QX60), "P.P20");
  EXPECT_EQ(SourceNameFor("P.PGM", K::PascalProgram, plain, Model::RZ20), "P.P20");
  EXPECT_EQ(SourceNameFor("P.PGM", K::PascalProgram, plain, Model::QX60), "P.P60");
  EXPECT_EQ(SourceNameFor("P.B80", K::KeystrokeProgram, plain, Model::QX80), "P.K80");
}

TEST(CharacterMapping, UmlautsAndBlanks) {
  // Writing: umlauts and sharp s to the display code; everything else unchanged.
  EXPECT_EQ(PcToHandheldChar(0xC4), 0xE1);
  EXPECT_EQ(PcToHandheldChar(0xE4), 0xE1);
  EXPECT_EQ(PcToHandheldChar(0xD6), 0xEF);
  EXPECT_EQ(PcToHandheldChar(0xF6), 0xEF);
  EXPECT_EQ(PcToHandheldChar(0xDC), 0xF5);
  EXPECT_EQ(PcToHandheldChar(0xFC), 0xF5);
  EXPECT_EQ(PcToHandheldChar(0xDF), 0xE2);
  EXPECT_EQ(PcToHandheldChar('A'), 'A');
  EXPECT_EQ(PcToHandheldChar(0x85), 0x85);
  // Reading: 0x80..0xA0 are blanks; upper-case umlauts come back in lower case.
  EXPECT_EQ(HandheldToPcChar(0x80), ' ');
  EXPECT_EQ(HandheldToPcChar(0x85), ' ');
  EXPECT_EQ(HandheldToPcChar(0xA0), ' ');
  EXPECT_EQ(HandheldToPcChar(0xA1), 0xA1);
  EXPECT_EQ(HandheldToPcChar(0xE1), 0xE4);
  EXPECT_EQ(HandheldToPcChar(0xE2), 0xDF);
  EXPECT_EQ(HandheldToPcChar(0xEF), 0xF6);
  EXPECT_EQ(HandheldToPcChar(0xF5), 0xFC);
  // The mapping does not round-trip for capitals: 0xD6 is written as 0xEF, which reads back as the
  // lower-case 0xF6.
  EXPECT_EQ(HandheldToPcChar(PcToHandheldChar(0xD6)), 0xF6);
}

// The wording depends on the conversion kind. Successful compression and decompression put no dash
// after the name, while the other texts do, so the strings cannot be assembled from one pattern.
TEST(StatusLine, NameWithoutFolderAndFixedSuffix) {
  EXPECT_EQ(StatusLine("/x/PROG.B60", ConversionKind::Compress, true),
            "PROG.B60 successfully compressed!");
  EXPECT_EQ(StatusLine("PROG.B60", ConversionKind::Compress, false),
            "PROG.B60 - compression failed");
  EXPECT_EQ(StatusLine("a\\P.B60", ConversionKind::Decompress, true),
            "P.B60 successfully decompressed!");
  EXPECT_EQ(StatusLine("P.B60", ConversionKind::Decompress, false), "P.B60 - decompression failed");
  EXPECT_EQ(StatusLine("P.B60", ConversionKind::Renumber, true), "P.B60 - successfully renumbered");
  EXPECT_EQ(StatusLine("P.B60", ConversionKind::Renumber, false), "P.B60 - renumbering failed");
  EXPECT_EQ(StatusLine("P.B60", ConversionKind::Reformat, true),
            "P.B60 - successfully reformatted");
  EXPECT_EQ(StatusLine("P.B60", ConversionKind::Reformat, false), "P.B60 - reformatting failed");
}

}  // namespace
}  // namespace vexil
