// SPDX-License-Identifier: GPL-3.0-or-later
// CPU use of the service loop while no handheld opens an exchange: the loop tests BAV every 2 ms
// on a real clock. The port is the simulated Slotbus with an idle handheld, its registers read
// as on the real Linkbox, but the waits are real time. Reported as the process's CPU time (user
// and system, from getrusage) over the wall time, in percent of one core, beside the floor: a
// thread that only wakes every 2 ms.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "link/bus_link.h"
#include "link/sim_bus.h"
#include "server/headless_host.h"
#include "server/peripheral_server.h"

namespace vexil {
namespace {

// The simulator's registers on the real clock.
class RealTimeSim final : public PortIo {
 public:
  RealTimeSim() : sim_(Config()) {}
  bool Open() override { return sim_.Open(); }
  bool IsOpen() const override { return sim_.IsOpen(); }
  void Close() override { sim_.Close(); }
  uint16_t NumPorts() override { return sim_.NumPorts(); }
  void SelectPort(uint16_t n) override { sim_.SelectPort(n); }
  uint16_t SelectedBase() override { return sim_.SelectedBase(); }
  void AddNewLpt(uint16_t base) override { sim_.AddNewLpt(base); }
  uint8_t Read(uint16_t port) override { return sim_.Read(port); }
  void Write(uint16_t port, uint8_t value) override { sim_.Write(port, value); }
  std::string Name() const override { return "sim on real time"; }
  std::string Reason() const override { return {}; }
  Clock& GetClock() override { return clock_; }

 private:
  static SimConfig Config() {
    SimConfig c;
    c.recordHistory = false;
    return c;
  }
  SimBus sim_;
  SteadyClock clock_;
};

// A Linkbox with no handheld behind it, as plain registers: what the loop itself costs.
class IdleLinkbox final : public PortIo {
 public:
  bool Open() override { return true; }
  bool IsOpen() const override { return true; }
  void Close() override {}
  uint16_t NumPorts() override { return 1; }
  void SelectPort(uint16_t) override {}
  uint16_t SelectedBase() override { return 0x378; }
  void AddNewLpt(uint16_t) override {}
  uint8_t Read(uint16_t port) override {
    if (port == 0x378) return data_;
    if (port == 0x37A) return control_;
    return 0x80;  // HSK high, BAV released
  }
  void Write(uint16_t port, uint8_t value) override {
    if (port == 0x378) data_ = value;
    if (port == 0x37A) control_ = value;
  }
  std::string Name() const override { return "idle Linkbox"; }
  std::string Reason() const override { return {}; }
  Clock& GetClock() override { return clock_; }

 private:
  uint8_t data_ = 0, control_ = 0;
  SteadyClock clock_;
};

std::chrono::microseconds ProcessCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto us = [](const timeval& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
  };
  return us(usage.ru_utime) + us(usage.ru_stime);
}

// The floor: a thread that does nothing but wake every 2 ms, as the loop must.
void BM_WakeEvery2ms(benchmark::State& state) {
  const auto period = std::chrono::seconds(state.range(0));
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    const auto cpuBefore = ProcessCpu();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::thread sleeper([&] {
      while (!stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    std::this_thread::sleep_for(period);
    stop = true;
    sleeper.join();
    const auto cpu = ProcessCpu() - cpuBefore;
    const auto wall = std::chrono::steady_clock::now() - wallBefore;
    state.counters["cpu_percent_of_one_core"] = 100.0 * std::chrono::duration<double>(cpu).count() /
                                                std::chrono::duration<double>(wall).count();
  }
}
BENCHMARK(BM_WakeEvery2ms)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

template <typename Port>
void BM_IdleServiceLoop(benchmark::State& state) {
  const auto period = std::chrono::seconds(state.range(0));
  for (auto _ : state) {
    Port port;
    port.Open();
    BusLink link(port);
    link.SetBase(0x378);
    std::ostringstream console, status;
    HeadlessHost host(console, status);
    ProgramOptions options;
    ServerSetup setup;
    setup.loop.raisePriority = false;
    PeripheralServer server(link, host, options, setup);

    const auto cpuBefore = ProcessCpu();
    const auto wallBefore = std::chrono::steady_clock::now();
    server.Start();
    std::this_thread::sleep_for(period);
    server.Terminate();
    server.WaitFor();
    const auto cpu = ProcessCpu() - cpuBefore;
    const auto wall = std::chrono::steady_clock::now() - wallBefore;
    state.counters["cpu_percent_of_one_core"] = 100.0 * std::chrono::duration<double>(cpu).count() /
                                                std::chrono::duration<double>(wall).count();
  }
}
BENCHMARK_TEMPLATE(BM_IdleServiceLoop, RealTimeSim)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_IdleServiceLoop, IdleLinkbox)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace vexil

BENCHMARK_MAIN();
