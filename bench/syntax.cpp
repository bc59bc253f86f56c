// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's scanners on programs of the BASIC format's full size (40 kB of source), for each
// language: the whole text, and one screen of 50 lines as a repaint scans it.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "syntax/scanner.h"

namespace {

using namespace vexil;

constexpr size_t kFullSize = 40 * 1024;
// Must not exceed the number of lines built, since ScanLines indexes without a check. No line
// reaches 80 bytes even with its line end, so 40,960 bytes make more than 500 lines.
constexpr int kScreenLines = 50;

std::vector<std::string> BasicLines() {
  const char* body[] = {
      " PRINT \"Result of step\";I;\" is \";USING \"###.##\";X(I)*1.5E-3",
      " IF A$=\"Y\" AND NOT EOF(1) THEN GOSUB 9000 ELSE X=SIN(PI/4)+ABS(Y-2.25)",
      " FOR I=1 TO 100 STEP 2 ! walk the table",
      " OPEN #1:\"DATA.DAT\",INTERNAL,UPDATE,RELATIVE 20",
      " DISPLAY AT(12) SIZE(5):SEG$(NAME$,1,LEN(NAME$)-1)",
      " CALL PLOT(X,Y):NEXT I:REM end of the inner loop",
  };
  std::vector<std::string> lines;
  size_t total = 0;
  for (int n = 100; total < kFullSize; n += 10) {
    std::string line = std::to_string(n) + body[n / 10 % 6];
    // Two bytes for a line end count towards the size but are not stored: the scanner gets bare
    // lines.
    total += line.size() + 2;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> KeyLines() {
  const char* body[] = {
      "LBL A 'start of the loop",   "RCL 12 x^2 + RCL 13 = STO 14",
      "SBR 0A1F ; call the helper", "IF> GTL B",
      "NAM `RESULT` PRT ADV",       "1.5 INV LOG ST+ 05 HLT",
  };
  std::vector<std::string> lines;
  size_t total = 0;
  // The six bodies take 141 bytes with line ends, so the loop stops after 1743 lines.
  for (int n = 0; total < kFullSize; ++n) {
    std::string line = body[n % 6];
    total += line.size() + 2;
    lines.push_back(std::move(line));
  }
  return lines;
}

void ScanLines(benchmark::State& state, SyntaxLanguage language,
               const std::vector<std::string>& lines, size_t count) {
  // One vector serves all lines: clear() keeps its capacity, so growing it does not weigh on every
  // scan.
  std::vector<Token> tokens;
  size_t bytes = 0;
  // Only the bytes scanned in one pass count, without line ends: 50 key lines make 1084.
  for (size_t i = 0; i < count; ++i)
    bytes += lines[i].size();
  for (auto _ : state) {
    for (size_t i = 0; i < count; ++i) {
      tokens.clear();
      ScanLine(language, lines[i], tokens);
      benchmark::DoNotOptimize(tokens.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ScanBasicProgram(benchmark::State& state) {
  // Built on the first call and kept, because the library may call this function again with other
  // iteration counts.
  static const auto lines = BasicLines();
  ScanLines(state, SyntaxLanguage::Qx60Basic, lines, lines.size());
}
void BM_ScanBasicScreen(benchmark::State& state) {
  static const auto lines = BasicLines();
  ScanLines(state, SyntaxLanguage::Qx60Basic, lines, kScreenLines);
}
void BM_ScanKeysProgram(benchmark::State& state) {
  static const auto lines = KeyLines();
  ScanLines(state, SyntaxLanguage::Qx80Keys, lines, lines.size());
}
void BM_ScanKeysScreen(benchmark::State& state) {
  static const auto lines = KeyLines();
  ScanLines(state, SyntaxLanguage::Qx80Keys, lines, kScreenLines);
}

BENCHMARK(BM_ScanBasicProgram)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanBasicScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanKeysProgram)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanKeysScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
