// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The arithmetic of the function plot: scanning a function for its y range, the scale and its
// fallbacks, the pixel row of a value and the column of an x, and the tick walks of the axes.
// Drawing is the widget's; these functions only compute where things go.

#include <optional>
#include <string>
#include <vector>

#include "calc/calc.h"

namespace vexil::calc {

// The state a ranged plot leaves for the curves drawn after it (all zero before the first).
struct PlotState {
  long double xmin = 0, xmax = 0;
  long double step = 0;            // x distance between two pixel columns
  long double ymin = 0, ymax = 0;  // smallest and largest finite values found
  long double scale = 0;           // pixels per unit of y; negative, rows grow downward
};

// Evaluates f across [a, b] at one point per column and scales y so that ymax lands on row 10
// and ymin on row height - 11. A constant function gets a range around its value; a function
// without any finite value keeps ymin = 1e99 and ymax = -1e99.
PlotState ScanPlot(TFunction& f, long double a, long double b, int width, int height);

// round((y - ymax) * scale + 10), halves to even; nothing when y has no pixel row.
std::optional<int> PlotRow(const PlotState& s, long double y);
// round((width - 1) / (xmax - xmin) * (x - xmin)); nothing when that fails.
std::optional<int> PlotColumn(const PlotState& s, long double x, int width);

// The curve: for each pixel column the row of f there, or nothing for a gap.
std::vector<std::optional<int>> CurveRows(TFunction& f, const PlotState& s, int width);

// 10^trunc(log10((hi - lo) / 2) - 1), times 10 when that leaves more than 20 ticks; nothing for
// an empty or unusable range.
std::optional<long double> TickDistance(long double lo, long double hi);

struct XTick {
  long double value;
  int column;
  bool axis;  // the tick at zero, where the y axis stands
};
// Multiples of the tick distance below xmax, from the first one in the range (or, when the range
// starts above 0, the last one below it).
std::vector<XTick> XTicks(const PlotState& s, int width);

// The column of the y axis: that of x = 0 (also when it lies outside the window).
std::optional<int> AxisColumn(const PlotState& s, int width);

struct YTick {
  long double value;
  int row;
  bool label;  // false for the tick at zero, whose label would sit on the x axis
};
// Multiples of the tick distance up to ymax, starting as the x ticks do.
std::vector<YTick> YTicks(const PlotState& s);

// A tick label: 15 significant digits so that rounding does not show, with the given decimal
// separator.
std::string TickLabel(long double value, char decimalSeparator = '.');

}  // namespace vexil::calc
