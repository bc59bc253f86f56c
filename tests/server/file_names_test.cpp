// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/support.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The parent folders are made first, so a test can name a file several levels deep in one call.
// The content is a single "x", because these tests look only at names and places.
void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  test::WriteText(file, "x");
}

// ExtPos gives the index just past the last dot of the file's own name, or 0 when that name has no
// dot. In "PROG.B60" the dot is at index 4, so the result is 5. A dot before a separator belongs
// to a folder and does not count, hence 0 for "SUB.D\\PROG". "PROG." gives 5, its own length: an
// extension that is present but empty.
TEST(FileNameTest, ExtPosAndHasExt) {
  struct Case {
    std::string name;
    size_t pos;
  } cases[] = {
      {"PROG.B60", 5},    {"PROG", 0},       {"", 0},       {"A.B.C", 4},
      {"SUB.D\\PROG", 0}, {"SUB.D/PROG", 0}, {"C:PROG", 0}, {".RED", 1},
      {"PROG.", 5},       {"DIR\\.X", 5},    {"X:Y.Z", 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExtPos(c.name), c.pos) << c.name;

  // The comparison ignores case but takes the whole extension, so "B600" does not pass for "B60".
  EXPECT_TRUE(HasExt("prog.b60", "B60"));
  EXPECT_FALSE(HasExt("PROG.B600", "B60"));
  EXPECT_FALSE(HasExt("PROG", "B60"));
  // An empty extension matches only a name without a dot. "PROG." has one, so it does not match
  // although nothing follows the dot.
  EXPECT_TRUE(HasExt("PROG", ""));
  EXPECT_TRUE(HasExt("SUB.D\\PROG", ""));
  EXPECT_FALSE(HasExt("PROG.", ""));
  EXPECT_FALSE(HasExt("PROG.B60", ""));
}

TEST(FileNameTest, AddAndChangeExt) {
  struct Case {
    std::string name, ext, added, changed;
  } cases[] = {
      {"PROG", "B60", "PROG.B60", "PROG.B60"},
      {"PROG.S60", "B60", "PROG.S60", "PROG.B60"},
      {"PROG", "", "PROG.", "PROG."},
      {"PROG", " X", "PROG.", "PROG."},  // an extension starting below "!" is left out
      {"A.B\\PROG", "TXT", "A.B\\PROG.TXT", "A.B\\PROG.TXT"},
      {"PROG.", "C60", "PROG.", "PROG.C60"},
      {"A.B.C", "C60", "A.B.C", "A.B.C60"},
  };
  // AddDefaultExt leaves a name alone once it has a dot, even a trailing one, while ChangeExt
  // replaces whatever follows the last dot. So "PROG." with "C60" stays "PROG." in the first and
  // becomes "PROG.C60" in the second.
  for (const auto& c : cases) {
    EXPECT_EQ(AddDefaultExt(c.name, c.ext), c.added) << c.name;
    EXPECT_EQ(ChangeExt(c.name, c.ext), c.changed) << c.name;
  }
}

// Fields are numbered from 0 and an empty one keeps its number, so in "A;;C" the C is field 2. An
// index past the end or below 0 also gives "", which means the result alone cannot tell an empty
// field from a missing one.
TEST(FileNameTest, FolderFieldCountsEmptyFields) {
  EXPECT_EQ(FolderField("A;B;C", 0), "A");
  EXPECT_EQ(FolderField("A;B;C", 2), "C");
  EXPECT_EQ(FolderField("A;B;C", 3), "");
  EXPECT_EQ(FolderField("A;;C", 1), "");
  EXPECT_EQ(FolderField("A;;C", 2), "C");
  EXPECT_EQ(FolderField(";A", 0), "");
  EXPECT_EQ(FolderField("", 0), "");
  EXPECT_EQ(FolderField("A", -1), "");
}

// The split is at the last separator of either kind, and the folder comes back with forward
// slashes.
TEST(FileNameTest, SplitDeviceNameTakesEitherSeparator) {
  auto d = SplitDeviceName("SUB\\DEEP/PROG.B60");
  EXPECT_TRUE(d.hasFolder);
  EXPECT_EQ(d.folder, "SUB/DEEP");
  EXPECT_EQ(d.file, "PROG.B60");
  // A lone leading separator yields the folder "/" and not an empty one, which keeps the root
  // distinct from a name without a folder.
  d = SplitDeviceName("\\PROG");
  EXPECT_EQ(d.folder, "/");
  EXPECT_EQ(d.file, "PROG");
  d = SplitDeviceName("PROG");
  EXPECT_FALSE(d.hasFolder);
  EXPECT_EQ(d.file, "PROG");
}

TEST(RedirectionTest, LoadTextRules) {
  RedirectionTable t;
  // The text mixes the line ends CR LF, LF and a lone CR, and each must end an entry.
  t.LoadText(
      "*.c60 = My Progs\\C60 ; Old Stuff\r\n"
      "no separator here\n"
      "*.B60=src/a\r"
      "*.b60=second entry loses\n"
      "*=support\n"
      "*.TXT=");
  // Spaces are dropped even inside a folder name, so "My Progs" becomes "MyProgs", while
  // backslashes stay as written until a path is built.
  EXPECT_EQ(t.FolderList(".C60"), "MyProgs\\C60;OldStuff");
  EXPECT_EQ(t.FolderList(".c60"), "MyProgs\\C60;OldStuff");
  EXPECT_EQ(t.FolderList(".B60"), "src/a");
  // The entry "*" without an extension serves names that have none, such as PCL80 below.
  EXPECT_EQ(t.FolderList(""), "support");
  // An entry with an empty list and an extension without an entry look the same to the caller:
  // both give "".
  EXPECT_EQ(t.FolderList(".TXT"), "");
  EXPECT_EQ(t.FolderList(".S60"), "");
  // A planned target uses only the first folder of the list, here "MyProgs\\C60", and turns its
  // backslashes into slashes. A name with its own folder bypasses the table, and one without an
  // entry stays bare.
  EXPECT_EQ(PlannedTargetPath("PROG.C60", t), "MyProgs/C60/PROG.C60");
  EXPECT_EQ(PlannedTargetPath("PCL80", t), "support/PCL80");
  EXPECT_EQ(PlannedTargetPath("X\\PROG.C60", t), "X/PROG.C60");
  EXPECT_EQ(PlannedTargetPath("PROG.S60", t), "PROG.S60");

  // Loading replaces the table instead of adding to it, so the entries from above are gone too. A
  // line without "=" and a line with nothing but "=" both leave no entry.
  t.LoadText("garbage\x01\xFF\n=\n");
  EXPECT_TRUE(t.empty());
}

TEST(RedirectionTest, LoadRedirectionFile) {
  TempDir dir;
  RedirectionTable t;
  // The table is filled first, so that finding it empty afterwards shows that a failed load clears
  // the old entries.
  t.LoadText("*.B60=A");
  t.LoadRedirection((dir / "Vexil2.red").string());  // missing: empty, no error
  EXPECT_TRUE(t.empty());

  // The case differs from the name used above, and RedirectionFileIn has to find the file as it is
  // spelled on disk.
  test::WriteText(dir / "vexil2.RED", "*.B60 = src\n");
  t.LoadRedirection(RedirectionFileIn(dir.path()).string());
  EXPECT_EQ(t.FolderList(".B60"), "src");

  t.LoadRedirection(dir.path().string());  // a folder is not a redirection file
  EXPECT_TRUE(t.empty());
}

// The redirection table lists folders A and then B for C60 files.
class FindFileTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture. The first K80 folder, "nowhere", is not created by these
  // tests, so a K80 search has to go on to the second.
  void SetUp() override { table_.LoadText("*.C60 = A ; B\n*.B60=src\\Basic\n*.K80=nowhere;K"); }
  FoundFile Find(const std::string& name) { return FindFile(name, table_, dir_.path()); }
  // Strips the temporary folder by text alone, without resolving symbolic links, so the result
  // shows the path just as the search returned it, with forward slashes.
  std::string Rel(const std::string& path) {
    return fs::path(path).lexically_relative(dir_.path()).generic_string();
  }

  TempDir dir_;
  RedirectionTable table_;
};

