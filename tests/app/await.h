// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the event loop until a condition holds, so that the service thread's calls into the window
// (which wait for the main thread) can be answered while a test waits for their effect.

#include <QCoreApplication>
#include <QElapsedTimer>

namespace vexil::app::test {

// True when cond held before timeoutMs passed.
template <typename Cond>
bool Await(Cond cond, int timeoutMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!cond() && t.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return cond();
}

}  // namespace vexil::app::test
