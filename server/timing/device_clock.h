// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The time the screen and timer devices measure from: one start time, set by the timer's open
// and by the screen's "store start time", and the high-resolution stopwatch of the screen.
// The clocks are replaceable so that a test fixes what "now" is.

#include <chrono>
#include <functional>
#include <string>

#include "server/device.h"

namespace vexil {

class DeviceClock {
 public:
  using WallClock = std::function<std::chrono::system_clock::time_point()>;
  using Counter = std::function<std::chrono::steady_clock::time_point()>;

  DeviceClock();
  DeviceClock(WallClock wall, Counter counter);

  std::chrono::system_clock::time_point Now() const { return wall_(); }

  // Both measure from the server's start until they are first set.
  void StartTime() { start_ = wall_(); }
  std::chrono::milliseconds SinceStart() const;
  void StartStopwatch() { stopwatch_ = counter_(); }
  std::chrono::nanoseconds Stopwatch() const { return counter_() - stopwatch_; }

 private:
  WallClock wall_;
  Counter counter_;
  std::chrono::system_clock::time_point start_;
  std::chrono::steady_clock::time_point stopwatch_;
};

// "measured time: " and the time since the start time, on a line of its own.
void ShowElapsed(const ServerContext& context, const DeviceClock& clock);
// "measured time: " and the microseconds on the stopwatch, shortest form, then "µs".
void ShowStopwatch(ConsoleRole& console, const DeviceClock& clock);

}  // namespace vexil
