#pragma once
// Every wait of the link goes through a Clock, so that the simulator (and an outside peer behind
// the socket backend) can run the link in virtual time, deterministically.

#include <chrono>

namespace vexil {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time; only differences mean anything.
  virtual std::chrono::nanoseconds Now() = 0;
  // Lets d pass. Real clocks sleep (or spin for short waits); virtual clocks advance.
  virtual void Sleep(std::chrono::nanoseconds d) = 0;
};

// std::chrono::steady_clock: short waits spin, longer ones sleep.
class SteadyClock final : public Clock {
 public:
  std::chrono::nanoseconds Now() override;
  void Sleep(std::chrono::nanoseconds d) override;
};

}  // namespace vexil
