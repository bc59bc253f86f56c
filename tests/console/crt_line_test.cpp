// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/crt_line.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vexil {
namespace {

using Cells = std::vector<ScreenChar>;

Cells CellsOf(const CrtLine& line) {
  return Cells(line.begin(), line.end());
}

// Runs start where the colours change and nowhere else.
bool RunsAreCanonical(const CrtLine& line) {
  const auto runs = line.Runs();
  if (line.empty()) return runs.empty();
  if (runs.empty() || runs[0].start != 0) return false;
  for (size_t i = 1; i < runs.size(); ++i) {
    if (runs[i].start <= runs[i - 1].start || runs[i].start >= line.size()) return false;
    if (runs[i].color == runs[i - 1].color && runs[i].back == runs[i - 1].back) return false;
  }
  return true;
}

// Every operation against a plain array of cells, in random order: what the line holds, cell by
// cell, is what the array holds.
TEST(CrtLine, HoldsWhatAPlainArrayOfCellsHolds) {
  std::mt19937 random(11);
  const CrtColor colors[] = {crt::kSilver, crt::kRed, crt::kBlue};
  for (int round = 0; round < 200; ++round) {
    CrtLine line;
    Cells model;
    for (int op = 0; op < 40; ++op) {
      const CrtColor fg = colors[random() % 3], bg = colors[random() % 3];
      const ScreenChar fill{u' ', crt::kSilver, colors[random() % 3]};
      switch (random() % 6) {
        case 0:
        case 1:
        case 2: {
          const size_t col = random() % 30, n = 1 + random() % 8;
          std::string text;
          for (size_t i = 0; i < n; ++i)
            text.push_back(static_cast<char>('a' + random() % 26));
          line.Write(col, text.data(), n, fg, bg, fill);
          if (model.size() < col) model.resize(col, fill);
          if (model.size() < col + n) model.resize(col + n);
          for (size_t i = 0; i < n; ++i)
            model[col + i] = ScreenChar{static_cast<char16_t>(text[i]), fg, bg};
          break;
        }
        case 3: {
          const size_t n = random() % 35;
          line.Resize(n, fill);
          model.resize(n, fill);
          break;
        }
        case 4:
          if (!model.empty()) {
            const size_t col = random() % model.size();
            line.SetChar(col, u'#');
            model[col].Char = u'#';
          }
          break;
        case 5: {
          const size_t from = random() % 30, to = random() % 40;
          const CrtLine piece = line.Slice(from, to);
          Cells want;
          for (size_t i = from; i < std::min(to, model.size()); ++i)
            want.push_back(model[i]);
          ASSERT_EQ(CellsOf(piece), want) << "round " << round;
          ASSERT_TRUE(RunsAreCanonical(piece));
          CrtLine joined = line;
          joined.Append(piece);
          Cells both = model;
          both.insert(both.end(), want.begin(), want.end());
          ASSERT_EQ(CellsOf(joined), both) << "round " << round;
          ASSERT_TRUE(RunsAreCanonical(joined));
          break;
        }
      }
      ASSERT_EQ(CellsOf(line), model) << "round " << round << ", operation " << op;
      ASSERT_TRUE(RunsAreCanonical(line)) << "round " << round << ", operation " << op;
    }
  }
}

TEST(CrtLine, PlainTextCostsTwoBytesACellAndOneRun) {
  CrtLine line;
  const std::string text(72, 'x');
  for (size_t at = 0; at < text.size(); at += 8)
    line.Write(at, text.data() + at, 8, crt::kSilver, crt::kBlack, ScreenChar{});
  EXPECT_EQ(line.Runs().size(), 1u);
  line.Compact();
  EXPECT_LE(line.HeapBytes(), 2 * (72 + 1) + sizeof(CrtLine::Run));
}

}  // namespace
}  // namespace vexil
