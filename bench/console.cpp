// SPDX-License-Identifier: GPL-3.0-or-later
// WriteAnsi throughput against libvterm on the same generated stream, fed as a peer's stream
// arrives: in fixed 4 kB chunks that cut lines and escape sequences anywhere. The stream mixes
// colour changes, cursor moves, screen and line clears, short lines, lines of the screen's width
// and lines that wrap, all scrolling into a scroll-back on both sides. A cold pass runs in a
// fresh process before anything else (this program run again with --cold), so that its memory
// comes from the system; warm passes follow each other in one process. Both sides' passes
// alternate, round by round, and each ratio is the median of its rounds.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

extern char** environ;

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ratios.h"
#include "console/crt_console.h"

namespace {

constexpr size_t kStreamBytes = 8u << 20;
constexpr size_t kChunk = 4096;  // a typical read
constexpr int kRows = 25;
constexpr int kCols = 80;

// Lines each ending in CR LF and shorter than the screen is wide (or of its full width), so that
// both terminals lay out the same cells.
struct Stream {
  std::string bytes;
  std::vector<size_t> chunkEnds;  // every 4 kB, wherever that falls
};

const Stream& TheStream() {
  static const Stream stream = [] {
    Stream s;
    s.bytes.reserve(kStreamBytes + 512);
    std::mt19937 rng(20261222);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto words = [&](std::string& b, int length) {
      int col = 0;
      while (col < length) {
        const int word = std::min(pick(2, 9), length - col);
        for (int i = 0; i < word; ++i)
          b.push_back(static_cast<char>('a' + pick(0, 25)));
        col += word;
        if (col < length) {
          b.push_back(' ');
          ++col;
        }
        if (pick(0, 15) == 0) b += "\x1b[0m";
        if (pick(0, 23) == 0) b += "\x1b[3" + std::to_string(pick(0, 7)) + "m";
      }
    };
    int line = 0;
    while (s.bytes.size() < kStreamBytes) {
      std::string& b = s.bytes;
      if (line % 16 == 15) {
        // Jump up, overwrite part of a row, cut it, and come back to the bottom row.
        b += "\x1b[" + std::to_string(pick(1, kRows - 1)) + ";" + std::to_string(pick(1, 40)) + "H";
        b += "status ";
        b += std::to_string(line);
        b += "\x1b[K\x1b[" + std::to_string(kRows) + ";1H";
      }
      if (line % 97 == 96) {
        // Relative moves: up, right, write, left, down again.
        b += "\x1b[" + std::to_string(pick(1, 10)) + "A\x1b[" + std::to_string(pick(1, 30)) + "C";
        words(b, pick(3, 20));
        b += "\x1b[" + std::to_string(pick(1, 20)) + "D\x1b[" + std::to_string(kRows) + ";1H";
      }
      if (line % 1500 == 1499) b += "\x1b[2J\x1b[H";  // a clear screen, cursor home
      if (pick(0, 3) == 0) b += "\x1b[3" + std::to_string(pick(0, 7)) + "m";
      if (pick(0, 7) == 0)
        b += "\x1b[3" + std::to_string(pick(0, 7)) + ";4" + std::to_string(pick(0, 7)) + "m";
      const int kind = pick(0, 9);
      // Short lines, ordinary ones, lines of the full width and lines that wrap once; none empty,
      // so that a line after a full row starts with a character.
      const int length = kind < 3   ? pick(1, 12)
                         : kind < 7 ? pick(20, 76)
                         : kind < 9 ? kCols
                                    : pick(90, 150);
      words(b, length);
      // A full row goes on without CR LF: the next character wraps on both sides (a CR there
      // would wrap the console first and then start a line, and an erase would hit libvterm's
      // last cell, where its cursor waits).
      if (length != kCols) {
        if (pick(0, 5) == 0) b += "\x1b[K";
        b += "\r\n";
      }
      ++line;
    }
    for (size_t end = kChunk; end < s.bytes.size(); end += kChunk)
      s.chunkEnds.push_back(end);
    s.chunkEnds.push_back(s.bytes.size());
    return s;
  }();
  return stream;
}

// A view that takes the notifications as a widget would, without painting.
class CountingView : public vexil::CrtView {
 public:
  void Changed(const vexil::CrtDamage& d) override {
    notifications_ += 1 + d.spans.size();
    benchmark::DoNotOptimize(notifications_);
  }

