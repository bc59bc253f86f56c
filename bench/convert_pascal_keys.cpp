// SPDX-License-Identifier: GPL-3.0-or-later
// PASCAL and keystroke conversions on programs of the formats' full sizes: a PASCAL program just
// under 7.7 kB and a 32 kB keystroke memory image. Throughput is counted in source text.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "convert/keystroke_compressor.h"
#include "convert/keystroke_decompressor.h"
#include "convert/pascal_compressor.h"
#include "convert/pascal_decompressor.h"

namespace {

using namespace vexil;

// The span points into s and copies nothing, so the string has to outlive every use of it.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The number keeps the procedure names distinct (Step0, Step1 and so on) and also appears as a
// constant and inside a string, so no two blocks are the same text.
std::string PascalBlock(int i) {
  std::string n = std::to_string(i);
  return "PROCEDURE Step" + n +
         "(VAR count: INTEGER; limit: REAL);\r\n"
         "VAR k: INTEGER; s: STRING[20];\r\n"
         "BEGIN\r\n"
         "  FOR k := 1 TO 10 DO\r\n"
         "    IF (k MOD 3 = 0) AND NOT (count > " +
         n +
         ") THEN count := count + k\r\n"
         "    ELSE s := CONCAT('step ', 'no. " +
         n +
         "');  { keep going }\r\n"
         "  CASE count OF\r\n"
         "    1: WRITELN(OUTPUT, 'one':5, limit * 1.5E3);\r\n"
         "    2: count := ROUND(SQRT(limit) / 2.25)\r\n"
         "  END\r\n"
         "END;\r\n";
}

// The largest generated PASCAL source whose program stays within the 7.7 kB limit.
const std::string& PascalSource() {
  // Built once, on the first call, by compiling an ever longer program. The benchmarks fetch it
  // before their timed loops, which keeps that cost out of the figures.
  static const std::string source = [] {
    std::string s = "PROGRAM Bench(INPUT, OUTPUT);\r\n";
    // The program without procedures is the starting value, so there is a result to return even if
    // the first block already fails.
    std::string best = s + "BEGIN\r\nEND.";
    // Only an exception from the compressor ends this loop. Any ConversionError counts as the
    // limit, so the blocks have to be valid PASCAL for size to be what stops the growth.
    for (int i = 0;; ++i) {
      s += PascalBlock(i);
      // Only the copy gets the main block; s stays open so that the next procedure can be
      // appended.
      std::string candidate = s + "BEGIN\r\nEND.";
      try {
        CompressPascal(Bytes(candidate), "B.P60", ConversionEnv{});
      } catch (const ConversionError&) {
        return best;
      }
      best = candidate;
    }
  }();
  return source;
}

std::string KeyBlock(int i) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Two base-62 digits, the higher one first: 0 gives AA, 61 gives A9, 62 gives BA.
  std::string label{kChars[(i / 62) % 62], kChars[i % 62]};
  return "LBL " + label + "\r\n  RCL 012 + 5 = x^2 STO A IF< B GTL " + label +
         "\r\n  3.14159 * 2 = ST+ 0123 FIX 3 SHW 2 `OK` DEV 045 PRT\r\n"
         "  INV SBL 1234 SBA 1FF DFN F1:ABC@" +
         label + " MRG = SIN COS RTN\r\n";
}

// A keystroke memory image of exactly 32768 bytes: a generated program, the rest NOP steps.
const std::vector<uint8_t>& KeyImage() {
  static const std::vector<uint8_t> image = [] {
    std::string s;
    std::vector<uint8_t> best;
    // 62 * 62 = 3844 labels exist; one more block would repeat AA.
    for (int i = 0; i < 3844; ++i) {
      s += KeyBlock(i);
      std::vector<uint8_t> file = CompressKeystrokes(Bytes(s), "B.K80", ConversionEnv{});
      // best keeps the last file that fitted, so the unsigned subtraction for the padding below
      // cannot wrap.
      if (file.size() > 32768) break;
      best = std::move(file);
    }
    // The file holds the steps backwards: NOPs at its front are the program's last steps.
    best.insert(best.begin(), 32768 - best.size(), 0x00);
    return best;
  }();
  return image;
}

void BM_PascalCompress(benchmark::State& state) {
  const std::string& src = PascalSource();
  for (auto _ : state) {
    benchmark::DoNotOptimize(CompressPascal(Bytes(src), "B.P60", ConversionEnv{}));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
  state.counters["source_bytes"] = static_cast<double>(src.size());
}

void BM_PascalDecompress(benchmark::State& state) {
  std::vector<uint8_t> program = CompressPascal(Bytes(PascalSource()), "B.P60", ConversionEnv{});
  // One untimed pass measures the listing, because the rate counts the text produced and not the
  // program bytes read.
  size_t listed = DecompressPascal(program, "B.P60", ConversionEnv{}).size();
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecompressPascal(program, "B.P60", ConversionEnv{}));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * listed));
  state.counters["program_bytes"] = static_cast<double>(program.size());
}

void BM_KeystrokeDecompressImage(benchmark::State& state) {
  const std::vector<uint8_t>& image = KeyImage();
  ConversionEnv env;
  env.options.showPc = true;
  size_t listed = DecompressKeystrokes(image, "B.K80", env).size();
  for (auto _ : state)
    benchmark::DoNotOptimize(DecompressKeystrokes(image, "B.K80", env));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * listed));
  state.counters["image_bytes"] = static_cast<double>(image.size());
}

void BM_KeystrokeCompressImageListing(benchmark::State& state) {
  ConversionEnv env;
  // Listing and compression share this env, so the text is read back under the same option it was
  // written with.
  env.options.showPc = true;
  std::string listing = DecompressKeystrokes(KeyImage(), "B.K80", env);
  for (auto _ : state) {
    benchmark::DoNotOptimize(CompressKeystrokes(Bytes(listing), "B.K80", env));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * listing.size()));
}

BENCHMARK(BM_PascalCompress);
BENCHMARK(BM_PascalDecompress);
BENCHMARK(BM_KeystrokeDecompressImage);
BENCHMARK(BM_KeystrokeCompressImageListing);

}  // namespace

BENCHMARK_MAIN();
