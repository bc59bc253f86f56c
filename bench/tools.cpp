// SPDX-License-Identifier: GPL-3.0-or-later
// The program tools on programs of the handhelds' full sizes.
#include <benchmark/benchmark.h>

#include <string>

#include "dos/tools/qxc60.h"
#include "dos/tools/qxc80.h"
#include "dos/tools/qxcp60.h"

namespace {

// About 38 kB of BASIC program once compressed.
std::string BasicSource() {
  std::string s;
  // Four kinds of line take turns, 175 of each, numbered 10 to 7000, so the jump targets 100, 200
  // and 300 exist.
  for (int n = 1; n <= 700; ++n) {
    s += std::to_string(n * 10);
    switch (n % 4) {
      case 0:
        s += " IF A$<>\"YES\" THEN 100 ELSE PRINT X*3.14159+Y(I)/2:GOTO 200,300\r\n";
        break;
      case 1:
        // n is odd here, so n % 90 gives 45 different names from V1 to V89; n = 181 starts again
        // at V1.
        s += " FOR I=1 TO 100 STEP 2:V" + std::to_string(n % 90) + "=SIN(I)^2:NEXT I\r\n";
        break;
      case 2:
        s += " DATA 1, \"TEXT\",ABC,12.5E3\r\n";
        break;
      default:
        s += " REM a remark that fills the line up to its end\r\n";
        break;
    }
  }
  return s;
}

// About 7.5 kB of PASCAL program once compressed.
std::string PascalSource() {
  std::string s = "10 PROGRAM BENCH;\r\n";
  for (int n = 2; n <= 180; ++n) {
    s += std::to_string(n * 10) + " FOR I := 1 TO 10 DO A[I] := (B" + std::to_string(n % 60) +
         " + 1.5E3) * 2; (* note *)\r\n";
  }
  return s;
}

// 7182 key bytes (19 a block) with labels and references.
std::string KeystrokeSource() {
  std::string s = "INFO \"Bench\"\r\n";
  for (int n = 0; n < 378; ++n) {
    // The first letter changes fastest: n = 0 gives AA, 26 gives AB, 377 gives NO. Labels stay
    // unique and within A to Z up to 676 blocks.
    std::string label = {static_cast<char>('A' + n % 26), static_cast<char>('A' + n / 26)};
    s += "LBL " + label + "\r\n  RCL 12 + 5 = x^2 STO A 3.14 GTL " + label + "\r\n";
  }
  return s + "END\r\n";
}

void BM_Qxc60(benchmark::State& state) {
  std::string source = BasicSource();
  for (auto _ : state) {
    auto outcome = vexil::dostools::CompressQxc60(source, {}, false);
    benchmark::DoNotOptimize(outcome.image.data());
    // A failed compression marks the run as an error, so that its time is not taken for a result.
    if (!outcome.ok) state.SkipWithError(outcome.error.c_str());
  }
  // The rate counts bytes of source read, not bytes of the compressed image.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_Qxc60);

void BM_Qxcp60(benchmark::State& state) {
  std::string source = PascalSource();
  for (auto _ : state) {
    auto outcome = vexil::dostools::CompressQxcp60(source, false);
    benchmark::DoNotOptimize(outcome.image.data());
    if (!outcome.ok) state.SkipWithError(outcome.error.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_Qxcp60);

void BM_Qxc80(benchmark::State& state) {
  std::string source = KeystrokeSource();
  for (auto _ : state) {
    // Each pass needs its own assembler, because the listing and the error count are read from the
    // object. Its construction is therefore timed too.
    vexil::dostools::Qxc80Assembler assembler({true, false, true});
    assembler.AssembleSource(source);
    assembler.ResolveLabels();
    benchmark::DoNotOptimize(assembler.listing().data());
    // Read after ResolveLabels, so that the check comes after both steps.
    if (assembler.errors() > 0) state.SkipWithError("assembly errors");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_Qxc80);

}  // namespace

BENCHMARK_MAIN();
