// SPDX-License-Identifier: GPL-3.0-or-later
// The bus monitor's costs: decoding a bus trace of 100,000 exchanges (the target is a million
// exchanges a minute on one core), the service over the simulated Slotbus with the monitor's
// feed and a consumer attached against without (the target is at most 10 % more CPU time per
// exchange), and the memory 100,000 decoded exchanges take.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "link/framing.h"
#include "link/sim_bus.h"
#include "server/bus_decoder.h"
#include "server/exchange_feed.h"
#include "server/headless_host.h"
#include "server/peripheral_server.h"

namespace vexil {
namespace {

constexpr size_t kExchanges = 100'000;

// One exchange of a typical session in the log's form: a screen write of 20 bytes answered OK,
// every fourth a disk read returning 64 bytes.
void AppendExchange(std::string& log, size_t i) {
  log += "Getting Command-Message\r\n";
  const bool read = i % 4 == 3;
  std::vector<uint8_t> data;
  if (!read)
    for (int k = 0; k < 20; ++k)
      data.push_back(static_cast<uint8_t>('A' + (i + k) % 26));
  for (uint8_t b :
       WritePab(PAB{static_cast<uint8_t>(read ? 101 : 45), static_cast<uint8_t>(read ? 3 : 4), 1, 0,
                    256, static_cast<uint16_t>(data.size())}))
    log += TraceLine('R', b) + "\r\n";
  if (!read) {
    log += "Command Message:\r\n";
    for (uint8_t b : data)
      log += TraceLine('R', b) + "\r\n";
  }
  const size_t n = read ? 64 : 0;
  log += TraceLine('S', static_cast<uint8_t>(n)) + "\r\n" + TraceLine('S', 0) + "\r\n";
  for (size_t k = 0; k < n; ++k)
    log += TraceLine('S', static_cast<uint8_t>(k)) + "\r\n";
  log += TraceLine('S', 0) + "\r\n";
}

const std::string& TraceOf100k() {
  static const std::string log = [] {
    std::string s = "SDelay: 12\r\nRS  DEZ - HEX - ASCII\r\n";
    for (size_t i = 0; i < kExchanges; ++i)
      AppendExchange(s, i);
    return s;
  }();
  return log;
}

// Decoding the file and writing every exchange's text line, as vexil trace decode does.
void BM_DecodeTrace(benchmark::State& state) {
  const std::string& log = TraceOf100k();
  size_t lines = 0;
  for (auto _ : state) {
    const std::vector<BusExchange> all = DecodeTraceFile(log);
    CommandNamer namer;
    for (const BusExchange& x : all) {
      const std::string line = ExchangeText(x, namer.Name(x), StatusWords::desktop);
      lines += line.size() > 0;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.counters["exchanges_per_minute"] = benchmark::Counter(
      static_cast<double>(kExchanges) * static_cast<double>(state.iterations()) * 60.0,
      benchmark::Counter::kIsRate);
  state.counters["trace_MB"] = static_cast<double>(log.size()) / 1e6;
}
BENCHMARK(BM_DecodeTrace)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Answers its data back with status 0.
class EchoDevice final : public Device {
 public:
  Served Serve(MessageLink& msg) override {
    uint8_t data[64];
    const unsigned n = msg.Pab().DL;
    for (unsigned i = 0; i < n; ++i)
      data[i % 64] = msg.ReceiveTraced();
    msg.SendWordTraced(static_cast<uint16_t>(n));
    for (unsigned i = 0; i < n; ++i)
      msg.SendTraced(data[i % 64]);
    msg.SendTraced(0);
    return Served::reply;
  }
  void CloseAll() override {}
};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The service of 2,000 exchanges of 16 data bytes each way over the simulated Slotbus; with
// range(0) 1 the monitor's feed is attached and a consumer thread takes its records as the
// desktop's view does (every 20 ms); with 2 the consumer also writes each one's text line, as
// vexil serve --monitor does. CPU time of the whole process, per exchange.
void BM_ServiceWithMonitor(benchmark::State& state) {
  const bool monitor = state.range(0) != 0;
  const bool text = state.range(0) == 2;
  constexpr int kCount = 2000;
  double cpu = 0;
  for (auto _ : state) {
    SimConfig config;
    config.convention = SimConvention::desktop;
    config.throwWhenFinished = true;
    SimBus sim(config);
    sim.Open();
    BusLink link(sim);
    link.SetBase(0x378);
    std::ostringstream console, status;
    HeadlessHost host(console, status);
    ProgramOptions options;
    ServerSetup setup;
    setup.loop.raisePriority = false;
    PeripheralServer server(link, host, options, setup);
    server.Devices().Add(std::make_unique<EchoDevice>(), {101});
    for (int i = 0; i < kCount; ++i) {
      SimExchange e;
      e.dc = 101;
      e.cc = 4;
      e.lun = 1;
      e.bl = 16;
      e.data.assign(16, static_cast<uint8_t>(i));
      sim.Queue(e);
    }
    ExchangeFeed feed;
    std::atomic<bool> done{false};
    size_t taken = 0;
    std::thread consumer;
    if (monitor) {
      server.SetFeed(&feed);
      consumer = std::thread([&] {
        CommandNamer namer;
        std::string lines;
        const auto take = [&] {
          for (const BusExchange& x : feed.Take()) {
            ++taken;
            if (text) lines = ExchangeText(x, namer.Name(x), StatusWords::desktop);
          }
          benchmark::DoNotOptimize(lines.data());
        };
        while (!done) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          take();
        }
        take();
      });
    }
    const double start = ProcessCpuSeconds();
    server.Start();
    server.WaitFor();
    done = true;
    if (consumer.joinable()) consumer.join();
    cpu += ProcessCpuSeconds() - start;
    if (monitor && taken != kCount) state.SkipWithError("the consumer missed exchanges");
  }
  state.counters["cpu_us_per_exchange"] =
      cpu * 1e6 / (static_cast<double>(state.iterations()) * kCount);
}
BENCHMARK(BM_ServiceWithMonitor)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The heap that 100,000 decoded exchanges of the trace above hold, as the monitor keeps them.
void BM_MonitorMemory(benchmark::State& state) {
  const std::string& log = TraceOf100k();
  double bytes = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    std::vector<BusExchange> kept = DecodeTraceFile(log);
    kept.shrink_to_fit();
    bytes = static_cast<double>(mallinfo2().uordblks - before);
    benchmark::DoNotOptimize(kept.data());
  }
  state.counters["MB_for_100k"] = bytes / 1e6;
  state.counters["bytes_per_exchange"] = bytes / static_cast<double>(kExchanges);
}
BENCHMARK(BM_MonitorMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vexil

BENCHMARK_MAIN();
