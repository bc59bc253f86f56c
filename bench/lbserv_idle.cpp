// SPDX-License-Identifier: GPL-3.0-or-later
// CPU use of the text-mode servers' wait for the next command message while the bus is quiet,
// on a real clock (user and system time from getrusage), against a bare loop of 2 ms sleeps, the
// desktop server's idle poll: half a second of each in alternating rounds. The real-mode build
// spun here: 100 % of a core.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/ratios.h"

#include "dos/lbserv/sbus.h"

namespace vexil::lbserv {
namespace {

// A Linkbox whose handheld never starts an exchange: HSK high, BAV released.
class QuietLinkbox final : public PortIo {
 public:
  bool Open() override { return true; }
  bool IsOpen() const override { return true; }
  void Close() override {}
  uint16_t NumPorts() override { return 1; }
  void SelectPort(uint16_t) override {}
  uint16_t SelectedBase() override { return 0x378; }
  void AddNewLpt(uint16_t) override {}
  uint8_t Read(uint16_t port) override { return port == 0x379 ? 0x80 : 0; }
  void Write(uint16_t, uint8_t) override {}
  std::string Name() const override { return "quiet Linkbox"; }
  std::string Reason() const override { return {}; }
  Clock& GetClock() override { return clock_; }

 private:
  SteadyClock clock_;
};

std::chrono::microseconds ProcessCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto tv = [](const timeval& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
  };
  return tv(usage.ru_utime) + tv(usage.ru_stime);
}

// Processor seconds per second of real time while f runs for `span`.
template <typename F>
double CpuShare(std::chrono::milliseconds span, F f) {
  const auto wallStart = std::chrono::steady_clock::now();
  const auto cpuStart = ProcessCpu();
  f(wallStart + span);
  const auto wall = std::chrono::steady_clock::now() - wallStart;
  return static_cast<double>((ProcessCpu() - cpuStart).count()) /
         static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(wall).count());
}

}  // namespace
}  // namespace vexil::lbserv

int main() {
  using namespace vexil::lbserv;
  using Clock = std::chrono::steady_clock;
  QuietLinkbox port;
  Sbus bus(port, LinkKind::standard, 0x378, kLbservPacing, LoopPassTime());
  auto wait = [&](Clock::time_point end) {
    bus.SetStopCheck([end] { return Clock::now() >= end; });
    try {
      bus.WaitMsg();
    } catch (const LinkStopped&) {
    }
  };
  auto bare = [](Clock::time_point end) {
    vexil::SteadyClock clock;
    while (Clock::now() < end)
      clock.Idle(std::chrono::milliseconds(2));
  };
  constexpr std::chrono::milliseconds kSpan{500};
  std::vector<double> ratios, floor;
  for (int round = 0; round < 8; ++round) {
    double ours, peer;
    if (round % 2 == 0) {
      ours = CpuShare(kSpan, wait);
      peer = CpuShare(kSpan, bare);
    } else {
      peer = CpuShare(kSpan, bare);
      ours = CpuShare(kSpan, wait);
    }
    ratios.push_back(peer / std::max(ours, 1e-9));
    floor.push_back(peer);
  }
  const vexil::bench::Spread r = vexil::bench::SpreadOf(ratios);
  const vexil::bench::Spread p = vexil::bench::SpreadOf(floor);
  char peer[64];
  std::snprintf(peer, sizeof peer, "2 ms sleeps %.2f %% of a core", 100 * p.median);
  vexil::bench::RatioTable table;
  table.Add(vexil::bench::RatioRow{"CPU of lbserv's idle wait: bare 2 ms sleeps / wait", r.median,
                                   0.8, r.low, r.high, peer});
  table.Print();
  return 0;
}
