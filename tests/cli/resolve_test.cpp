// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/support.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

TEST(VexilResolve, FoundOrTarget) {
  TempDir dir;
  fs::create_directories(dir / "b/old");
  WriteText(dir / "b/old/prog.c60", "x");
  WriteText(dir / "here.txt", "x");
  // Existing files are looked for in a and b, and in folders below them, as b/old shows. A new
  // file goes to the first entry, a, even though that folder does not exist.
  WriteText(dir / "table.red", "*.C60 = a ; b\r\n");

  struct Case {
    std::string name, want;
  } cases[] = {
      {"PROG.C60", "found: b/old/prog.c60\n"},
      {"NEW.C60", "target: a/NEW.C60\n"},
      {"HERE.TXT", "found: here.txt\n"},
      {"NEW.TXT", "target: NEW.TXT\n"},
      {"B\\OLD\\PROG.C60", "found: b/old/prog.c60\n"},
      {"NEW\\DIR\\X.C60", "target: NEW/DIR/X.C60\n"},
  };
  // A name that brings its own folder bypasses the table, and its backslashes become slashes.
  // TABLE.RED itself is also found despite its lower-case name on disk.
  for (const auto& c : cases) {
    auto r = RunProgram("vexil", {"resolve", c.name, "--red", "TABLE.RED"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.want);
  }
  EXPECT_FALSE(fs::exists(dir / "NEW")) << "resolving must not create folders";
}

TEST(VexilResolve, UsageErrors) {
  TempDir dir;
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"resolve"},
                                             {"resolve", "A", "B"},
                                             {"resolve", "A", "--red"},
                                             {"resolve", "--x", "A"},
                                             {"resolve", "A", "--red", "missing.red"}}) {
    auto r = RunProgram("vexil", args, dir.path());
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
  }
}

}  // namespace
}  // namespace vexil::test
