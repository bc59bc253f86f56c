// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "calc/plot_math.h"

namespace vexil::calc {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 375;

PlotState Scan(const char* term, long double a, long double b, TFunction& f, int width = kWidth) {
  f.Assign("F(X)", term);
  EXPECT_TRUE(f.Ok()) << term;
  return ScanPlot(f, a, b, width, kHeight);
}

TEST(PlotMath, SquareFromMinusTwoToTwo) {
  TFunction f;
  PlotState s = Scan("X^2", -2, 2, f);
  EXPECT_EQ(s.ymax, 4);
  EXPECT_GE(s.ymin, 0);
  EXPECT_LT(s.ymin, 1e-4L);
  EXPECT_EQ(PlotRow(s, s.ymax), 10);
  EXPECT_EQ(PlotRow(s, s.ymin), kHeight - 11);
  EXPECT_EQ(PlotColumn(s, -2, kWidth), 0);
  EXPECT_EQ(PlotColumn(s, 2, kWidth), kWidth - 1);

  std::vector<long double> xs;
  for (const XTick& t : XTicks(s, kWidth)) {
    xs.push_back(t.value);
    EXPECT_EQ(t.axis, t.value == 0);
    EXPECT_EQ(t.column, PlotColumn(s, t.value, kWidth));
  }
  EXPECT_EQ(xs, (std::vector<long double>{-2, -1, 0, 1}));  // the walk stops before xmax
  EXPECT_EQ(AxisColumn(s, kWidth), 320);                    // 639 / 4 * 2 = 319.5, halves to even

  std::vector<long double> ys;
  for (const YTick& t : YTicks(s)) {
    ys.push_back(t.value);
    EXPECT_EQ(t.label, t.value != 0);
    EXPECT_EQ(t.row, PlotRow(s, t.value));
  }
  EXPECT_EQ(ys, (std::vector<long double>{0, 1, 2, 3, 4}));

  auto rows = CurveRows(f, s, kWidth);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kWidth));
  EXPECT_EQ(rows.front(), 10);
  EXPECT_EQ(rows.back(), 10);
  EXPECT_EQ(rows[319], kHeight - 11);
}

TEST(PlotMath, ConstantGetsARangeAroundItsValue) {
  TFunction f;
  PlotState s = Scan("5", 0, 1, f);
  EXPECT_EQ(s.ymin, -7);
  EXPECT_EQ(s.ymax, 7);
  for (const auto& row : CurveRows(f, s, kWidth))
    EXPECT_EQ(row, 61);
}

TEST(PlotMath, GapsAndTheirNeighbours) {
  // 513 columns make the step 1/256, so one column falls exactly on x = 0.
  TFunction f;
  PlotState s = Scan("1/X", -1, 1, f, 513);
  EXPECT_LT(s.ymin, -200);
  EXPECT_GT(s.ymax, 200);
  auto rows = CurveRows(f, s, 513);
  EXPECT_FALSE(rows[256].has_value());
  EXPECT_TRUE(rows[255].has_value() && rows[257].has_value());
  EXPECT_EQ(rows[257], 10);            // 1/(1/256) is the largest value
  EXPECT_EQ(rows[255], kHeight - 11);  // and its negative the smallest
}

TEST(PlotMath, NoFiniteValueLeavesOnlyTheXAxis) {
  TFunction f;
  PlotState s = Scan("SQR(X)", -2, -1, f);
  EXPECT_EQ(s.ymin, 1e99L);
  EXPECT_EQ(s.ymax, -1e99L);
  EXPECT_EQ(PlotRow(s, 0), 187);  // halfway down
  EXPECT_TRUE(YTicks(s).empty());
  EXPECT_FALSE(XTicks(s, kWidth).empty());
  for (const auto& row : CurveRows(f, s, kWidth))
    EXPECT_FALSE(row.has_value());
}

TEST(PlotMath, RangeBelowZeroHasNoYAxisInside) {
  TFunction f;
  PlotState s = Scan("X", -3, -1, f);
  for (const XTick& t : XTicks(s, kWidth))
    EXPECT_FALSE(t.axis);
  EXPECT_GT(*AxisColumn(s, kWidth), kWidth - 1);
}

TEST(PlotMath, TickWalksStayInsideFarRanges) {
  TFunction f;
  PlotState s = Scan("SIN(X)", 1e6L, 1e6L + 1, f);
  auto ticks = XTicks(s, kWidth);
  ASSERT_FALSE(ticks.empty());
  EXPECT_LE(ticks.size(), 21u);
  // The last multiple below the range, then those inside it.
  EXPECT_NEAR(static_cast<double>(ticks.front().value), 1e6 - 0.1, 1e-9);
  EXPECT_NEAR(static_cast<double>(ticks[1].value), 1e6, 1e-9);
  EXPECT_EQ(ticks[1].column, 0);
  EXPECT_LT(ticks.back().value, s.xmax);
}

TEST(PlotMath, FlatCurvesKeepTheirLabelsAndTinyScalesAreCapped) {
  TFunction f;
  PlotState wide = Scan("SIN(X)", 0, 1e6L, f);
  auto ys = YTicks(wide);
  ASSERT_FALSE(ys.empty());
  EXPECT_TRUE(ys.back().label);  // 1 / 1e6 of the x range, but not of the y range

  PlotState flat = Scan("X*1E-12", 0, 1, f);
  EXPECT_EQ(flat.scale, 100);
}

TEST(PlotMath, TickDistances) {
  struct Case {
    long double lo, hi;
    std::optional<long double> d;
  };
  for (const Case& c :
       {Case{-2, 2, 1}, Case{0, 0.004L, 0.001L}, Case{0, 1e6L, 1e5L}, Case{0, 25, 10},
        Case{0, 0.19L, 0.01L}, Case{0, 0.3L, 0.1L}, Case{1, 1, std::nullopt},
        Case{2, 1, std::nullopt}, Case{1e99L, -1e99L, std::nullopt}}) {
    auto d = TickDistance(c.lo, c.hi);
    ASSERT_EQ(d.has_value(), c.d.has_value()) << static_cast<double>(c.hi - c.lo);
    if (d) {
      EXPECT_NEAR(static_cast<double>(*d), static_cast<double>(*c.d), 1e-18)
          << static_cast<double>(c.hi - c.lo);
    }
  }
}

TEST(PlotMath, TickLabels) {
  EXPECT_EQ(TickLabel(0.1L + 0.2L), "0.3");
  EXPECT_EQ(TickLabel(-3), "-3");
  EXPECT_EQ(TickLabel(1e-20L), "1E-20");
  EXPECT_EQ(TickLabel(2.5L, ','), "2,5");
}

TEST(PlotMath, PlotBeforeAnyRangeIsTheLineAtRowTen) {
  TFunction f;
  f.Assign("F(X)", "X+3");
  for (const auto& row : CurveRows(f, PlotState{}, 8))
    EXPECT_EQ(row, 10);
}

}  // namespace
}  // namespace vexil::calc
