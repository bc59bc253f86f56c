// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/versions.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "common/vexil/error.h"
#include "common/vexil/save_files.h"
#include "tests/support/support.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// Checks that replacing a file keeps its earlier contents as versions in a .versions folder beside
// it, within a count and a size limit, and that they can be restored. Tests that touch files work
// in a TempDir of their own, so no version carries over from one to another. Save takes the
// version first and writes the new text second; Contents reads the kept texts back in listing
// order. After three writes the list therefore holds the first two texts, newest first.
std::vector<std::string> Contents(const fs::path& file) {
  std::vector<std::string> out;
  for (const VersionEntry& v : ListVersions(file))
    out.push_back(ReadText(v.path));
  return out;
}

// The version has to be taken while the old text is still in the file, hence the order. A failed
// ASSERT returns from this helper only; the calling test goes on.
void Save(const fs::path& file, const std::string& text, const VersionLimits& limits) {
  KeepVersion(file, Replacement::kByRename, limits);
  ASSERT_TRUE(WriteReplacing(file.string(), text));
}

TEST(Versions, EachReplacementKeepsTheEarlierContentsNewestFirst) {
  TempDir dir;
  const fs::path file = dir / "GAME.C60";
  WriteText(file, "first");
  Save(file, "second", {});
  Save(file, "third", {});
  EXPECT_EQ(ReadText(file), "third");
  EXPECT_EQ(Contents(file), (std::vector<std::string>{"second", "first"}));
  const auto versions = ListVersions(file);
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0].path.parent_path(), dir / ".versions" / "GAME.C60");
  EXPECT_EQ(versions[0].path.extension(), ".C60") << "a version keeps its file's extension";
  // The size is that of the kept text, the six bytes of "second", not of the five-byte "third" now
  // in the file.
  EXPECT_EQ(versions[0].size, 6u);
  EXPECT_EQ(versions[0].keptAt.size(), 19u) << versions[0].keptAt;
}

TEST(Versions, AFileRewrittenInPlaceKeepsACopyNotTheSameContents) {
  TempDir dir;
  const fs::path file = dir / "DATA.DAT";
  WriteText(file, "old records");
  ASSERT_TRUE(KeepVersion(file, Replacement::kInPlace, {}).kept);
  // Truncating rewrites the same file on disk, so a version sharing its storage, such as a hard
  // link, would now read "new" as well.
  std::ofstream(file, std::ios::trunc) << "new";
  EXPECT_EQ(Contents(file), (std::vector<std::string>{"old records"}));
}

TEST(Versions, AVersionOfALinkedFileHoldsWhatTheLinkLeadsTo) {
  TempDir dir;
  WriteText(dir / "real.b60", "10 END");
  fs::create_symlink("real.b60", dir / "PROG.B60");
  ASSERT_TRUE(KeepVersion(dir / "PROG.B60", Replacement::kByRename, {}).kept);
  ASSERT_TRUE(WriteReplacing((dir / "PROG.B60").string(), "20 END"));
  EXPECT_EQ(Contents(dir / "PROG.B60"), (std::vector<std::string>{"10 END"}));
  // is_symlink looks at the entry itself without following it. Reading through a link could give
  // the same text, so the contents check alone would not tell a copy from a link.
  EXPECT_FALSE(fs::is_symlink(ListVersions(dir / "PROG.B60")[0].path));
}

TEST(Versions, TheOldestGoBeyondTheCountAndTheFolderSize) {
  TempDir dir;
  const fs::path file = dir / "P.B60";
  WriteText(file, "v1");
  // Four saves keep v1 to v4 in turn. The fourth exceeds keep = 3 and pushes out v1; v5 is the
  // file's own text.
  for (const char* text : {"v2", "v3", "v4", "v5"})
    Save(file, text, {.keep = 3});
  EXPECT_EQ(Contents(file), (std::vector<std::string>{"v4", "v3", "v2"}));

  // Ten bytes for the whole folder: the other file's older versions make room first.
  const fs::path other = dir / "Q.B60";
  WriteText(other, "aaaa");
  const VersionLimits small{.keep = 10, .folderBytes = 10};
  Save(other, "bbbb", small);  // keeps "aaaa": 4 + the 6 of P's versions
  Save(other, "cccc", small);  // keeps "bbbb": P's oldest go
  EXPECT_EQ(Contents(other), (std::vector<std::string>{"bbbb", "aaaa"}));
  // Keeping "bbbb" would bring the folder to 2+2+2+4+4 = 14 bytes. Dropping v2 and v3 leaves
  // exactly 10, and a total equal to the limit is allowed.
  EXPECT_EQ(Contents(file), (std::vector<std::string>{"v4"}));
}

