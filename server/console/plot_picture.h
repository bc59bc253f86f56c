// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A function plot as the graphics page paints it: the curve, one row per pixel column, and for a
// new diagram its axes with their ticks and labels in the order they are drawn (a label's
// background covers what lies under it). The term is compiled and evaluated here, on the service
// thread; the page only paints the picture, in its pen colour.

#include <optional>
#include <string>
#include <vector>

#include "calc/plot_math.h"

namespace vexil {

// One mark of the axes: a line from (x, y) to (x2, y2), or a tick label, centred on x with its top
// at y (the x axis) or starting at x, centred on y (the y axis).
struct PlotMark {
  enum class Kind { line, label };
  Kind kind = Kind::line;
  int x = 0, y = 0, x2 = 0, y2 = 0;
  std::string text;
  bool centred = false;

  static PlotMark Line(int x, int y, int x2, int y2) {
    return {Kind::line, x, y, x2, y2, {}, false};
  }
  static PlotMark Label(int x, int y, std::string text, bool centred) {
    return {Kind::label, x, y, 0, 0, std::move(text), centred};
  }
  bool operator==(const PlotMark&) const = default;
};

struct PlotPicture {
  // The term does not compile: the page writes "Syntax-Error" in the complement of its colour.
  bool syntaxError = false;
  std::vector<std::optional<int>> curve;  // the row of each pixel column; nothing: a gap
  std::vector<PlotMark> axes;             // a new diagram's axes; empty for a curve that joins
  bool operator==(const PlotPicture&) const = default;
};

// The plot of term (upper case, in X) on a page of width x height pixels. first starts a new
// diagram from a to b and leaves its scale in state; a later curve joins it at that scale.
PlotPicture ComposePlot(const std::string& term, bool first, long double a, long double b,
                        int width, int height, calc::PlotState& state);

}  // namespace vexil
