// CPU use of the text-mode servers' wait for the next command message while the bus is quiet,
// on a real clock: percent of one core (user and system time from getrusage over wall time)
// during two seconds of waiting. The real-mode build spun here: 100 %.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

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

void WaitWhileQuiet(benchmark::State& state) {
  QuietLinkbox port;
  Sbus bus(port, LinkKind::standard, 0x378, kLbservPacing, LoopPassTime());
  double percent = 0;
  for (auto _ : state) {
    const auto wallStart = std::chrono::steady_clock::now();
    const auto cpuStart = ProcessCpu();
    bus.SetStopCheck([wallStart] {
      return std::chrono::steady_clock::now() - wallStart > std::chrono::seconds(2);
    });
    try {
      bus.WaitMsg();
    } catch (const LinkStopped&) {
    }
    const auto wall = std::chrono::steady_clock::now() - wallStart;
    percent =
        100.0 * static_cast<double>((ProcessCpu() - cpuStart).count()) /
        static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(wall).count());
  }
  state.counters["cpu_percent"] = percent;
}

BENCHMARK(WaitWhileQuiet)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace vexil::lbserv

BENCHMARK_MAIN();