TEST_F(FindFileTest, SearchesEveryFolderAndItsSubfolders) {
  Touch(dir_ / "B/old/deep/PROG.C60");
  // A exists but holds no match, so the search has to go through it and on to B.
  fs::create_directories(dir_ / "A/empty");
  auto f = Find("PROG.C60");
  ASSERT_TRUE(f.found);
  EXPECT_EQ(Rel(f.path), "B/old/deep/PROG.C60");
  // Finding and saving differ: the file found lies deep in B, yet the target is directly in A, the
  // first folder listed.
  EXPECT_EQ(Rel(TargetPath("PROG.C60", table_, dir_.path())), "A/PROG.C60");

  Touch(dir_ / "A/empty/sub/PROG.C60");  // the first folder wins, even deep down
  EXPECT_EQ(Rel(Find("PROG.C60").path), "A/empty/sub/PROG.C60");
  Touch(dir_ / "A/PROG.C60");  // and a folder itself before its subfolders
  EXPECT_EQ(Rel(Find("PROG.C60").path), "A/PROG.C60");
}

TEST_F(FindFileTest, IgnoresCaseOfNamesAndFolders) {
  // The table says src\Basic and the disk has src/basic. The path returned carries the spelling on
  // disk, which a file system that tells case apart needs.
  Touch(dir_ / "src/basic/prog.b60");
  Touch(dir_ / "k/Games/Chess.k80");  // "nowhere" does not exist and is skipped
  auto f = Find("PROG.B60");
  ASSERT_TRUE(f.found);
  EXPECT_EQ(Rel(f.path), "src/basic/prog.b60");
  f = Find("CHESS.K80");
  ASSERT_TRUE(f.found);
  EXPECT_EQ(Rel(f.path), "k/Games/Chess.k80");

  Touch(dir_ / "sub/Prog.B60");
  f = Find("SUB\\PROG.B60");  // an explicit folder ignores the table
  ASSERT_TRUE(f.found);
  EXPECT_EQ(Rel(f.path), "sub/Prog.B60");
  EXPECT_FALSE(Find("SUB\\OTHER.B60").found);
  // A miss with an explicit folder gives an empty path, whereas a bare name that is not found
  // comes back as itself, as NEW.TXT does in a later test.
  EXPECT_EQ(Find("SUB\\OTHER.B60").path, "");
  EXPECT_FALSE(Find("SUB").found);  // a folder is not a file
}

