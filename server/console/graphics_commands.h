// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command language of the screen's graphics page: one received line such as
// "PENCOLOR(12):MOVETO(0,0):LINETO(100,50)", read command by command and drawn on the host's
// graphics page.

#include <cstdint>
#include <string>

#include "calc/plot_math.h"
#include "console/crt_console.h"
#include "server/host.h"

namespace vexil {

struct GraphicsOutcome {
  // false: the line did not begin with a command (or went on with something else); it is text
  // and nothing has been replied.
  bool graphics = true;
  uint8_t status = 0;  // 0, or 13 after a syntax error (the rest of the line is dropped)
};

// The colour of a palette number: 1-15 as the sixteen-colour palette, anything else black.
CrtColor PaletteColor(long n);

// Runs the commands of line on graphics, each as soon as it has been read; a command with an error
// is not performed. Without a graphics page the line is read all the same, for its status. A
// function plot is composed here and only painted by the page; plot is the diagram later curves
// join.
GraphicsOutcome RunGraphicsLine(const std::string& line, GraphicsRole* graphics,
                                calc::PlotState& plot);

}  // namespace vexil
