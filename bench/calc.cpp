// The expression evaluator side by side with the same terms as C++ long double code that the
// compiler inlines, and with muparser (double precision), in a plain loop over 1024 points of
// each x range; then compiling a term against muparser's parse. Run with repetitions: the ratio
// lines at the end compare medians.

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "bench/ratios.h"
#include "console/calc.h"

namespace {

struct SinSquare {
  static constexpr const char* kName = "SIN(X)^2+2X";
  static constexpr const char* kMuparser = "sin(x)^2+2*x";
  long double operator()(long double x) const {
    const long double s = std::sin(x);
    return s * s + 2 * x;
  }
};
struct Square {
  static constexpr const char* kName = "X^2";
  static constexpr const char* kMuparser = "x^2";
  long double operator()(long double x) const { return x * x; }
};
struct Reciprocal {
  static constexpr const char* kName = "1/X";
  static constexpr const char* kMuparser = "1/x";
  long double operator()(long double x) const { return 1 / x; }
};
struct Gauss {
  static constexpr const char* kName = "EXP(-X*X/2)*COS(3X)";
  static constexpr const char* kMuparser = "exp(-x*x/2)*cos(3*x)";
  long double operator()(long double x) const { return std::exp(-x * x / 2) * std::cos(3 * x); }
};
struct RootLog {
  static constexpr const char* kName = "SQR(ABS(X))+LN(X+2)";
  static constexpr const char* kMuparser = "sqrt(abs(x))+ln(x+2)";
  long double operator()(long double x) const { return std::sqrt(std::fabs(x)) + std::log(x + 2); }
};

struct Range {
  const char* name;
  long double lo, hi;
};
// The midpoints of 1024 equal steps, so that neither 0 nor an end is among them (LN(X+2) and
// 1/X are defined everywhere).
constexpr Range kRanges[] = {{"[-2,2]", -2, 2}, {"[0.1,3]", 0.1L, 3}};
constexpr std::size_t kPoints = 1024;

std::vector<long double> Points(const Range& r) {
  std::vector<long double> v(kPoints);
  for (std::size_t i = 0; i < kPoints; ++i)
    v[i] = r.lo + (r.hi - r.lo) * (static_cast<long double>(i) + 0.5L) / kPoints;
  return v;
}

template <typename T>
void Native(benchmark::State& state, const Range* r) {
  const std::vector<long double> xs = Points(*r);
  for (auto _ : state) {
    for (long double x : xs) {
      long double y = T{}(x);
      benchmark::DoNotOptimize(y);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPoints));
}

template <typename T>
void Ours(benchmark::State& state, const Range* r) {
  vexil::calc::FunctionRegistry functions;
  vexil::calc::TFunction f(functions);
  f.Assign("F(X)", T::kName);
  if (!f.Ok()) {
    state.SkipWithError("term does not compile");
    return;
  }
  const std::vector<long double> xs = Points(*r);
  for (auto _ : state) {
    for (const long double& x : xs) {
      long double y = f.Eval(std::span<const long double>(&x, 1));
      benchmark::DoNotOptimize(y);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPoints));
}

// The plot's way: the whole column in one call, the fault flags read once per chunk.
template <typename T>
void OursColumn(benchmark::State& state, const Range* r) {
  vexil::calc::FunctionRegistry functions;
  vexil::calc::TFunction f(functions);
  f.Assign("F(X)", T::kName);
  const std::vector<long double> xs = Points(*r);
  for (auto _ : state) {
    auto ys = f.EvalEach(xs);
    benchmark::DoNotOptimize(ys.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPoints));
}

template <typename T>
void MuParser(benchmark::State& state, const Range* r) {
  double x = 0;
  mu::Parser p;
  p.DefineVar("x", &x);
  p.SetExpr(T::kMuparser);
  const std::vector<long double> xs = Points(*r);
  for (auto _ : state) {
    for (long double v : xs) {
      x = static_cast<double>(v);
      double y = p.Eval();
      benchmark::DoNotOptimize(y);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPoints));
}

// Compiling and one evaluation on both sides: muparser parses at its first Eval after SetExpr.
template <typename T>
void OursCompile(benchmark::State& state) {
  vexil::calc::FunctionRegistry functions;
  vexil::calc::TFunction f(functions);
  const long double x = 1.5L;
  for (auto _ : state) {
    f.Assign("F(X)", T::kName);
    long double y = f.Eval(std::span<const long double>(&x, 1));
    benchmark::DoNotOptimize(y);
  }
  state.SetItemsProcessed(state.iterations());
}

template <typename T>
void MuParserCompile(benchmark::State& state) {
  double x = 1.5;
  mu::Parser p;
  p.DefineVar("x", &x);
  for (auto _ : state) {
    p.SetExpr(T::kMuparser);
    double y = p.Eval();
    benchmark::DoNotOptimize(y);
  }
  state.SetItemsProcessed(state.iterations());
}

template <typename T>
void Register() {
  const std::string term = T::kName;
  for (const Range& r : kRanges) {
    const std::string suffix = "/" + term + "/" + r.name;
    benchmark::RegisterBenchmark(("Ours" + suffix).c_str(), Ours<T>, &r);
    benchmark::RegisterBenchmark(("OursColumn" + suffix).c_str(), OursColumn<T>, &r);
    benchmark::RegisterBenchmark(("Native" + suffix).c_str(), Native<T>, &r);
    benchmark::RegisterBenchmark(("MuParser" + suffix).c_str(), MuParser<T>, &r);
  }
  benchmark::RegisterBenchmark(("Compile/" + term).c_str(), OursCompile<T>);
  benchmark::RegisterBenchmark(("MuParserCompile/" + term).c_str(), MuParserCompile<T>);
}

// The goals: against native code (nativeGoal) or muparser (muparserGoal), whichever is set.
template <typename T>
void AddRatios(vexil::bench::RatioTable& table, const vexil::bench::RateReporter& rates,
               double nativeGoal, double muparserGoal) {
  const std::string term = T::kName;
  for (const Range& r : kRanges) {
    const std::string suffix = "/" + term + "/" + r.name;
    if (nativeGoal > 0) {
      table.Add("calc " + term + " " + r.name + " / native", rates.Rate("Ours" + suffix),
                rates.Rate("Native" + suffix), nativeGoal);
    } else {
      table.Add("calc " + term + " " + r.name + " / muparser", rates.Rate("Ours" + suffix),
                rates.Rate("MuParser" + suffix), muparserGoal);
    }
  }
  table.Add("calc compile " + term + " / muparser parse", rates.Rate("Compile/" + term),
            rates.Rate("MuParserCompile/" + term), 5);
}

}  // namespace

int main(int argc, char** argv) {
  Register<SinSquare>();
  Register<Square>();
  Register<Reciprocal>();
  Register<Gauss>();
  Register<RootLog>();
  benchmark::Initialize(&argc, argv);
  vexil::bench::RateReporter rates;
  benchmark::RunSpecifiedBenchmarks(&rates);
  vexil::bench::RatioTable table;
  AddRatios<SinSquare>(table, rates, 0.9, 0);
  AddRatios<Square>(table, rates, 0, 0.6);
  AddRatios<Reciprocal>(table, rates, 0, 1.2);
  AddRatios<Gauss>(table, rates, 0.9, 0);
  AddRatios<RootLog>(table, rates, 0.9, 0);
  table.Print();
  benchmark::Shutdown();
  return 0;
}
