// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/versions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "common/vexil/save_files.h"
#include "tests/support/support.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// Runs the vexil program's versions command in temporary folders and checks its exit status, its
// output and the files it leaves. Each test first builds a history by calling KeepVersion before a
// file is overwritten, so that the kept version holds the text about to be replaced. SaveKeeping
// does both steps for plain text, while the diff test calls KeepVersion between two compress runs.
// Splitting the output into lines lets a test match it row by row.
std::vector<std::string> TextLinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The ASSERT macros return without a value, so this has to be a void function.
void SaveKeeping(const fs::path& file, const std::string& text) {
  KeepVersion(file, Replacement::kByRename, {});
  ASSERT_TRUE(WriteReplacing(file.string(), text));
}

TEST(VexilVersions, ListsRestoresAndFindsTheFileInAnyCase) {
  TempDir dir;
  fs::create_directories(dir / "work");
  const fs::path file = dir / "work" / "notes.txt";
  WriteText(file, "one\n");
  SaveKeeping(file, "two\n");
  SaveKeeping(file, "three and more\n");

  auto list = RunProgram("vexil", {"versions", "--dir", "work", "NOTES.TXT"}, dir.path());
  ASSERT_EQ(list.status, 0) << list.err;
  // The groups take the version number and the size; the time is matched only by its shape, as it
  // differs from run to run.
  const std::regex row(R"((\d)  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d  (\d+) bytes  data)");
  std::vector<std::string> rows;
  for (const auto& line : TextLinesOf(list.out)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, row)) << line;
    rows.push_back(m[1].str() + ":" + m[2].str());
  }
  // "one\n" and "two\n" are four bytes each, so the sizes do not show the order; restoring number
  // 2 below does, by bringing back the older text.
  EXPECT_EQ(rows, (std::vector<std::string>{"1:4", "2:4"}));

  auto restore =
      RunProgram("vexil", {"versions", "restore", "--dir", "work", "NOTES.TXT", "2"}, dir.path());
  ASSERT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(ReadText(file), "one\n");
  // A restore keeps the text it replaces as the newest version, so it can itself be undone.
  EXPECT_EQ(ReadText(ListVersions(file).at(0).path), "three and more\n");

  auto none = RunProgram("vexil", {"versions", "OTHER.TXT"}, dir.path());
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no versions of"), std::string::npos) << none.err;
}

TEST(VexilVersions, DiffComparesProgramsByTheirListings) {
  TempDir dir;
  WriteText(dir / "GAME.B60", "10 PRINT \"HELLO\"\r\n20 END\r\n");
  ASSERT_EQ(RunProgram("vexil", {"compress", "GAME.B60"}, dir.path()).status, 0);
  // Kept before the second compress, so version 1 lists two lines and the current program three.
  KeepVersion(dir / "GAME.C60", Replacement::kByRename, {});
  WriteText(dir / "GAME.B60", "10 PRINT \"HELLO\"\r\n15 BEEP\r\n20 END\r\n");
  ASSERT_EQ(RunProgram("vexil", {"compress", "GAME.B60"}, dir.path()).status, 0);

  auto diff = RunProgram("vexil", {"versions", "diff", "GAME.C60"}, dir.path());
  ASSERT_EQ(diff.status, 0) << diff.err;
  EXPECT_NE(diff.out.find("+++ GAME.C60\n"), std::string::npos) << diff.out;
  EXPECT_NE(diff.out.find("@@ -1,2 +1,3 @@\n    10 PRINT \"HELLO\"\n+   15 BEEP\n    20 END\n"),
            std::string::npos)
      << diff.out;

  // Status 0 here as for the differing programs above: only the output tells whether there are
  // changes.
  auto same = RunProgram("vexil", {"versions", "diff", "GAME.C60", "1", "1"}, dir.path());
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "");
}

TEST(VexilVersions, UsageErrorsAndMissingVersions) {
  TempDir dir;
  WriteText(dir / "A.TXT", "a\n");
  SaveKeeping(dir / "A.TXT", "b\n");
  // Status 2 stands for arguments that cannot be used, a missing folder and version 0 among them,
  // and 1 for a proper request that finds nothing: A.TXT has a single kept version, so 5 and 2 do
  // not exist.
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"versions"}, 2},
      {{"versions", "A.TXT", "B.TXT"}, 2},
      {{"versions", "restore", "A.TXT", "x"}, 2},
      {{"versions", "restore", "A.TXT", "0"}, 2},
      {{"versions", "diff", "A.TXT", "1", "2", "3"}, 2},
      {{"versions", "--dir", "missing", "A.TXT"}, 2},
      {{"versions", "restore", "A.TXT", "5"}, 1},
      {{"versions", "diff", "A.TXT", "2"}, 1},
  };
  for (const Case& c : cases) {
    auto r = RunProgram("vexil", c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
    EXPECT_NE(r.err, "");
  }
  EXPECT_EQ(ReadText(dir / "A.TXT"), "b\n") << "a failed restore leaves the file as it was";
}

}  // namespace
}  // namespace vexil::test
