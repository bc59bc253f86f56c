// SPDX-License-Identifier: GPL-3.0-or-later
// The bus monitor's view: 100,000 exchanges appended to its table in batches as the dock takes
// them from the feed, with the filter model over it, and the memory the rows hold.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QCoreApplication>

#include "app/exchange_model.h"
#include "link/protocol.h"

namespace vexil::app {
namespace {

constexpr size_t kExchanges = 100'000;

// A screen write of 20 bytes answered OK, as the service's feed hands it over.
BusExchange Exchange(size_t i) {
  BusExchange x;
  x.number = i + 1;
  x.startUs = 1'700'000'000'000'000 + static_cast<int64_t>(i) * 500;
  x.durationUs = 300;
  for (uint8_t b : WritePab(PAB{45, 4, 1, 0, 256, 20}))
    x.received.push_back(b);
  for (int k = 0; k < 20; ++k)
    x.received.push_back(static_cast<uint8_t>('A' + (i + k) % 26));
  x.sent = {0, 0, 0};
  x.outcome = ExchangeOutcome::replied;
  return x;
}

// Batches of range(0) exchanges until 100,000 are in the table; the filter shows failures only,
// so that every row passes its test.
void BM_AppendToTheView(benchmark::State& state) {
  const size_t batch = static_cast<size_t>(state.range(0));
  double bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto before = static_cast<double>(mallinfo2().uordblks);
    std::vector<std::vector<BusExchange>> batches;
    for (size_t at = 0; at < kExchanges; at += batch) {
      batches.emplace_back();
      for (size_t i = at; i < std::min(at + batch, kExchanges); ++i)
        batches.back().push_back(Exchange(i));
    }
    state.ResumeTiming();
    ExchangeModel model(kExchanges);
    ExchangeFilterModel shown;
    shown.setSourceModel(&model);
    MonitorFilter failures;
    failures.failuresOnly = true;
    shown.SetFilter(failures);
    for (auto& b : batches)
      model.Append(std::move(b));
    state.PauseTiming();
    batches.clear();  // the rows hold what the batches had
    bytes = static_cast<double>(mallinfo2().uordblks) - before;
    benchmark::DoNotOptimize(shown.rowCount());
    state.ResumeTiming();
  }
  state.counters["exchanges_per_second"] =
      benchmark::Counter(static_cast<double>(kExchanges) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["MB_for_100k"] = bytes / 1e6;
}
BENCHMARK(BM_AppendToTheView)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexil::app

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
