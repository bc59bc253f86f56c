// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/console/plot_picture.h"

#include <exception>

#include "calc/calc.h"

namespace vexil {

namespace {

// The x axis with its ticks and labels, then the y axis's ticks and labels. A failure of the
// arithmetic ends the axes where it happens; what was composed before stands.
void ComposeAxes(const calc::PlotState& state, int width, int height,
                 std::vector<PlotMark>& marks) {
  try {
    const std::optional<int> row0 = calc::PlotRow(state, 0);
    if (!row0) return;
    marks.push_back(PlotMark::Line(0, *row0, width - 1, *row0));
    int axis = calc::AxisColumn(state, width).value_or(0);
    for (const calc::XTick& t : calc::XTicks(state, width)) {
      if (t.axis) {
        marks.push_back(PlotMark::Line(t.column, 0, t.column, height - 1));
        axis = t.column;
      } else {
        marks.push_back(PlotMark::Line(t.column, *row0 - 5, t.column, *row0 + 5));
        marks.push_back(PlotMark::Label(t.column, *row0 + 10, calc::TickLabel(t.value), true));
      }
    }
    for (const calc::YTick& u : calc::YTicks(state)) {
      marks.push_back(PlotMark::Line(axis - 5, u.row, axis + 5, u.row));
      if (u.label)
        marks.push_back(PlotMark::Label(axis + 10, u.row, calc::TickLabel(u.value), false));
    }
  } catch (const std::exception&) {
    // The axes end here; the curve stands.
  }
}

}  // namespace

PlotPicture ComposePlot(const std::string& term, bool first, long double a, long double b,
                        int width, int height, calc::PlotState& state) {
  PlotPicture picture;
  calc::FunctionRegistry functions;
  calc::TFunction f(functions);
  f.Assign("F(X)", term);
  if (!f.Ok()) {
    picture.syntaxError = true;
    return picture;
  }
  if (first) state = calc::ScanPlot(f, a, b, width, height);
  picture.curve = calc::CurveRows(f, state, width);
  if (first) ComposeAxes(state, width, height, picture.axes);
  return picture;
}

}  // namespace vexil
