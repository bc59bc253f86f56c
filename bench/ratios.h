// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the benchmark programs share: a reporter that keeps each benchmark's rate (the median
// when run with repetitions, else the last run), ratios timed in alternation, and a table of
// ours-to-peer ratios printed after the usual output. Lines of the table start with "ratio<TAB>" so
// that bench/run.sh can gather the tables of all programs into one.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vexil::bench {

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Aggregate && !median) continue;
      const double rate = RateOf(r);
      if (std::isnan(rate)) continue;
      const std::string name = r.run_name.function_name;
      // A median replaces the single runs it summarises.
      if (median || !medians_.count(name)) rates_[name] = rate;
      if (median) medians_[name] = true;
    }
  }

  // Items or bytes per second; NaN when the benchmark did not run.
  double Rate(const std::string& name) const {
    auto it = rates_.find(name);
    return it == rates_.end() ? NAN : it->second;
  }

 private:
  static double RateOf(const Run& r) {
    for (const char* key : {"items_per_second", "bytes_per_second"}) {
      auto it = r.counters.find(key);
      if (it != r.counters.end()) return it->second.value;
    }
    return NAN;
  }
  std::map<std::string, double> rates_;
  std::map<std::string, bool> medians_;
};

// One row of the table: the ratio (its median when measured in rounds), its goal (0: none), the
// spread of the rounds (the middle half, NaN for a single figure) and the peer's own figure in
// the same run, as text (empty when there is none).
struct RatioRow {
  std::string label;
  double value = NAN;
  double goal = 0;
  double low = NAN;
  double high = NAN;
  std::string peer;
};

class RatioTable {
 public:
  // ours / peer, with the goal (0: none) that the ratio should reach.
  void Add(std::string label, double ours, double peer, double goal) {
    rows_.push_back(RatioRow{std::move(label), ours / peer, goal, NAN, NAN, {}});
  }
  void Add(std::string label, double ratio, double goal) {
    rows_.push_back(RatioRow{std::move(label), ratio, goal, NAN, NAN, {}});
  }
  void Add(RatioRow row) { rows_.push_back(std::move(row)); }
  // "ratio", label, median, goal, spread ("low-high" or "-") and the peer's figure ("-" when
  // none), separated by tabs.
  void Print() const {
    std::printf("\n%-58s %8s %6s\n", "ours / peer (higher is better)", "measured", "goal");
    for (const RatioRow& r : rows_) {
      char spread[64] = "-";
      if (!std::isnan(r.low)) std::snprintf(spread, sizeof spread, "%.2f-%.2f", r.low, r.high);
      std::printf("ratio\t%s\t%8.2f\t%6.2f\t%s\t%s\n", r.label.c_str(), r.value, r.goal, spread,
                  r.peer.empty() ? "-" : r.peer.c_str());
    }
    std::fflush(stdout);
  }

 private:
  std::vector<RatioRow> rows_;
};

// A duration for the table's peer column: "12.3 ms", "45.6 us", "1.23 s".
inline std::string DurationText(double seconds) {
  char text[32];
  if (seconds >= 1) {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  } else if (seconds >= 1e-3) {
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
  }
  return text;
}

// The median and the middle half of some figures (not empty); the figures are reordered.
struct Spread {
  double median, low, high;
};
inline Spread SpreadOf(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return {v[n / 2], v[n / 4], v[(3 * n) / 4 < n ? (3 * n) / 4 : n - 1]};
}

// Ratios of ours to a peer, timed in alternation. On a shared machine the speed changes from one
// second to the next, and not by the same factor for all code, so rates measured one after the
// other compare different moments. Here a round times a pass of each side of every pair, the side
// that goes first taking turns, and the rounds run until the time is spent; each ratio is the
// median of its rounds, so every pair sees the same moments. A pass is repeated until it takes
// some microseconds, far above the clock's resolution.
class PairedRatios {
 public:
  using Pass = std::function<void()>;

  void Add(std::string label, Pass ours, Pass peer, double goal) {
    pairs_.push_back(Pair{std::move(label), std::move(ours), std::move(peer), goal, 1, 1, {}, {}});
  }

  void MeasureInto(RatioTable& table, std::chrono::milliseconds perPair) {
    using Clock = std::chrono::steady_clock;
    for (Pair& p : pairs_) {
      p.oursRepeats = RepeatsFor(p.ours);
      p.peerRepeats = RepeatsFor(p.peer);
    }
    const Clock::time_point end = Clock::now() + perPair * static_cast<int>(pairs_.size());
    for (int round = 0; round < 20 || Clock::now() < end; ++round) {
      for (Pair& p : pairs_) {
        double ours, peer;
        if (round % 2 == 0) {
          ours = TimeOf(p.ours, p.oursRepeats);
          peer = TimeOf(p.peer, p.peerRepeats);
        } else {
          peer = TimeOf(p.peer, p.peerRepeats);
          ours = TimeOf(p.ours, p.oursRepeats);
        }
        p.ratios.push_back((peer / p.peerRepeats) / (ours / p.oursRepeats));
        p.peerTimes.push_back(peer / p.peerRepeats);
      }
    }
    for (Pair& p : pairs_) {
      const Spread r = SpreadOf(p.ratios);
      const Spread peer = SpreadOf(p.peerTimes);
      table.Add(RatioRow{p.label, r.median, p.goal, r.low, r.high,
                         "peer " + DurationText(peer.median) + " a pass"});
    }
  }

 private:
  struct Pair {
    std::string label;
    Pass ours, peer;
    double goal;
    int oursRepeats, peerRepeats;
    std::vector<double> ratios;
    std::vector<double> peerTimes;  // seconds a pass
  };

  static double TimeOf(const Pass& pass, int repeats) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
      pass();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  static int RepeatsFor(const Pass& pass) {
    constexpr double kPassTime = 20e-6;
    pass();  // warm
    const double once = std::max(TimeOf(pass, 1), 1e-9);
    return static_cast<int>(std::clamp(kPassTime / once, 1.0, 1e6));
  }

  std::vector<Pair> pairs_;
};

}  // namespace vexil::bench
