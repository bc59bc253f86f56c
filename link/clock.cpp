// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/clock.h"

#include <thread>

namespace vexil {

// Waits in real time, either by counting loop passes or by watching the monotonic steady clock.
void Clock::Spin(uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) {
    // Without volatile the compiler could drop the loop, since nothing uses its result.
    volatile int k = 1;
    while (k < 10) {
      const int next = k + 1;
      k = next;
    }
  }
}

std::chrono::nanoseconds SteadyClock::Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyClock::Sleep(std::chrono::nanoseconds d) {
  if (d.count() <= 0) return;
  // The scheduler's granularity is far coarser than the bus's microsecond waits.
  constexpr auto kSpinBelow = std::chrono::microseconds(200);
  const auto end = std::chrono::steady_clock::now() + d;
  // A 1 ms wait sleeps 800 µs and spins out the rest, which absorbs a wake-up that is up to 200 µs
  // late.
  if (d > kSpinBelow) std::this_thread::sleep_for(d - kSpinBelow);
  while (std::chrono::steady_clock::now() < end) {
  }
}

void SteadyClock::Idle(std::chrono::nanoseconds d) {
  if (d.count() > 0) std::this_thread::sleep_for(d);
}

}  // namespace vexil
