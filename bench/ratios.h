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

class RatioTable {
 public:
  // ours / peer, with the goal (0: none) that the ratio should reach.
  void Add(std::string label, double ours, double peer, double goal) {
    rows_.push_back(Row{std::move(label), ours / peer, goal});
  }
  void Add(std::string label, double ratio, double goal) {
    rows_.push_back(Row{std::move(label), ratio, goal});
  }
  void Print() const {
    std::printf("\n%-58s %8s %6s\n", "ours / peer (higher is better)", "measured", "goal");
    for (const Row& r : rows_) {
      std::printf("ratio\t%s\t%8.2f\t%6.2f\n", r.label.c_str(), r.value, r.goal);
    }
    std::fflush(stdout);
  }

 private:
  struct Row {
    std::string label;
    double value;
    double goal;
  };
  std::vector<Row> rows_;
};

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
    pairs_.push_back(Pair{std::move(label), std::move(ours), std::move(peer), goal, 1, 1, {}});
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
      }
    }
    for (Pair& p : pairs_) {
      auto middle = p.ratios.begin() + static_cast<std::ptrdiff_t>(p.ratios.size() / 2);
      std::nth_element(p.ratios.begin(), middle, p.ratios.end());
      table.Add(p.label, *middle, p.goal);
    }
  }

 private:
  struct Pair {
    std::string label;
    Pass ours, peer;
    double goal;
    int oursRepeats, peerRepeats;
    std::vector<double> ratios;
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
