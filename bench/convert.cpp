// SPDX-License-Identifier: GPL-3.0-or-later
// BASIC compression and decompression of generated programs with a realistic mix of statements
// (several to a line, expressions of every length, strings, remarks, line references), in MB/s
// of source text in memory; then the user's path: `vexil compress FILE` and `vexil decompress
// FILE` as processes, files included, against `vexil --version`, all run in turns.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/ratios.h"
#include "convert/basic_compressor.h"
#include "convert/basic_decompressor.h"
#include "convert/converters.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The longest line the compressor takes, its number included.
constexpr std::size_t kMaxLine = 80;

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  // Lines numbered 10, 20, ... until the source reaches about bytes.
  std::string Program(std::size_t bytes) {
    std::string source;
    for (int line = 10; source.size() < bytes; line += 10) {
      const std::string number = std::to_string(line) + " ";
      source += number + Line(kMaxLine - number.size(), line) + "\r\n";
    }
    return source;
  }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  std::string Var() {
    static const char* const kNames[] = {"A", "B", "I", "J", "K", "N", "X", "Y", "Z1", "T2", "S"};
    std::string v = kNames[Pick(0, 10)];
    if (Pick(0, 5) == 0) v += "$";
    return v;
  }
  std::string Number() {
    switch (Pick(0, 3)) {
      case 0:
        return std::to_string(Pick(0, 999));
      case 1:
        return std::to_string(Pick(0, 99)) + "." + std::to_string(Pick(0, 999));
      case 2:
        return std::to_string(Pick(1, 9)) + "E" + (Pick(0, 1) ? "-" : "") +
               std::to_string(Pick(1, 30));
      default:
        return std::to_string(Pick(1, 9));
    }
  }
  std::string Expr(int depth = 0) {
    static const char* const kOps[] = {"+", "-", "*", "/", "^"};
    static const char* const kFns[] = {"SIN", "COS", "SQR", "ABS", "INT", "LOG", "EXP"};
    std::string e;
    const int terms = depth > 1 ? 1 : Pick(1, 4);
    for (int i = 0; i < terms; ++i) {
      if (i > 0) e += kOps[Pick(0, 4)];
      switch (Pick(0, 4)) {
        case 0:
          e += Number();
          break;
        case 1:
          e += std::string(kFns[Pick(0, 6)]) + "(" + Expr(depth + 1) + ")";
          break;
        case 2:
          e += "(" + Expr(depth + 1) + ")";
          break;
        default: {
          std::string v = Var();
          if (v.back() == '$') v.pop_back();
          e += v;
        }
      }
    }
    return e;
  }
  std::string Text() {
    static const char* const kWords[] = {"VALUE", "RESULT", "total", "of",    "the", "NEXT",
                                         "x",     "ENTER",  "done",  "ERROR", "A,B", "1.5"};
    std::string t;
    for (int i = Pick(1, 5); i > 0; --i) {
      if (!t.empty()) t += " ";
      t += kWords[Pick(0, 11)];
    }
    return t;
  }
  std::string Target(int line) { return std::to_string(10 * Pick(1, std::max(1, line / 10))); }

  std::string Statement(int line) {
    switch (Pick(0, 15)) {
      case 0:
      case 1:
      case 2:
        return Var() + "=" + Expr();
      case 3:
        return "PRINT \"" + Text() + "\";" + Expr();
      case 4:
        return "PRINT " + Expr() + "," + Var();
      case 5:
        return "FOR I=1 TO " + Number() + " STEP " + std::to_string(Pick(1, 3));
      case 6:
        return "NEXT I";
      case 7:
        return "IF " + Expr() + (Pick(0, 1) ? ">" : "<=") + Expr() + " THEN " + Target(line);
      case 8:
        return "GOSUB " + Target(line);
      case 9:
        return "GOTO " + Target(line);
      case 10:
        return "INPUT \"" + Text() + "? \";" + Var();
      case 11:
        return "DATA " + Number() + "," + Number() + ",\"" + Text() + "\"";
      case 12:
        return "B$=SEG$(A$," + std::to_string(Pick(1, 9)) + "," + std::to_string(Pick(1, 9)) +
               ")&CHR$(" + std::to_string(Pick(65, 90)) + ")";
      case 13:
        return "DIM T(" + std::to_string(Pick(1, 99)) + "),U$(" + std::to_string(Pick(1, 9)) + ")";
      case 14:
        return "ON K GOTO " + Target(line) + "," + Target(line) + "," + Target(line);
      default:
        return "RETURN";
    }
  }

  // The text of a line after its number, within room characters.
  std::string Line(std::size_t room, int line) {
    if (Pick(0, 11) == 0) return "REM  " + Text() + " " + Text();
    // Statements are added while they stay within 70 characters; a comment only where the
    // whole line still fits the handheld's line length.
    std::string s = Statement(line);
    while (s.size() > 70)
      s = Statement(line);
    for (int i = Pick(0, 3); i > 0; --i) {
      std::string next = Statement(line);
      if (s.size() + next.size() + 1 <= 70) s += ":" + next;
    }
    if (Pick(0, 15) == 0) {
      const std::string comment = " ! " + Text();
      if (s.size() + comment.size() <= room) s += comment;
    }
    return s;
  }

  std::mt19937 rng_;
};

