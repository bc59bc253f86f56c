// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's live size on a 40 kB BASIC source: CheckSource alone, then from the moment the
// check starts (the end of the pause after the last key) to the figures shown on the main thread,
// the hand-over to the worker and back included; and the main thread's cost of a key while checks
// run, against the same key without the live size. Run it on one core (taskset -c 0) to hold the
// worker and the window to one CPU.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <string>

#include "app/live_size.h"
#include "app/tab_page.h"
#include "convert/program_figures.h"

namespace {

using namespace vexil;
using namespace vexil::app;

constexpr size_t kSourceSize = 40 * 1024;

std::string Source() {
  static const char* const body[6] = {
      " PRINT \"RESULT OF STEP\";I;\" IS \";X(I)*1.5E-3",
      " IF A$=\"Y\" THEN GOSUB 10",
      " FOR I=1 TO 100 STEP 2",
      " LET X(I)=SIN(PI/4)+ABS(Y-2.25)",
      " NEXT I",
      " REM THE END OF THE INNER LOOP",
  };
  std::string text;
  for (int n = 0; text.size() < kSourceSize; ++n)
    text += std::to_string(10 + n) + body[n % 6] + "\r\n";
  return text;
}

void BM_CheckSource(benchmark::State& state) {
  const std::string text = Source();
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (auto _ : state) {
    const SourceCheck c = CheckSource(std::span(bytes, text.size()), "BENCH.B60", {});
    if (!c.figures) state.SkipWithError(c.fault ? c.fault->msg.c_str() : "no figures");
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

struct Tab {
  TMyTabSheet page{[] { return TypingRules{false, true, false}; }};
  Tab() {
    page.FileName = "BENCH.B60";
    page.FileType = FileTypes::basic;
    page.SynEdit()->setText(QString::fromLatin1(Source().c_str()));
  }
};

// Refresh starts a check at once, as the end of the pause does; the time runs until the figures
// are on the main thread.
void BM_ReadyAfterThePause(benchmark::State& state) {
  Tab tab;
  LiveSize live([](const QString&) { return ConversionEnv{}; });
  int shown = 0;
  QObject::connect(&live, &LiveSize::figuresShown, [&shown](const QString& text, const QString&) {
    if (!text.isEmpty()) ++shown;
  });
  live.Follow(&tab.page);
  while (shown == 0)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  for (auto _ : state) {
    const int before = shown;
    live.Refresh();
    while (shown == before)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  if (!live.Shown().contains("of 40,960 bytes")) state.SkipWithError("no figures shown");
}

// One key typed at the end of the text and its events handled, with a check in flight for
// every tenth key (range 1) or without the live size (range 0).
void BM_Key(benchmark::State& state) {
  Tab tab;
  std::optional<LiveSize> live;
  if (state.range(0)) {
    live.emplace([](const QString&) { return ConversionEnv{}; });
    live->Follow(&tab.page);
  }
  TabEditor* e = tab.page.SynEdit();
  e->setCursorPosition(e->lines() - 1, 0);
  int n = 0;
  for (auto _ : state) {
    e->insert("X");
    if (live && ++n % 10 == 0) live->Refresh();
    QCoreApplication::processEvents();
  }
}

}  // namespace

BENCHMARK(BM_CheckSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadyAfterThePause)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Key)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
