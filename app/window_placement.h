// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the main window goes at a start: its stored client rectangle when a screen still shows
// it, otherwise the same size (shrunk to fit) on the screen that shows most of it.

#include <QList>
#include <QMargins>
#include <QRect>

namespace vexil::app {

// wanted: the client rectangle; available: each screen's free area (without panels); frame: the
// window manager's decoration around the client, which must fit on the screen too.
QRect PlaceOnScreens(const QRect& wanted, const QList<QRect>& available, const QMargins& frame);

// The size of a first start: preferred, but never larger than the screen's free area less the
// frame; centred on that area.
QRect DefaultPlacement(const QSize& preferred, const QRect& available, const QMargins& frame);

}  // namespace vexil::app
