// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/timing/device_clock.h"

#include <charconv>

namespace vexil {
namespace {

// Measured times start on a line of their own.
void OwnLine(ConsoleRole& console, const std::string& text) {
  // A column other than 1 means the line already holds text, so an empty WriteLn ends it first.
  if (console.WhereX() != 1) console.WriteLn("");
  console.WriteLn(text);
}

}  // namespace

DeviceClock::DeviceClock()
    : DeviceClock([] { return std::chrono::system_clock::now(); },
                  [] { return std::chrono::steady_clock::now(); }) {}

// start_ and stopwatch_ call the members, not the moved-from parameters; this relies on wall_ and
// counter_ being declared before them.
DeviceClock::DeviceClock(WallClock wall, Counter counter)
    : wall_(std::move(wall)),
      counter_(std::move(counter)),
      start_(wall_()),
      stopwatch_(counter_()) {}

std::chrono::milliseconds DeviceClock::SinceStart() const {
  const auto d = std::chrono::duration_cast<std::chrono::milliseconds>(wall_() - start_);
  // A clock set back by the user gives no negative time.
  return d.count() < 0 ? std::chrono::milliseconds(0) : d;
}

void ShowElapsed(const ServerContext& context, const DeviceClock& clock) {
  OwnLine(context.console, "measured time: " + context.window.LongTimeText(clock.SinceStart()));
}

void ShowStopwatch(ConsoleRole& console, const DeviceClock& clock) {
  const double us = static_cast<double>(clock.Stopwatch().count()) / 1000.0;
  char buf[64];
  // to_chars writes no terminating zero, hence the string built up to r.ptr. 1500 ns is 1.5 here
  // and prints as "1.5".
  const auto r = std::to_chars(buf, buf + sizeof buf, us);
  // The escape is the single byte B5; it ends before the "s", which is no hex digit.
  OwnLine(console, "measured time: " + std::string(buf, r.ptr) + "\xB5s");
}

}  // namespace vexil
