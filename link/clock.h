// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every wait of the link goes through a Clock, so that the simulator (and an outside peer behind
// the socket backend) can run the link in virtual time, deterministically.

#include <chrono>
#include <cstdint>

namespace vexil {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time; only differences mean anything.
  virtual std::chrono::nanoseconds Now() = 0;
  // Lets d pass. Real clocks sleep (or spin for short waits); virtual clocks advance.
  virtual void Sleep(std::chrono::nanoseconds d) = 0;
  // Lets at least d pass where precision does not matter (polling between exchanges): real
  // clocks give the processor away for all of it. Virtual clocks advance as for Sleep.
  virtual void Idle(std::chrono::nanoseconds d) { Sleep(d); }
  // A counted busy loop of n passes, each counting a local from 1 to 10: the pacing of the
  // links that have no timer. Virtual clocks turn the passes into time instead of burning them.
  virtual void Spin(uint64_t n);
};

// std::chrono::steady_clock: short waits spin, longer ones sleep.
class SteadyClock final : public Clock {
 public:
  std::chrono::nanoseconds Now() override;
  void Sleep(std::chrono::nanoseconds d) override;
  void Idle(std::chrono::nanoseconds d) override;
};

}  // namespace vexil