 private:
  size_t notifications_ = 0;
};

template <typename Feed>
void FeedBy(const std::vector<size_t>& ends, const std::string& bytes, Feed feed) {
  size_t start = 0;
  for (size_t end : ends) {
    feed(std::string_view(bytes).substr(start, end - start));
    start = end;
  }
}

using Clock = std::chrono::steady_clock;

// One pass of a fresh console over the stream, in seconds; setting up and tearing down are not
// counted.
double CrtPass() {
  const Stream& s = TheStream();
  auto crt = std::make_unique<vexil::TCrtConsole>();
  CountingView view;
  crt->SetView(&view);
  crt->SetScreenSize(kCols, kRows);
  const auto start = Clock::now();
  FeedBy(s.chunkEnds, s.bytes, [&](std::string_view part) { crt->WriteAnsi(part); });
  benchmark::DoNotOptimize(crt->LastLine());
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The scroll-back for libvterm: each line that leaves the screen is kept as compactly as the
// console keeps its own (character and the two colours, up to the last used cell).
struct VtermCell {
  uint32_t ch;
  uint32_t fg;
  uint32_t bg;
};
struct VtermHost {
  std::vector<std::vector<VtermCell>> scrollBack;
  size_t damage = 0;
};

int PushLine(int cols, const VTermScreenCell* cells, void* user) {
  auto* host = static_cast<VtermHost*>(user);
  int used = cols;
  while (used > 0 && cells[used - 1].chars[0] == 0)
    --used;
  std::vector<VtermCell>& line = host->scrollBack.emplace_back(static_cast<size_t>(used));
  for (int i = 0; i < used; ++i) {
    line[i].ch = cells[i].chars[0];
    std::memcpy(&line[i].fg, &cells[i].fg, sizeof(uint32_t));
    std::memcpy(&line[i].bg, &cells[i].bg, sizeof(uint32_t));
  }
  return 1;
}

int Damage(VTermRect, void* user) {
  ++static_cast<VtermHost*>(user)->damage;
  return 1;
}

static_assert(sizeof(VTermColor) == sizeof(uint32_t));

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ')
    s.pop_back();
  return s;
}

// The rows on view after the whole stream, as the console shows them: the check that both
// sides did the same work.
const std::vector<std::string>& CrtScreenRows() {
  static const std::vector<std::string> rows = [] {
    const Stream& s = TheStream();
    vexil::TCrtConsole crt;
    crt.SetScreenSize(kCols, kRows);
    FeedBy(s.chunkEnds, s.bytes, [&](std::string_view part) { crt.WriteAnsi(part); });
    std::vector<std::string> out;
    for (int r = 0; r < kRows; ++r) {
      std::string text;
      const size_t index = static_cast<size_t>(crt.StartLine() + r);
      if (index < crt.ScreenBuffer().size()) {
        for (const vexil::ScreenChar& c : crt.ScreenBuffer()[index]) {
          text.push_back(static_cast<char>(c.Char));
        }
      }
      out.push_back(TrimRight(text));
    }
    return out;
  }();
  return rows;
}

bool SameScreen(VTermScreen* screen) {
  const std::vector<std::string>& expected = CrtScreenRows();
  for (int r = 0; r < kRows; ++r) {
    std::string text;
    for (int c = 0; c < kCols; ++c) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      text.push_back(cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]));
    }
    if (TrimRight(text) != expected[static_cast<size_t>(r)]) {
      std::fprintf(stderr, "row %d: libvterm \"%s\", console \"%s\"\n", r, TrimRight(text).c_str(),
                   expected[static_cast<size_t>(r)].c_str());
      return false;
    }
  }
  return true;
}

