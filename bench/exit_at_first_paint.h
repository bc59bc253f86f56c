// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The child of a first-paint benchmark ends at the first paint of the widget it watches, so that
// its parent times start to picture.

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdlib>

namespace vexil::bench {

struct ExitAtFirstPaint : QObject {
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      QTimer::singleShot(0, [] { std::_Exit(0); });  // after the paint has been drawn
    }
    return QObject::eventFilter(o, e);
  }
};

}  // namespace vexil::bench
