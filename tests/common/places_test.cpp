// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/vexil/places.h"

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

// Checks how paths are resolved and compared, running a table of names over a small tree of
// folders and links. The expected places are built on root, which is itself resolved first, so a
// link on the way to the temporary folder cannot upset the comparison.
TEST(RealPlace, ResolvesLinksWhereTheyStand) {
  test::TempDir dir;
  const fs::path root = RealPlace(dir.path());
  fs::create_directories(root / "a" / "b");
  fs::create_directory_symlink(root / "a" / "b", root / "TOB");
  fs::create_directory_symlink("a/b", root / "RELTOB");
  fs::create_symlink(root / "a" / "missing", root / "DANGLING");
  fs::create_symlink("LOOP", root / "LOOP");
  struct Case {
    const char* name;
    // Decides about a link in the last place: TOB gives a/b with true and stays TOB with false.
    bool followLast;
    const char* place;  // below root
  } cases[] = {
      {"a/b/../b/./f", true, "a/b/f"},
      {"TOB/..", true, "a"},  // the link's target, up one
      {"RELTOB/f", true, "a/b/f"},
      {"RELTOB/../../x", true, "x"},
      {"TOB", true, "a/b"},
      {"TOB", false, "TOB"},  // the link itself
      {"TOB/", false, "TOB"},
      {"a/TOB/f", true, "a/TOB/f"},  // a missing name is taken as written
      {"DANGLING", true, "a/missing"},
      {"DANGLING", false, "DANGLING"},
      {"LOOP", true, "LOOP"},  // followed as far as the system would, then left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RealPlace(root / c.name, c.followLast), (root / c.place).lexically_normal());
  }
  // For a root such as /tmp/x, ../.. climbs to / and the relative path leads down to root again.
  EXPECT_EQ(RealPlace(root / "../.." / root.relative_path()), root);
  EXPECT_EQ(RealPlace("/.."), fs::path("/"));
}

TEST(IsWithin, ComparesWholeElements) {
  EXPECT_TRUE(IsWithin("/srv/data", "/srv/data"));
  EXPECT_TRUE(IsWithin("/srv/data/", "/srv/data/x/y"));
  // A shared beginning of the text is not enough: "database" starts with "data" but is another
  // folder.
  EXPECT_FALSE(IsWithin("/srv/data", "/srv/database"));
  EXPECT_FALSE(IsWithin("/srv/data", "/srv"));
}

}  // namespace
}  // namespace vexil
