#pragma once
// What the benchmark programs share: a reporter that keeps each benchmark's rate (the median
// when run with repetitions, else the last run) and a table of ours-to-peer ratios printed after
// the usual output. Lines of the table start with "ratio<TAB>" so that bench/run.sh can gather
// the tables of all programs into one.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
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

}  // namespace vexil::bench
