// Evaluation rate of the expression evaluator, side by side with the same terms written in C++
// with long double and with muparser (double precision), one point per call and a column of
// points per call. After the runs a table of the ratios of the rates.

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "console/calc.h"

namespace {

struct Term {
  const char* name;
  const char* ours;
  const char* muparser;
  long double (*native)(long double);
};

const Term kTerms[] = {
    {"SIN(X)^2+2X", "SIN(X)^2+2X", "sin(x)^2+2*x",
     [](long double x) {
       const long double s = std::sin(x);
       return s * s + 2 * x;
     }},
    {"X^2", "X^2", "x^2", [](long double x) { return x * x; }},
    {"1/X", "1/X", "1/x", [](long double x) { return 1 / x; }},
    {"EXP(-X*X/2)*COS(3X)", "EXP(-X*X/2)*COS(3X)", "exp(-x*x/2)*cos(3*x)",
     [](long double x) { return std::exp(-x * x / 2) * std::cos(3 * x); }},
    {"SQR(ABS(X))+LN(X+2)", "SQR(ABS(X))+LN(X+2)", "sqrt(abs(x))+ln(x+2)",
     [](long double x) { return std::sqrt(std::fabs(x)) + std::log(x + 2); }},
};

// Arguments from 0.1 to 3, so that every term is defined.
const std::vector<long double>& Inputs() {
  static const std::vector<long double> xs = [] {
    std::vector<long double> v(1024);
    for (std::size_t i = 0; i < v.size(); ++i)
      v[i] = 0.1L + 2.9L * i / (v.size() - 1);
    return v;
  }();
  return xs;
}

void Ours(benchmark::State& state, const Term* t) {
  vexil::calc::TFunction f;
  f.Assign("F(X)", t->ours);
  if (!f.Ok()) {
    state.SkipWithError("term does not compile");
    return;
  }
  const auto& xs = Inputs();
  std::size_t i = 0;
  for (auto _ : state) {
    long double y = f.Eval(std::span<const long double>(&xs[i++ & 1023], 1));
    benchmark::DoNotOptimize(y);
  }
  state.SetItemsProcessed(state.iterations());
}

// The plot's way: a whole column of points per call, the fault flags read once per chunk.
void OursColumn(benchmark::State& state, const Term* t) {
  vexil::calc::TFunction f;
  f.Assign("F(X)", t->ours);
  if (!f.Ok()) {
    state.SkipWithError("term does not compile");
    return;
  }
  const auto& xs = Inputs();
  for (auto _ : state) {
    auto ys = f.EvalEach(xs);
    benchmark::DoNotOptimize(ys.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(xs.size()));
}

void Native(benchmark::State& state, const Term* t) {
  const auto& xs = Inputs();
  std::size_t i = 0;
  for (auto _ : state) {
    long double x = xs[i++ & 1023];
    benchmark::DoNotOptimize(x);
    long double y = t->native(x);
    benchmark::DoNotOptimize(y);
  }
  state.SetItemsProcessed(state.iterations());
}

void MuParser(benchmark::State& state, const Term* t) {
  double x = 0;
  mu::Parser p;
  p.DefineVar("x", &x);
  p.SetExpr(t->muparser);
  const auto& xs = Inputs();
  std::size_t i = 0;
  for (auto _ : state) {
    x = static_cast<double>(xs[i++ & 1023]);
    double y = p.Eval();
    benchmark::DoNotOptimize(y);
  }
  state.SetItemsProcessed(state.iterations());
}

// Collects the rates (items per second) so that their ratios can be printed after the usual
// table. With --benchmark_repetitions the best run counts: the others only add the noise of a
// shared machine.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      auto counter = r.counters.find("items_per_second");
      if (counter == r.counters.end()) continue;
      const double rate = counter->second.value;
      auto [it, fresh] = rates_.try_emplace(r.benchmark_name(), rate);
      if (!fresh) it->second = std::max(it->second, rate);
    }
  }
  void PrintRatios() const {
    std::printf("\nRate ratios (ours / peer); \"column\" evaluates 1024 points per call.\n");
    std::printf("%-22s %10s %10s %12s %12s\n", "term", "/native", "/muparser", "column/nat.",
                "column/mup.");
    for (const Term& t : kTerms) {
      auto get = [&](const char* kind) {
        auto it = rates_.find(std::string(kind) + "/" + t.name);
        return it == rates_.end() ? NAN : it->second;
      };
      const double ours = get("Ours"), column = get("OursColumn");
      const double native = get("Native"), mu = get("MuParser");
      std::printf("%-22s %10.2f %10.2f %12.2f %12.2f\n", t.name, ours / native, ours / mu,
                  column / native, column / mu);
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const Term& t : kTerms) {
    benchmark::RegisterBenchmark((std::string("Ours/") + t.name).c_str(), Ours, &t);
    benchmark::RegisterBenchmark((std::string("OursColumn/") + t.name).c_str(), OursColumn, &t);
    benchmark::RegisterBenchmark((std::string("Native/") + t.name).c_str(), Native, &t);
    benchmark::RegisterBenchmark((std::string("MuParser/") + t.name).c_str(), MuParser, &t);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
