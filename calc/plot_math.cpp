// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/plot_math.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vexil::calc {

namespace {

constexpr int kMaxTicks = 1000;  // a tick distance always leaves about 20; this only guards

std::optional<int> ToPixel(long double v) {
  if (!std::isfinite(v) || std::fabs(v) > 1e9L) return std::nullopt;
  return static_cast<int>(std::rint(v));  // halves to even
}

// Where a tick walk starts, as a multiple of d. Walking from 0 in steps of d meets every multiple
// from the first one at or above lo, and from 0 itself when lo is above 0; of the latter only
// the last one below lo can still show at the window's edge, so the walk starts there.
long double FirstMultiple(long double lo, long double d) {
  long double k = std::ceil(lo / d);
  return lo > 0 ? k - 1 : k;
}

// The i-th multiple of d from the first; +0 turns -0 into 0.
long double Multiple(long double first, int i, long double d) {
  return (first + static_cast<long double>(i)) * d + 0.0L;
}

}  // namespace

PlotState ScanPlot(TFunction& f, long double a, long double b, int width, int height) {
  PlotState s;
  s.xmin = a;
  s.xmax = b;
  s.step = width > 1 ? (b - a) / static_cast<long double>(width - 1) : 0;
  s.ymin = 1e99L;
  s.ymax = -1e99L;
  // x accumulates by the step; the count bound ends the walk should the step not advance x.
  std::vector<long double> xs;
  long double x = a;
  for (int i = 0; i <= width && x <= b; ++i, x += s.step)
    xs.push_back(x);
  long double last = 0;
  for (const auto& y : f.EvalEach(xs)) {
    last = 0;
    if (!y || !std::isfinite(*y)) continue;
    last = *y;
    if (*y > s.ymax) s.ymax = *y;
    if (*y < s.ymin) s.ymin = *y;
  }
  const long double rows = static_cast<long double>(height - 21);
  long double span = s.ymin - s.ymax;
  if (span == 0 || !std::isfinite(span)) {
    // A constant function: a range around its value.
    long double v = std::fabs(last);
    s.ymin = -1.2L * v - 1;
    s.ymax = 1.2L * v + 1;
    if (!std::isfinite(s.ymin) || !std::isfinite(s.ymax)) {
      s.ymin = -1;
      s.ymax = 1;
    }
    span = s.ymin - s.ymax;
    if (!std::isfinite(span)) span = -2;
  }
  s.scale = rows / span;
  if (std::fabs(s.scale) > 1e10L) s.scale = 100;
  return s;
}

std::optional<int> PlotRow(const PlotState& s, long double y) {
  return ToPixel((y - s.ymax) * s.scale + 10);
}

std::optional<int> PlotColumn(const PlotState& s, long double x, int width) {
  return ToPixel(static_cast<long double>(width - 1) / (s.xmax - s.xmin) * (x - s.xmin));
}

std::vector<std::optional<int>> CurveRows(TFunction& f, const PlotState& s, int width) {
  std::vector<long double> xs;
  xs.reserve(width > 0 ? static_cast<std::size_t>(width) : 0);
  long double x = s.xmin;
  for (int i = 0; i < width; ++i, x += s.step)
    xs.push_back(x);
  std::vector<std::optional<int>> rows;
  rows.reserve(xs.size());
  for (const auto& y : f.EvalEach(xs))
    rows.push_back(y ? PlotRow(s, *y) : std::nullopt);
  return rows;
}

std::optional<long double> TickDistance(long double lo, long double hi) {
  const long double range = hi - lo;
  if (!(range > 0) || !std::isfinite(range)) return std::nullopt;
  long double d = std::pow(10.0L, std::trunc(std::log10(range / 2) - 1));
  if (!(d > 0) || !std::isfinite(d)) return std::nullopt;
  if (range / d > 20) d *= 10;
  return d;
}

std::vector<XTick> XTicks(const PlotState& s, int width) {
  std::vector<XTick> ticks;
  const auto d = TickDistance(s.xmin, s.xmax);
  if (!d) return ticks;
  const long double range = s.xmax - s.xmin;
  const long double first = FirstMultiple(s.xmin, *d);
  for (int i = 0; i < kMaxTicks; ++i) {
    const long double t = Multiple(first, i, *d);
    if (!(t < s.xmax)) break;
    const auto col = PlotColumn(s, t, width);
    if (!col) break;
    ticks.push_back({t, *col, std::fabs(t / range) <= 1e-6L});
  }
  return ticks;
}

std::optional<int> AxisColumn(const PlotState& s, int width) {
  return PlotColumn(s, 0, width);
}

std::vector<YTick> YTicks(const PlotState& s) {
  std::vector<YTick> ticks;
  const auto e = TickDistance(s.ymin, s.ymax);
  if (!e) return ticks;
  const long double range = s.ymax - s.ymin;
  const long double first = FirstMultiple(s.ymin, *e);
  for (int i = 0; i < kMaxTicks; ++i) {
    const long double u = Multiple(first, i, *e);
    if (!(u <= s.ymax)) break;
    const auto row = PlotRow(s, u);
    if (!row) break;
    // The zero test is relative to the y range: ticks of a flat curve keep their labels.
    ticks.push_back({u, *row, std::fabs(u / range) > 1e-5L});
  }
  return ticks;
}

std::string TickLabel(long double value, char decimalSeparator) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::string s(buf, r.ptr);
  for (char& c : s) {
    if (c == 'e') c = 'E';
    if (c == '.') c = decimalSeparator;
  }
  return s;
}

}  // namespace vexil::calc
