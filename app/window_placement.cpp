// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_placement.h"

#include <algorithm>

namespace vexil::app {
namespace {

// The title bar must be reachable with the mouse: this much of the frame's top edge on one screen.
constexpr int kGrabWidth = 100;

bool TitleReachable(const QRect& outer, const QRect& screen) {
  // Only the top edge counts vertically; the window may hang out at the bottom.
  if (outer.top() < screen.top() || outer.top() > screen.bottom()) return false;
  const int left = std::max(outer.left(), screen.left());
  const int right = std::min(outer.right(), screen.right());
  // QRect edges are inclusive, hence the + 1. A frame at 1850 to 2649 on a screen ending at 1919
  // shows 70 pixels, too few. A frame narrower than kGrabWidth must show its whole width.
  return right - left + 1 >= std::min(kGrabWidth, outer.width());
}

QSize Shrunk(const QSize& client, const QRect& screen, const QMargins& frame) {
  const QSize room = screen.marginsRemoved(frame).size();
  // At least 1 x 1, even when the frame leaves no room.
  return client.boundedTo(room).expandedTo(QSize(1, 1));
}

}  // namespace

QRect PlaceOnScreens(const QRect& wanted, const QList<QRect>& available, const QMargins& frame) {
  if (available.isEmpty()) return wanted;
  const QRect outer = wanted.marginsAdded(frame);
  for (const QRect& screen : available) {
    // Returned unchanged, even if partly off the screen.
    if (TitleReachable(outer, screen)) return wanted;
  }
  // The screen that shows most of it; the first when none shows any.
  QRect best = available.front();
  long long bestArea = -1;
  for (const QRect& screen : available) {
    const QRect common = screen.intersected(outer);
    const long long area = common.isEmpty() ? 0 : 1LL * common.width() * common.height();
    // Strictly greater, so the earlier screen wins a tie.
    if (area > bestArea) best = screen, bestArea = area;
  }
  const QSize size = Shrunk(wanted.size(), best, frame);
  const QRect room = best.marginsRemoved(frame);
  // Moves the window no further than needed: with room 0 to 1919 and width 800, a wanted x of 1850
  // becomes 1120.
  const int x = std::clamp(wanted.x(), room.left(), room.right() - size.width() + 1);
  const int y = std::clamp(wanted.y(), room.top(), room.bottom() - size.height() + 1);
  return {QPoint(x, y), size};
}

QRect DefaultPlacement(const QSize& preferred, const QRect& available, const QMargins& frame) {
  const QSize size = Shrunk(preferred, available, frame);
  const QRect room = available.marginsRemoved(frame);
  // With room 1918 wide from 1 and width 800, x is 1 + 559 = 560.
  return {QPoint(room.left() + (room.width() - size.width()) / 2,
                 room.top() + (room.height() - size.height()) / 2),
          size};
}

}  // namespace vexil::app
