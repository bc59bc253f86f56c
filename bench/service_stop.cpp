// SPDX-License-Identifier: GPL-3.0-or-later
// How long ServiceSession::Stop takes, from the call to its return (thread joined, devices
// closed, lines released, port closed), while the service thread is in the worst places: the
// bus idle, a handheld that holds BAV and never moves HSK (every wait of the link would spin),
// and a port whose every access fails after detection. Real clock throughout; the target is
// 100 ms whatever the port does.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "link/clock.h"
#include "server/headless_host.h"
#include "server/service_session.h"

namespace vexil {
namespace {

enum class Bus { idle, held, failing };

class BenchPort final : public PortIo {
 public:
  explicit BenchPort(Bus bus) : bus_(bus) {}
  std::atomic<uint64_t> reads = 0;
  std::atomic<bool> failing = false;

  bool Open() override { return open_ = true; }
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  uint16_t NumPorts() override { return 1; }
  void SelectPort(uint16_t) override {}
  uint16_t SelectedBase() override { return 0x378; }
  void AddNewLpt(uint16_t) override {}
  uint8_t Read(uint16_t port) override {
    ++reads;
    if (failing) throw PortFailed("bench: read: No such device");
    if (port == 0x379) return bus_ == Bus::held ? 0x88 : 0x80;  // BAV asserted or released
    return port == 0x378 ? data_ : control_;
  }
  void Write(uint16_t port, uint8_t value) override {
    if (failing) throw PortFailed("bench: write: No such device");
    if (port == 0x378) data_ = value;
    if (port == 0x37A) control_ = value;
  }
  std::string Name() const override { return "bench"; }
  std::string Reason() const override { return {}; }
  Clock& GetClock() override { return clock_; }

 private:
  Bus bus_;
  std::atomic<bool> open_ = false;
  std::atomic<uint8_t> data_ = 0, control_ = 0;
  SteadyClock clock_;
};

void BM_Stop(benchmark::State& state) {
  const Bus bus = static_cast<Bus>(state.range(0));
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::ostringstream console, status;
    HeadlessHost host(console, status);
    auto owned = std::make_unique<BenchPort>(bus == Bus::failing ? Bus::held : bus);
    BenchPort& port = *owned;
    PortHandle handle;
    handle.port = std::move(owned);
    ServiceSession session(std::move(handle));
    session.UseBase(0x378);
    ServerSetup setup;
    setup.loop.raisePriority = false;
    session.Build(host, ProgramOptions{}, setup);
    session.Start();
    const uint64_t seen = port.reads + 1000;
    while (port.reads < seen)
      std::this_thread::yield();
    if (bus == Bus::failing) port.failing = true;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    session.Stop();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    worst = std::max(worst, took.count());
  }
  state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_Stop)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgNames({"idle0_held1_failing2"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

}  // namespace
}  // namespace vexil

BENCHMARK_MAIN();