// A generated program of about bytes of source. It must compress: a program the compressor
// refuses would be measured on its way to the first fault, so that ends the benchmark.
std::string ValidProgram(std::uint32_t seed, std::size_t bytes) {
  std::string source = Generator(seed).Program(bytes);
  try {
    vexil::CompressBasic(source, "BENCH.B60", vexil::ConversionEnv{});
  } catch (const vexil::ConversionError& e) {
    std::fprintf(stderr, "the generated program %u does not compress: %s\n", seed, e.what());
    std::exit(1);
  }
  return source;
}

const std::vector<std::string>& Programs() {
  static const std::vector<std::string> programs = [] {
    std::vector<std::string> v;
    for (std::uint32_t seed : {1u, 2u, 3u, 4u})
      v.push_back(ValidProgram(seed, 40000));
    return v;
  }();
  return programs;
}

void BM_CompressBasic(benchmark::State& state) {
  vexil::ConversionEnv env;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& source : Programs()) {
      auto program = vexil::CompressBasic(source, "BENCH.B60", env);
      benchmark::DoNotOptimize(program.data());
      bytes += source.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_CompressBasic);

void BM_DecompressBasic(benchmark::State& state) {
  vexil::ConversionEnv env;
  std::vector<std::vector<std::uint8_t>> programs;
  for (const std::string& source : Programs())
    programs.push_back(vexil::CompressBasic(source, "BENCH.B60", env));
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& program : programs) {
      auto listing = vexil::DecompressBasic(program, "BENCH.B60", true, env);
      benchmark::DoNotOptimize(listing.data());
      bytes += listing.size();  // the listing, the same measure as for compression
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_DecompressBasic);

// ---- reading a file -------------------------------------------------------------------------

// A 40 kB file read by the converters' reader, against one read() of its size.
const fs::path& FortyKilobytes() {
  static const fs::path path = [] {
    fs::path p = fs::temp_directory_path() / ("vexil-bench-read-" + std::to_string(::getpid()));
    std::ofstream(p, std::ios::binary) << std::string(40000, 'x');
    return p;
  }();
  return path;
}

void BM_ReadWholeFile(benchmark::State& state) {
  const std::string path = FortyKilobytes().string();
  for (auto _ : state) {
    auto bytes = vexil::ReadWholeFile(path);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 40000));
}
BENCHMARK(BM_ReadWholeFile);

void BM_PosixRead(benchmark::State& state) {
  const std::string path = FortyKilobytes().string();
  std::vector<char> buffer(40001);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    benchmark::DoNotOptimize(got);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 40000));
}
BENCHMARK(BM_PosixRead);

// ---- the command line ----------------------------------------------------------------------

fs::path Vexil() {
  return fs::read_symlink("/proc/self/exe").parent_path() / "vexil";
}

