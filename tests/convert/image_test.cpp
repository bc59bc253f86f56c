// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/basic_decompressor.h"
#include "convert/converters.h"
#include "convert/image.h"
#include "convert/image_library.h"
#include "tests/support/support.h"

namespace vexil {
namespace {

using test::Bytes;
using test::Hex;
using test::HexBytes;
namespace fs = std::filesystem;

// Twelve header bytes, then GOTO <third line> / X=1:Y$="a" / PRINT, then the END line.
const char* kImage =
    "90 0B 00 00 00 00 00 00 00 00 00 00"
    "  06 92 CC F2 FF 00"
    "  0D 20 B6 C2 40 01 00 21 B6 C9 01 61 00"
    "  03 8A 00"
    "  03 86 00 00";

// Each line of the image gains a two-byte number from 100 in steps of 10, and the END line gets FF
// 7F. The size field 21 00 is 33 bytes: 8 + 15 + 5 for the lines and 5 for END. The GOTO operand
// F2 FF is -14, the distance from behind the operand to the length byte of the third line; two
// inserted line numbers lie in between, so it becomes EE FF, -18. The count 22 is 32 plus two
// names, and the names follow with the highest code first, bit 7 marking their last character.
TEST(ImageProgram, BecomesANumberedProgramWithInventedNames) {
  Bytes p = PrepareImageProgram(HexBytes(kImage));
  EXPECT_EQ(Hex(p), Hex(HexBytes("80 03 21 00  64 00 06 92 CC EE FF 00"
                                 "  6E 00 0D 20 B6 C2 40 01 00 21 B6 C9 01 61 00  78 00 03 8A 00"
                                 "  FF 7F 03 86 00  22 03 42 30 A4 02 41 B0 00")));
  EXPECT_EQ(DecompressBasic(p, "I.B60", true, ConversionEnv{}),
            "  100 GOTO 120\r\n  110 A0=1:B0$=\"a\"\r\n  120 PRINT");
}

TEST(ImageProgram, NamesAndDamage) {
  EXPECT_EQ(InventedIdentifierName(0), "A0");
  EXPECT_EQ(InventedIdentifierName(25), "Z0");
  EXPECT_EQ(InventedIdentifierName(26), "A1");
  // No identifier at all: the count is 32.
  Bytes none =
      PrepareImageProgram(HexBytes("90 0B 00 00 00 00 00 00 00 00 00 00 03 8A 00"
                                   " 03 86 00 00"));
  EXPECT_EQ(Hex(Bytes(none.end() - 2, none.end())), "20 00");
  // Cut anywhere before its END line, an image fails instead of being read past its end.
  Bytes image = HexBytes(kImage);
  // The shortest cut keeps just the twelve header bytes and the longest loses only the final 00,
  // so cuts inside the END line must throw as well.
  for (size_t n = 12; n < image.size(); ++n) {
    EXPECT_THROW(PrepareImageProgram(Bytes(image.begin(), image.begin() + static_cast<long>(n))),
                 ConversionError)
        << n;
  }
}

TEST(ImageProgram, DecompressesThroughTheEntryPoint) {
  test::TempDir dir;
  test::WriteBytes(dir / "IMG.C60", HexBytes(kImage));
  DecompressResult r = DecompressProgramFile((dir / "IMG.C60").string(), ConversionEnv{});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(fs::path(r.sourcePath).filename(), "IMG.B60");
  EXPECT_EQ(test::ReadText(r.sourcePath), "  100 GOTO 120\r\n  110 A0=1:B0$=\"a\"\r\n  120 PRINT");
}

TEST(ImageLibrary, MissingLibraryFailsWithTheCommandsTexts) {
  test::TempDir dir;
  test::WriteText(dir / "A.BIN", "x");
  EXPECT_EQ(ConvertImageFile((dir / "A.BIN").string(), dir.path()).status,
            "Image conversion failed!");
  EXPECT_EQ(CreateHeadersFile((dir / "A.TXT").string(), dir.path(), {}).status,
            "Creating HEADERS failed!");
  // A failed conversion must not leave an output file behind.
  EXPECT_FALSE(fs::exists(dir / "A-RZ20.BIN"));
}

TEST(ImageLibrary, CallsTheLibraryByName) {
  const fs::path lib = VEXIL_TEST_SNAPFORM_DIR;
  // Stops here if the library is absent, since the checks below would then fail for an unrelated
  // reason.
  ASSERT_TRUE(fs::exists(lib / ImageLibraryFileName()));
  test::TempDir dir;
  test::WriteText(dir / "GAME.BIN", "image");
  ImageCommandResult r = ConvertImageFile((dir / "GAME.BIN").string(), lib);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, "GAME.BIN successfully converted!");
  EXPECT_EQ(test::ReadText(dir / "GAME-RZ20.BIN"), "image");
  // Same content as GAME.BIN, so the file name alone makes the library report failure.
  test::WriteText(dir / "fail.BIN", "image");
  EXPECT_EQ(ConvertImageFile((dir / "fail.BIN").string(), lib).status, "Image conversion failed!");

  ImageFileServices services;
  std::vector<std::string> asked;
  services.findFile = [&](const std::string& name) -> std::optional<std::string> {
    asked.push_back(name);
    // Dropping the directory part keeps lookups inside the temporary directory, whatever path is
    // asked for.
    return (dir / fs::path(name).filename().string()).string();
  };
  services.targetPath = [&](const std::string& name) { return (dir / name).string(); };
  struct Case {
    std::string line, status;
  };
  for (const Case& c :
       {Case{"1", "DESC.B20 successfully created!"}, Case{"2", "DESC.B60 successfully created!"},
        Case{"0", "Creating HEADERS failed!"}}) {
    test::WriteText(dir / "DESC.TXT", c.line);
    EXPECT_EQ(CreateHeadersFile("DESC.TXT", lib, services).status, c.status);
    // HEADERS.B60 holds this round's line even for "0", where the command reports failure, so the
    // status cannot be judged by the file's presence.
    EXPECT_EQ(test::ReadText(dir / "HEADERS.B60"), c.line);
  }
  EXPECT_EQ(asked.front(), "DESC.TXT");
}

}  // namespace
}  // namespace vexil
