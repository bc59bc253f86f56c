// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/program_library.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "server/versions.h"
#include "tests/support/support.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// A BASIC program file "10 PRINT A": 11 bytes stored.
const char* kBasicProgram = "80 03 0B 00 0A 00 04 8A 20 00 FF 7F 03 86 00 21 01 C1 00";

// Moves the file's time into the past, so that which of two files is newer does not hang on how
// quickly they were written or how finely the file system keeps time.
void Age(const fs::path& file, int seconds) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

TEST(ProgramLibrary, EachFileShowsItsKindModelStoredSizeWhichIsNewerAndItsVersions) {
  TempDir dir;
  fs::create_directories(dir / "lib");
  WriteText(dir / "GAME.B60", "10 PRINT A\r\n");
  WriteBytes(dir / "GAME.C60", HexBytes(kBasicProgram));
  Age(dir / "GAME.B60", 100);  // the program is the newer one
  WriteText(dir / "old.b20", "10 PRINT A\r\n");
  WriteBytes(dir / "OLD.C20", HexBytes(kBasicProgram));
  Age(dir / "OLD.C20", 100);  // the source changed after its program
  WriteText(dir / "P.P60", "program p;\r\nbegin\r\nend.\r\n");
  WriteText(dir / "KEYS.K80", "STO 01\r\n");
  WriteBytes(dir / "STRAY.B60", HexBytes(kBasicProgram));  // a program under a source's name
  WriteText(dir / "NOTES.DAT", "data");
  // Neither this name nor the ".saving-" name below appears among the expected rows: hidden files
  // and unfinished saves are not listed.
  WriteText(dir / ".hidden", "x");
  WriteText(dir / ".saving-1-1", "x");
  WriteText(dir / "lib" / "SUB.S60", "10 RETURN\r\n");
  // Two saves of GAME.B60 and a file that was deleted after a save.
  for (const char* text : {"10 PRINT B\r\n", "10 PRINT A\r\n"}) {
    // The version is kept before each write, so it holds the content about to be replaced: first
    // "10 PRINT A", then "10 PRINT B". The file ends as "10 PRINT A" again, with two versions.
    KeepVersion(dir / "GAME.B60", Replacement::kInPlace, {});
    WriteText(dir / "GAME.B60", text);
  }
  // The writes just above made the source the newest file, so it has to be aged again for "program
  // newer" to hold.
  Age(dir / "GAME.B60", 100);
  WriteText(dir / "LOST.B60", "10 END\r\n");
  KeepVersion(dir / "LOST.B60", Replacement::kByRename, {});
  // Only the kept version remains, yet the name is still listed, with gone set and one version.
  fs::remove(dir / "LOST.B60");

  RedirectionTable table;
  // The "." and the full path both name the served folder, which is searched anyway, so this
  // checks that a folder reached in several ways is listed once.
  table.LoadText("*.S60 = lib;.\r\n*.P60 = " + dir.path().string() + "\r\n*.X = missing\r\n");
  const auto folders = LibraryFolders(dir.path(), table);
  ASSERT_EQ(folders.size(), 2u);  // the served folder once, lib, and no missing folder
  EXPECT_EQ(folders[1].filename(), "lib");

  const auto entries = ListLibrary(folders, Model::QX60);
  struct Row {
    std::string name;
    std::string_view kind;
    std::optional<Model> model;
    std::optional<size_t> stored;
    std::string_view newer;
    int versions;
    bool gone;
  };
  // The rows are in name order with case ignored, which puts "old.b20" between NOTES.DAT and
  // OLD.C20. Content outranks the name: STRAY.B60 counts as a program. In these rows a source has
  // a stored size only where its program is there as well.
  const Row expected[] = {
      {"GAME.B60", "BASIC source", Model::QX60, 11, "program newer", 2, false},
      {"GAME.C60", "BASIC program", Model::QX60, 11, "program newer", 0, false},
      {"KEYS.K80", "keystroke source", Model::QX80, std::nullopt, "", 0, false},
      {"LOST.B60", "BASIC source", Model::QX60, std::nullopt, "", 1, true},
      {"NOTES.DAT", "data", std::nullopt, std::nullopt, "", 0, false},
      {"old.b20", "BASIC source", Model::RZ20, 11, "source newer", 0, false},
      {"OLD.C20", "BASIC program", Model::RZ20, 11, "source newer", 0, false},
      {"P.P60", "PASCAL source", Model::QX60, std::nullopt, "", 0, false},
      {"STRAY.B60", "BASIC program", Model::QX60, 11, "", 0, false},
      {"SUB.S60", "BASIC source", Model::QX60, std::nullopt, "", 0, false},
  };
  // Has to stop the test on a mismatch, because the loop runs over the entries and would read past
  // the end of expected if there were more of them.
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    const LibraryEntry& e = entries[i];
    const Row& r = expected[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(e.name, r.name);
    EXPECT_EQ(LibraryKindName(e.kind), r.kind);
    EXPECT_EQ(e.model, r.model);
    EXPECT_EQ(e.storedBytes, r.stored);
    EXPECT_EQ(NewerText(e.newer), r.newer);
    EXPECT_EQ(e.versions, r.versions);
    EXPECT_EQ(e.gone, r.gone);
  }
  EXPECT_EQ(entries[0].counterpart, dir / "GAME.C60");
  // Index 5 is old.b20, so a source and its program are paired even when the case of their names
  // differs.
  EXPECT_EQ(entries[5].counterpart, dir / "OLD.C20");
}

}  // namespace
}  // namespace vexil::test
