// WriteAnsi throughput against libvterm on the same generated stream: text lines with colour
// changes, cursor positioning and erase-to-end-of-line, scrolling into a scroll-back.

#include <benchmark/benchmark.h>
#include <vterm.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/crt_console.h"

namespace {

constexpr size_t kStreamBytes = 20u << 20;
constexpr int kRows = 25;
constexpr int kCols = 80;

// Whole lines, each ending in CR LF and shorter than the screen is wide, so that both
// terminals lay out the same cells.
struct Stream {
  std::string bytes;
  std::vector<size_t> lineEnds;   // offset after each line
  std::vector<size_t> chunkEnds;  // whole lines of about 4 KB, the size of a typical read
};

const Stream& TheStream() {
  static const Stream stream = [] {
    Stream s;
    s.bytes.reserve(kStreamBytes + 256);
    std::mt19937 rng(20261222);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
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
      if (pick(0, 3) == 0) b += "\x1b[3" + std::to_string(pick(0, 7)) + "m";
      if (pick(0, 7) == 0)
        b += "\x1b[3" + std::to_string(pick(0, 7)) + ";4" + std::to_string(pick(0, 7)) + "m";
      const int length = pick(20, 76);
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
      }
      if (pick(0, 5) == 0) b += "\x1b[K";
      b += "\r\n";
      s.lineEnds.push_back(b.size());
      if (s.chunkEnds.empty() ? b.size() >= 4096 : b.size() - s.chunkEnds.back() >= 4096) {
        s.chunkEnds.push_back(b.size());
      }
      ++line;
    }
    if (s.chunkEnds.empty() || s.chunkEnds.back() != s.bytes.size()) {
      s.chunkEnds.push_back(s.bytes.size());
    }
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

void RunCrt(benchmark::State& state, bool perLine) {
  const Stream& s = TheStream();
  for (auto _ : state) {
    state.PauseTiming();
    auto crt = std::make_unique<vexil::TCrtConsole>();
    CountingView view;
    crt->SetView(&view);
    crt->SetScreenSize(kCols, kRows);
    state.ResumeTiming();
    FeedBy(perLine ? s.lineEnds : s.chunkEnds, s.bytes,
           [&](std::string_view part) { crt->WriteAnsi(part); });
    benchmark::DoNotOptimize(crt->LastLine());
    state.PauseTiming();
    state.counters["lines"] = crt->LastLine() + 1;
    crt.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes.size()));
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
    if (TrimRight(text) != expected[static_cast<size_t>(r)]) return false;
  }
  return true;
}

void RunVterm(benchmark::State& state, bool perLine) {
  const Stream& s = TheStream();
  VTermScreenCallbacks callbacks{};
  callbacks.damage = Damage;
  callbacks.sb_pushline = PushLine;
  for (auto _ : state) {
    state.PauseTiming();
    auto host = std::make_unique<VtermHost>();
    VTerm* vt = vterm_new(kRows, kCols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_set_callbacks(screen, &callbacks, host.get());
    // Damage merged per scroll, as a widget that repaints after each write would want it.
    vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_reset(screen, 1);
    state.ResumeTiming();
    FeedBy(perLine ? s.lineEnds : s.chunkEnds, s.bytes, [&](std::string_view part) {
      vterm_input_write(vt, part.data(), part.size());
      vterm_screen_flush_damage(screen);
    });
    benchmark::DoNotOptimize(host->damage);
    state.PauseTiming();
    state.counters["lines"] = static_cast<double>(host->scrollBack.size() + kRows);
    const bool same = SameScreen(screen);
    vterm_free(vt);
    if (!same) {
      state.SkipWithError("libvterm's screen differs from the console's");
      break;
    }
    host.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes.size()));
}

void BM_WriteAnsi_Chunks(benchmark::State& state) {
  RunCrt(state, false);
}
void BM_Libvterm_Chunks(benchmark::State& state) {
  RunVterm(state, false);
}
void BM_WriteAnsi_PerLine(benchmark::State& state) {
  RunCrt(state, true);
}
void BM_Libvterm_PerLine(benchmark::State& state) {
  RunVterm(state, true);
}

BENCHMARK(BM_WriteAnsi_Chunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libvterm_Chunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAnsi_PerLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libvterm_PerLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
