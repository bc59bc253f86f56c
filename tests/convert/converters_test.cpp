// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/converters.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/convert/basic_fixture.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using test::Hex;
using test::HexBytes;

// The callback from Env() captures this, so a Recorder must outlive every environment it hands out
// and must stay at the same address.
struct Recorder {
  std::vector<ErrorRec> reports;
  ConversionEnv Env() {
    ConversionEnv env;
    env.reportError = [this](const ErrorRec& r) { reports.push_back(r); };
    return env;
  }
};

// Counts the direct entries of dir, subfolders included as one each, without descending into them.
size_t FileCount(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ReadWholeFile, ReadsEveryByteWhateverTheFileSize) {
  test::TempDir dir;
  for (std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{200003}}) {
    std::string bytes(size, '\0');
    // The pattern mixes zero and non-zero bytes: index 0 gives 0 and index 1 gives 989, stored as
    // 0xDD. The comparison therefore covers content as well as length.
    for (std::size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<char>((i * 7919) >> 3);
    test::WriteText(dir / "F", bytes);
    const std::vector<uint8_t> read = ReadWholeFile((dir / "F").string());
    // Building the string from iterators keeps embedded zero bytes, which a C string would cut
    // off.
    EXPECT_EQ(std::string(read.begin(), read.end()), bytes) << size;
  }
  // A file whose size the system does not know until it is read.
  EXPECT_FALSE(ReadWholeFile("/proc/self/status").empty());
  EXPECT_THROW(ReadWholeFile((dir / "missing").string()), Error);
  EXPECT_THROW(ReadWholeFile(dir.path().string()), Error);
}

TEST(CompressSourceFile, WritesTheProgramOnlyOnSuccess) {
  test::TempDir dir;
  Recorder r;
  test::WriteText(dir / "PROG.B60", "10 print a\r\n");
  ASSERT_TRUE(
      CompressSourceFile((dir / "PROG.B60").string(), (dir / "PROG.C60").string(), r.Env()));
  EXPECT_EQ(Hex(test::ReadBytes(dir / "PROG.C60")),
            "80 03 0B 00 0A 00 04 8A 20 00 FF 7F 03 86 00 21 01 C1 00");
  EXPECT_TRUE(r.reports.empty());

  // A fault leaves the old program file as it was and reports once.
  test::WriteText(dir / "PROG.B60", "10 print a\r\n20 goto 99");
  EXPECT_FALSE(
      CompressSourceFile((dir / "PROG.B60").string(), (dir / "PROG.C60").string(), r.Env()));
  // ASSERT ends the test here, because indexing an empty vector below would be undefined.
  ASSERT_EQ(r.reports.size(), 1u);
  EXPECT_EQ(r.reports[0].msg, "Vexil-BASIC-compressor: 20: linenumber 99 not found!");
  EXPECT_EQ(r.reports[0].fn, (dir / "PROG.B60").string());
  EXPECT_EQ(Hex(test::ReadBytes(dir / "PROG.C60")),
            "80 03 0B 00 0A 00 04 8A 20 00 FF 7F 03 86 00 21 01 C1 00");
  // The two entries are PROG.B60 and PROG.C60.
  EXPECT_EQ(FileCount(dir.path()), 2u);  // no temporary file left behind
}

TEST(CompressSourceFile, PascalAndKeystrokeSourcesGoToTheirCompressors) {
  test::TempDir dir;
  // The same text goes through both extensions, so only the file name can account for the
  // different outcome.
  for (const char* name : {"P.P60", "P.K80"}) {
    Recorder r;
    test::WriteText(dir / name, "program x;\n");
    // Valid PASCAL, but no keystroke program.
    bool pascal = std::string(name) == "P.P60";
    EXPECT_EQ(CompressSourceFile((dir / name).string(), (dir / "OUT").string(), r.Env()), pascal);
    EXPECT_EQ(r.reports.size(), pascal ? 0u : 1u) << name;
    EXPECT_EQ(fs::exists(dir / "OUT"), pascal);
    // Clears the PASCAL result so that the keystroke pass cannot find a stale OUT. When nothing
    // was written, remove just returns false.
    fs::remove(dir / "OUT");
  }
  Recorder r;
  // An unreadable source throws instead of returning false with a report, and a folder counts as
  // unreadable too.
  EXPECT_THROW(CompressSourceFile((dir / "MISSING.B60").string(), (dir / "X").string(), r.Env()),
               Error);
  fs::create_directory(dir / "D.B60");
  EXPECT_THROW(CompressSourceFile((dir / "D.B60").string(), (dir / "X").string(), r.Env()), Error);
}

TEST(DecompressProgramFile, NamesPlacesAndWritesTheSource) {
  test::TempDir dir;
  Recorder r;
  test::WriteBytes(dir / "prog.c60", test::BasicFile({test::Line(10, "FB")}));
  auto result = DecompressProgramFile((dir / "prog.c60").string(), r.Env());
  ASSERT_TRUE(result.ok);
  // The source name is put in upper case and, without a targetPath callback, placed beside the
  // program.
  EXPECT_EQ(result.sourcePath, (dir / "PROG.B60").string());
  // Token FB lists as REC for a C60 program and as BEEP for the C20 program below, so the
  // extension selects the vocabulary. The line number is right-aligned to five columns.
  EXPECT_EQ(test::ReadText(dir / "PROG.B60"), "   10 REC");

  // Placed elsewhere, the vocabulary still follows the name the program asks for.
  ConversionEnv env = r.Env();
  env.targetPath = [&](const std::string& bare) { return (dir / ("out-" + bare)).string(); };
  test::WriteBytes(dir / "B.C20", test::BasicFile({test::Line(10, "FB")}));
  result = DecompressProgramFile((dir / "B.C20").string(), env);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(test::ReadText(dir / "out-B.B20"), "   10 BEEP");
}

TEST(DecompressProgramFile, FaultsWriteNothing) {
  test::TempDir dir;
  Recorder r;
  test::WriteBytes(dir / "BAD.C60", test::BasicFile({test::Line(3, "FE")}));
  auto result = DecompressProgramFile((dir / "BAD.C60").string(), r.Env());
  EXPECT_FALSE(result.ok);
  // The intended source path is filled in even when the conversion fails and no file is written.
  EXPECT_EQ(result.sourcePath, (dir / "BAD.B60").string());
  ASSERT_EQ(r.reports.size(), 1u);
  // The token appears in decimal: 65024 is 0xFE00, with FE in the upper byte.
  EXPECT_EQ(r.reports[0].msg, "Vexil-BASIC-decompressor: 65024: illegal token!");
  EXPECT_FALSE(fs::exists(dir / "BAD.B60"));

  // A PASCAL file that ends inside its header: a report, no file.
  r.reports.clear();
  test::WriteBytes(dir / "PAS.C60", HexBytes("0F 01 03 00 00"));
  result = DecompressProgramFile((dir / "PAS.C60").string(), r.Env());
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(r.reports.size(), 1u);
  EXPECT_FALSE(fs::exists(dir / "PAS.P60"));
}

}  // namespace
}  // namespace vexil
