// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/vexil/line_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vexil {
namespace {

std::vector<std::string_view> Views(const std::vector<std::string>& lines) {
  return {lines.begin(), lines.end()};
}

// The length of a longest common subsequence, by the textbook table: the edit is shortest when
// it keeps exactly that many lines.
size_t CommonLines(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::vector<size_t>> t(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j)
      t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
  return t[a.size()][b.size()];
}

TEST(LineDiff, TheEditTurnsOneTextIntoTheOtherWithTheFewestChanges) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    // Few distinct lines, so that texts share lines in many orders.
    auto text = [&random] {
      std::vector<std::string> lines(random() % 12);
      for (auto& l : lines)
        l = std::string(1, static_cast<char>('a' + random() % 4));
      return lines;
    };
    const std::vector<std::string> a = text(), b = text();
    const std::vector<DiffLine> edit = DiffLines(Views(a), Views(b));
    std::vector<std::string> fromA, toB;
    size_t kept = 0;
    for (const DiffLine& d : edit) {
      if (d.op != DiffOp::kAdded) fromA.emplace_back(d.text);
      if (d.op != DiffOp::kRemoved) toB.emplace_back(d.text);
      if (d.op == DiffOp::kSame) ++kept;
    }
    ASSERT_EQ(fromA, a) << "round " << round;
    ASSERT_EQ(toB, b) << "round " << round;
    ASSERT_EQ(kept, CommonLines(a, b)) << "round " << round;
  }
}

TEST(LineDiff, UnifiedFormNumbersTheHunksAsDiffDoes) {
  struct Case {
    std::string a, b, want;
  } cases[] = {
      {"1\n2\n3\n", "1\n2\n3\n", ""},
      {"10 PRINT\r\n20 END\r\n", "10 PRINT\r\n15 BEEP\r\n20 END\r\n",
       "--- old\n+++ new\n@@ -1,2 +1,3 @@\n 10 PRINT\n+15 BEEP\n 20 END\n"},
      {"a\n", "", "--- old\n+++ new\n@@ -1 +0,0 @@\n-a\n"},
      {"", "a\nb", "--- old\n+++ new\n@@ -0,0 +1,2 @@\n+a\n+b\n"},
      {"q\n", "r\n", "--- old\n+++ new\n@@ -1 +1 @@\n-q\n+r\n"},
      // Two changes more than twice the context apart make two hunks.
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", "x\n2\n3\n4\n5\n6\n7\n8\n9\ny\n",
       "--- old\n+++ new\n@@ -1,4 +1,4 @@\n-1\n+x\n 2\n 3\n 4\n@@ -7,4 +7,4 @@\n 7\n 8\n 9\n-10\n"
       "+y\n"},
      // Changes closer than that share one.
      {"1\n2\n3\n4\n5\n6\n", "x\n2\n3\n4\n5\ny\n",
       "--- old\n+++ new\n@@ -1,6 +1,6 @@\n-1\n+x\n 2\n 3\n 4\n 5\n-6\n+y\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UnifiedDiff("old", "new", c.a, c.b), c.want) << c.b;
}

}  // namespace
}  // namespace vexil
