// BASIC compression and decompression of a generated program of about the format's 40 kB limit,
// in MB/s of source text.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/basic_compressor.h"
#include "convert/basic_decompressor.h"

namespace {

// A realistic mix of statements; references point at lines that exist. Stops before the
// program outgrows 40 kB.
std::string GenerateSource() {
  const char* statements[] = {
      "PRINT \"RESULT:\";A;\" OF \";N",
      "FOR I=1 TO 100 STEP 2:S=S+I*1.5:NEXT I",
      "IF A>B THEN {L} ELSE {L}",
      "A=SIN(X)*COS(Y)+SQR(ABS(Z))-3.14159",
      "GOSUB {L}",
      "REM  compute the next value of the series",
      "DATA 1,2.5,\"TEXT, WITH COMMA\",ABC",
      "B$=SEG$(A$,1,5)&CHR$(65)",
      "IF (X<1) AND (Y>=2) OR NOT Z THEN {L}",
      "ON K GOTO {L},{L},{L}",
      "DIM T(50),U$(10)",
      "PRINT #1,USING \"##.##\";T(I),U$(J)",
      "X=X*1E-6+Y/12.5E3 ! scale",
      "INPUT \"VALUE? \";V",
      "RETURN",
  };
  std::string source;
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  vexil::ConversionEnv env;
  for (int line = 10;; line += 10) {
    std::string text = statements[next() % std::size(statements)];
    for (size_t at; (at = text.find("{L}")) != std::string::npos;) {
      int target = line == 10 ? 10 : 10 * static_cast<int>(1 + next() % (line / 10));
      text.replace(at, 3, std::to_string(target));
    }
    std::string candidate = source + std::to_string(line) + " " + text + "\r\n";
    if (line % 500 == 0 && vexil::CompressBasic(candidate, "BENCH.B60", env).size() > 39000) break;
    source = std::move(candidate);
  }
  return source;
}

const std::string& Source() {
  static const std::string source = GenerateSource();
  return source;
}

void BM_CompressBasic(benchmark::State& state) {
  const std::string& source = Source();
  vexil::ConversionEnv env;
  size_t size = 0;
  for (auto _ : state) {
    auto program = vexil::CompressBasic(source, "BENCH.B60", env);
    size = program.size();
    benchmark::DoNotOptimize(program.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
  state.counters["program_bytes"] = static_cast<double>(size);
  state.counters["source_bytes"] = static_cast<double>(source.size());
}
BENCHMARK(BM_CompressBasic);

void BM_DecompressBasic(benchmark::State& state) {
  vexil::ConversionEnv env;
  const auto program = vexil::CompressBasic(Source(), "BENCH.B60", env);
  size_t size = 0;
  for (auto _ : state) {
    auto listing = vexil::DecompressBasic(program, "BENCH.B60", true, env);
    size = listing.size();
    benchmark::DoNotOptimize(listing.data());
  }
  // Throughput in listing text, the same measure as for compression.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["program_bytes"] = static_cast<double>(program.size());
}
BENCHMARK(BM_DecompressBasic);

}  // namespace

BENCHMARK_MAIN();