struct Workspace {
  fs::path dir;
  Workspace() {
    dir = fs::temp_directory_path() / ("vexil-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "PROG.B60", std::ios::binary) << ValidProgram(7, 16384);
    // An empty redirection file keeps the user's own out of the measurement.
    std::ofstream(dir / "none.red");
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Workspace& Files() {
  static Workspace w;
  return w;
}

// Runs vexil with args in the workspace, its output thrown away; false when it fails.
bool RunVexil(const std::vector<std::string>& args) {
  const std::string program = Vexil().string();
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string dir = Files().dir.string();
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The commands compared, each run as often as the others and in turns, so that a change in the
// machine's load meets all of them alike. The program file and the listing exist after the
// first turn: later turns replace them, as a user's recompress does. The new-file compress gets
// a name that is removed (outside the timing) before each run.
struct CommandRun {
  const char* name;
  std::vector<std::string> args;
  const char* removeFirst;  // or nullptr
};

const std::vector<CommandRun>& CommandRuns() {
  static const std::vector<CommandRun> runs{
      {"version", {"--version"}, nullptr},
      {"compress", {"compress", "PROG.B60", "--red", "none.red", "-o", "PROG.PGM"}, nullptr},
      {"decompress", {"decompress", "PROG.PGM", "--red", "none.red", "-o", "OUT.B60"}, nullptr},
      {"compress_new", {"compress", "PROG.B60", "--red", "none.red", "-o", "NEW.PGM"}, "NEW.PGM"},
  };
  return runs;
}

// Every run's real time in seconds, per command, over all repetitions.
std::vector<std::vector<double>>& CommandTimes() {
  static std::vector<std::vector<double>> times(CommandRuns().size());
  return times;
}

double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const std::size_t mid = v.size() / 2;
  return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// One iteration is one turn of every command; the order rotates from turn to turn.
void BM_Commands(benchmark::State& state) {
  const auto& runs = CommandRuns();
  for (const CommandRun& run : runs) {  // the files the turns replace, and a warm cache
    if (!RunVexil(run.args)) {
      state.SkipWithError(("vexil " + run.args[0] + " fails").c_str());
      return;
    }
  }
  std::vector<std::vector<double>> times(runs.size());
  std::size_t turn = 0;
  for (auto _ : state) {
    double total = 0;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const CommandRun& run = runs[(k + turn) % runs.size()];
      if (run.removeFirst) fs::remove(Files().dir / run.removeFirst);
      const auto start = std::chrono::steady_clock::now();
      const bool ok = RunVexil(run.args);
      const double took =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!ok) {
        state.SkipWithError(("vexil " + run.args[0] + " fails").c_str());
        return;
      }
      times[(k + turn) % runs.size()].push_back(took);
      total += took;
    }
    state.SetIterationTime(total);
    ++turn;
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    state.counters[std::string(runs[i].name) + "_us"] = Median(times[i]) * 1e6;
    CommandTimes()[i].insert(CommandTimes()[i].end(), times[i].begin(), times[i].end());
  }
}
BENCHMARK(BM_Commands)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// The median time of a command over every turn of every repetition; NaN when it did not run.
double CommandTime(const char* name) {
  for (std::size_t i = 0; i < CommandRuns().size(); ++i) {
    if (std::string(CommandRuns()[i].name) == name) return Median(CommandTimes()[i]);
  }
  return NAN;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vexil::bench::RateReporter rates;
  benchmark::RunSpecifiedBenchmarks(&rates);
  vexil::bench::RatioTable table;
  // Rates against the 100 MB/s goal, and the command's time against --version's.
  table.Add("BASIC compress in memory / 100 MB/s", rates.Rate("BM_CompressBasic"), 100e6, 1);
  table.Add("BASIC decompress in memory / 100 MB/s", rates.Rate("BM_DecompressBasic"), 100e6, 1);
  table.Add("ReadWholeFile 40 kB / one read() of its size", rates.Rate("BM_ReadWholeFile"),
            rates.Rate("BM_PosixRead"), 0);
  // Times, not rates: ours / peer is the peer's time over ours.
  table.Add("vexil --version time / vexil compress 16 kB time", CommandTime("version"),
            CommandTime("compress"), 1 / 1.5);
  table.Add("vexil --version time / vexil decompress time", CommandTime("version"),
            CommandTime("decompress"), 1 / 1.5);
  table.Add("vexil --version time / compress 16 kB to a new file", CommandTime("version"),
            CommandTime("compress_new"), 0);
  table.Print();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove(FortyKilobytes(), ec);
  return 0;
}