TEST_F(FindFileTest, ExactCaseWinsOverVariants) {
  // These are three separate files only where the file system tells case apart.
  Touch(dir_ / "A/prog.c60");
  Touch(dir_ / "A/PROG.C60");
  Touch(dir_ / "A/Prog.c60");
  EXPECT_EQ(Rel(Find("PROG.C60").path), "A/PROG.C60");
  // No file is spelled this way, so the variants compete by character code. Capitals sort before
  // small letters: "PROG.C60" beats "Prog.c60" at the second letter, R (0x52) against r (0x72).
  EXPECT_EQ(Rel(Find("pRoG.c60").path), "A/PROG.C60");  // smallest variant otherwise
}

TEST_F(FindFileTest, CurrentFolderWhenTheTableHasNothing) {
  Touch(dir_ / "data.txt");
  auto f = Find("DATA.TXT");
  ASSERT_TRUE(f.found);
  EXPECT_EQ(Rel(f.path), "data.txt");

  f = Find("NEW.TXT");
  EXPECT_FALSE(f.found);
  EXPECT_EQ(f.path, "NEW.TXT");
  EXPECT_EQ(Rel(TargetPath("NEW.TXT", table_, dir_.path())), "NEW.TXT");
  EXPECT_EQ(Rel(TargetPath("new.txt", table_, dir_.path())), "new.txt");
  // A new file keeps the case asked for, but where a variant exists its spelling is used, so that
  // a save does not leave two files differing only in case.
  EXPECT_EQ(Rel(TargetPath("Data.TXT", table_, dir_.path())), "data.txt");  // replaces it
}

