// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/vexil/read_files.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/support.h"

namespace vexil {
namespace {

// Checks that a whole file replaces what the target held, be it a string or a byte vector, and
// that failures come back as errno values. The targets are filled beforehand, so an empty one
// proves that the call cleared it.
TEST(ReadFileInto, WholeFilesOrTheReasonWithNothingLeftOver) {
  test::TempDir dir;
  const std::string file = (dir / "F").string();
  // More than 64 KiB with zero bytes among them, the first one included, so a read that stops
  // early or at a zero byte is noticed.
  std::string big(70000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 31 >> 2);
  test::WriteText(dir / "F", big);
  std::string text = "left over";
  EXPECT_EQ(ReadFileInto(file, text), 0);
  EXPECT_EQ(text, big);
  test::WriteText(dir / "F", "");
  std::vector<uint8_t> bytes{1, 2, 3};
  EXPECT_EQ(ReadFileInto(file, bytes), 0);
  EXPECT_TRUE(bytes.empty());

  // No size beforehand: read on to the end.
  EXPECT_EQ(ReadFileInto("/proc/self/status", text), 0);
  EXPECT_NE(text.find("\nPid:"), std::string::npos);

  text = "left over";
  EXPECT_EQ(ReadFileInto((dir / "missing").string(), text), ENOENT);
  EXPECT_TRUE(text.empty());
  text = "left over";
  EXPECT_EQ(ReadFileInto(dir.path().string(), text), EISDIR);
  EXPECT_TRUE(text.empty());
}

TEST(CanOpenForReading, FilesButNotFoldersOrMissingOnes) {
  test::TempDir dir;
  test::WriteText(dir / "F", "x");
  EXPECT_TRUE(CanOpenForReading((dir / "F").string()));
  EXPECT_TRUE(CanOpenForReading("/dev/null"));
  // Linux lets a folder be opened for reading and fails only the read, so a successful open alone
  // would not rule it out.
  EXPECT_FALSE(CanOpenForReading(dir.path().string()));
  EXPECT_FALSE(CanOpenForReading((dir / "missing").string()));
  EXPECT_FALSE(CanOpenForReading(""));
}

}  // namespace
}  // namespace vexil