TEST(Versions, NothingIsKeptWhenTurnedOffOrWhenThereIsNoFile) {
  TempDir dir;
  WriteText(dir / "A.B60", "x");
  for (const VersionLimits& off : {VersionLimits{.keep = 0}, VersionLimits{.folderBytes = 0}}) {
    const KeepOutcome o = KeepVersion(dir / "A.B60", Replacement::kByRename, off);
    // Either limit at zero turns keeping off. The empty problem tells this apart from a version
    // that could not be kept.
    EXPECT_FALSE(o.kept);
    EXPECT_EQ(o.problem, "");
  }
  const KeepOutcome missing = KeepVersion(dir / "NEW.B60", Replacement::kByRename, {});
  EXPECT_FALSE(missing.kept);
  EXPECT_EQ(missing.problem, "");
  EXPECT_FALSE(fs::exists(dir / ".versions"));
}

TEST(Versions, AVersionLargerThanTheFolderMayHoldIsNotKeptAndSaysWhy) {
  TempDir dir;
  // 3 MB against a limit of 2 MB: no removal of older versions could make room for this one.
  WriteText(dir / "BIG.DAT", std::string(3 << 20, 'x'));
  const KeepOutcome o =
      KeepVersion(dir / "BIG.DAT", Replacement::kInPlace, {.folderBytes = 2 << 20});
  EXPECT_FALSE(o.kept);
  EXPECT_EQ(NoVersionKept(dir / "BIG.DAT", o),
            "no version of BIG.DAT was kept: it is larger than the 2 MB the folder keeps for "
            "versions");
  EXPECT_TRUE(ListVersions(dir / "BIG.DAT").empty());
}

TEST(Versions, ACopyThatDoesNotFitLeavesNoHalfVersionAndTellsWhy) {
  TempDir dir;
  WriteText(dir / "DATA.DAT", std::string(64 * 1024, 'd'));
  // A file-size limit stands in for a full disk; it applies to the child alone.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeEnds[0]);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with EFBIG, the error whose text the parent expects.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16 * 1024, 16 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    const KeepOutcome o = KeepVersion(dir / "DATA.DAT", Replacement::kInPlace, {});
    const std::string report = (o.kept ? "kept:" : "not kept:") + o.problem;
    (void)!write(pipeEnds[1], report.data(), report.size());
    // _exit skips destructors and exit handlers. A normal return would run the child's copy of
    // TempDir's destructor and delete the folder the parent still inspects.
    _exit(0);
  }
  // The read loop below ends only when no write end is open, so the parent has to close its own.
  close(pipeEnds[1]);
  std::string report;
  char buf[256];
  for (ssize_t n; (n = read(pipeEnds[0], buf, sizeof buf)) > 0;)
    report.append(buf, size_t(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(report, "not kept:File too large");
  EXPECT_TRUE(ListVersions(dir / "DATA.DAT").empty());
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(dir / ".versions"))
    if (e.is_regular_file()) left.push_back(e.path().string());
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(left.empty()) << left.front();
  EXPECT_EQ(ReadText(dir / "DATA.DAT").size(), 64u * 1024);
}

TEST(Versions, RestorePutsAVersionBackAndKeepsWhatItReplaces) {
  TempDir dir;
  const fs::path file = dir / "P.B60";
  WriteText(file, "one");
  Save(file, "two", {});
  Save(file, "three", {});
  // Versions count from 1, the newest: 1 is "two" and 2 is "one". Restoring first keeps "three",
  // and the restored version stays in the list, which then has three entries, so 4 is out of
  // range.
  RestoreVersion(file, 2, {});
  EXPECT_EQ(ReadText(file), "one");
  EXPECT_EQ(Contents(file), (std::vector<std::string>{"three", "two", "one"}));
  EXPECT_THROW(RestoreVersion(file, 4, {}), vexil::Error);
  EXPECT_THROW(RestoreVersion(file, 0, {}), vexil::Error);
}

TEST(Versions, TheFolderNameIsRecognisedInAnyCase) {
  EXPECT_TRUE(IsVersionsFolderName(".versions"));
  EXPECT_TRUE(IsVersionsFolderName(".VERSIONS"));
  EXPECT_FALSE(IsVersionsFolderName("versions"));
  EXPECT_FALSE(IsVersionsFolderName(".versions2"));
}

}  // namespace
}  // namespace vexil::test