// One pass of a fresh libvterm over the stream, as CrtPass; with check, whether its screen then
// shows what the console's does.
double VtermPass(bool check, bool* same = nullptr) {
  const Stream& s = TheStream();
  VTermScreenCallbacks callbacks{};
  callbacks.damage = Damage;
  callbacks.sb_pushline = PushLine;
  auto host = std::make_unique<VtermHost>();
  VTerm* vt = vterm_new(kRows, kCols);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_set_callbacks(screen, &callbacks, host.get());
  // Damage merged per scroll, as a widget that repaints after each write would want it.
  vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCROLL);
  vterm_screen_reset(screen, 1);
  const auto start = Clock::now();
  FeedBy(s.chunkEnds, s.bytes, [&](std::string_view part) {
    vterm_input_write(vt, part.data(), part.size());
    vterm_screen_flush_damage(screen);
  });
  benchmark::DoNotOptimize(host->damage);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (check) *same = SameScreen(screen);
  vterm_free(vt);
  return seconds;
}

std::string self;

// One cold pass: this program run again with --cold SIDE, which makes the stream and times one
// pass of a fresh terminal before anything else has used its memory. Seconds, or -1.
double ColdPass(const char* side) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string a0 = self, a1 = "--cold", a2 = side;
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  double seconds = -1;
  if (spawned == 0) {
    char text[64] = {};
    const ssize_t n = read(fds[0], text, sizeof text - 1);
    if (n > 0) seconds = std::atof(text);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) seconds = -1;
  }
  close(fds[0]);
  return seconds;
}

int ColdChild(const std::string& side) {
  TheStream();
  const double seconds = side == "console" ? CrtPass() : VtermPass(false);
  std::printf("%.9f\n", seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--cold") == 0) return ColdChild(argv[2]);
  self = std::filesystem::canonical("/proc/self/exe").string();
  using vexil::bench::RatioRow;
  vexil::bench::RatioTable table;
  const double megabytes = static_cast<double>(TheStream().bytes.size()) / (1 << 20);

  // Cold first: each round a fresh process for each side, the side that goes first taking turns.
  std::vector<double> cold, coldPeer;
  for (int round = 0; round < 9; ++round) {
    const double a = round % 2 == 0 ? ColdPass("console") : ColdPass("libvterm");
    const double b = round % 2 == 0 ? ColdPass("libvterm") : ColdPass("console");
    const double ours = round % 2 == 0 ? a : b, peer = round % 2 == 0 ? b : a;
    if (ours <= 0 || peer <= 0) {
      std::fprintf(stderr, "bench_console: a cold pass failed\n");
      return 1;
    }
    cold.push_back(peer / ours);
    coldPeer.push_back(megabytes / peer);
  }
  {
    const vexil::bench::Spread r = vexil::bench::SpreadOf(cold);
    const vexil::bench::Spread p = vexil::bench::SpreadOf(coldPeer);
    char peer[64];
    std::snprintf(peer, sizeof peer, "libvterm %.1f MB/s", p.median);
    table.Add(RatioRow{"console / libvterm, 4 kB chunks of a mixed stream, cold", r.median, 4,
                       r.low, r.high, peer});
  }

  // Warm: the check that both sides show the same screen, then passes in alternation.
  CrtScreenRows();
  bool same = false;
  VtermPass(true, &same);
  if (!same) {
    std::fprintf(stderr, "bench_console: libvterm's screen differs from the console's\n");
    return 1;
  }
  vexil::bench::PairedRatios pairs;
  pairs.Add(
      "console / libvterm, 4 kB chunks of a mixed stream, warm", [] { CrtPass(); },
      [] { VtermPass(false); }, 10);
  pairs.MeasureInto(table, std::chrono::milliseconds(500));
  std::printf("stream: %.1f MB in %zu chunks\n", megabytes, TheStream().chunkEnds.size());
  table.Print();
  return 0;
}