TEST_F(FindFileTest, SymbolicLinkLoopsEndTheSearch) {
  fs::create_directories(dir_ / "B/sub");
  // This link leads back to its own ancestor, giving B/sub/up/sub/up without end. The next one
  // reaches B/sub a second way. A search that did not notice folders already visited would not
  // finish.
  fs::create_directory_symlink(dir_ / "B", dir_ / "B/sub/up");
  fs::create_directory_symlink(dir_ / "B/sub", dir_ / "B/around");
  EXPECT_FALSE(Find("PROG.C60").found);
  // This folder is not in the list for C60 and can be reached only through the link made next, so
  // links must be followed and not merely skipped.
  Touch(dir_ / "elsewhere/PROG.C60");
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "B/sub/linked");
  auto f = Find("PROG.C60");
  ASSERT_TRUE(f.found);
  // Both sides are resolved, because the file can be reached by more than one route, such as
  // B/sub/linked or B/around/linked.
  EXPECT_EQ(fs::canonical(f.path), fs::canonical(dir_ / "elsewhere/PROG.C60"));
}

TEST_F(FindFileTest, TargetPathCreatesOnlyAnExplicitFolderChain) {
  fs::create_directories(dir_ / "Sub");
  // The existing "Sub" is reused despite its case, and only the missing NEW is created, with the
  // case asked for.
  auto p = TargetPath("SUB\\NEW\\PROG.B60", table_, dir_.path());
  EXPECT_EQ(Rel(p), "Sub/NEW/PROG.B60");
  EXPECT_TRUE(fs::is_directory(dir_ / "Sub/NEW"));

  // The preview works out the path in the same way but must leave the disk untouched.
  auto preview = PreviewTargetPath("X/Y/PROG.B60", table_, dir_.path());
  EXPECT_EQ(Rel(preview), "X/Y/PROG.B60");
  EXPECT_FALSE(fs::exists(dir_ / "X"));

  // A bare name whose first folder is missing goes there, but the folder is not made.
  EXPECT_EQ(Rel(TargetPath("PROG.C60", table_, dir_.path())), "A/PROG.C60");
  EXPECT_FALSE(fs::exists(dir_ / "A"));
  fs::create_directories(dir_ / "Src/BASIC");
  EXPECT_EQ(Rel(TargetPath("PROG.B60", table_, dir_.path())), "Src/BASIC/PROG.B60");
}

TEST(DefaultExtTest, TableByModel) {
  using S = ExtSituation;
  auto joined = [](S s, Model m) {
    std::string out;
    for (auto e : DefaultExtensions(s, m))
      out += std::string(out.empty() ? "" : ",") += e;
    return out;
  };
  // One expected list for each model, joined with commas. The order matters, because
  // DefaultExtension gives the first entry.
  struct Case {
    S situation;
    const char *qx60, *rz20, *qx80;
  } cases[] = {
      {S::SourceLoad, "B60,S60,P60", "B20,S20,P20", "K80,S20,P20"},
      {S::ImageForSource, "C60", "C20", "B80"},
      {S::ImageNoSource, "C60,SUB,PGM", "C20,SUB,PGM", "B80,SUB,PGM"},
      {S::ProgramOutput, "C60", "C20", "B80"},
      {S::DataLun0, "B60", "B20", "TXT"},
      {S::Internal, "INT", "INT", "INT"},
      {S::Other, "TXT", "TXT", "TXT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(joined(c.situation, Model::QX60), c.qx60);
    EXPECT_EQ(joined(c.situation, Model::RZ20), c.rz20);
    EXPECT_EQ(joined(c.situation, Model::QX80), c.qx80);
  }
  EXPECT_EQ(DefaultExtension(S::SourceLoad, Model::QX80), "K80");

  // Maps a source extension to that of its program, ignoring case. C60 is already a program's
  // extension, so it has no mapping and gives "".
  EXPECT_EQ(ImageExtForSource("k80"), "B80");
  EXPECT_EQ(ImageExtForSource("S60"), "C60");
  EXPECT_EQ(ImageExtForSource("P20"), "C20");
  EXPECT_EQ(ImageExtForSource("C60"), "");
  EXPECT_EQ(ImageExtForSource(""), "");

  // The whole name has to match, with case ignored: an added extension or a missing digit rules it
  // out.
  EXPECT_TRUE(IsSupportFileName("PCL80"));
  EXPECT_TRUE(IsSupportFileName("qfl80"));
  EXPECT_FALSE(IsSupportFileName("PCL80.K80"));
  EXPECT_FALSE(IsSupportFileName("PCL8"));
}

}  // namespace
}  // namespace vexil
