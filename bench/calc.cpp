// SPDX-License-Identifier: GPL-3.0-or-later
// The expression evaluator side by side with the same terms as C++ long double code that the
// compiler inlines, and with muparser (double precision), in a plain loop over 1024 points of
// each x range; then compiling a term against muparser's parse. The benchmarks give each side's
// speed; the ratio lines at the end come from paired rounds, both sides timed in turns.

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ratios.h"
#include "calc/calc.h"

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

// The same term with the logarithm on the x87's own instructions, as the evaluator computes it
// (which skips the library's checks of the operand): how much of the lead over the native row
// above is that logarithm alone. Written out here rather than taken from the evaluator, so that
// bench/run.sh --before can build it against older trees.
long double X87Ln(long double x) {
#if !defined(__x86_64__) && !defined(__i386__)
  return std::log(x);  // no x87: the evaluator uses the library's logarithm too
#else
  long double r;
  long double d = x - 1;
  if (std::isgreater(std::fabs(d), static_cast<long double>(0.29))) {
    asm("fldln2; fxch; fyl2x" : "=t"(r) : "0"(x) : "st(1)");
  } else {
    asm("fldln2; fxch; fyl2xp1" : "=t"(r) : "0"(d) : "st(1)");
  }
  return r;
#endif
}
struct RootLogSameLog {
  long double operator()(long double x) const { return std::sqrt(std::fabs(x)) + X87Ln(x + 2); }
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

// One pass of a contestant: the 1024 points once, or one compile. The benchmarks and the paired
// rounds of the table run the same passes.
using Pass = std::function<void()>;

// The square in a call the compiler cannot see into, in each side's precision: what summing the
// results of any call costs the caller. The x87 registers do not survive a call, so the sum goes
// to memory and back at every point, 80 bits for our results, 64 for muparser's.
[[gnu::noinline]] long double CalledSquare(long double x) {
  asm("");
  return x * x;
}
[[gnu::noinline]] double CalledSquare(double x) {
  asm("");
  return x * x;
}
template <typename Real>
Pass CalledSumPass() {
  return [xs = Points(kRanges[0])] {
    Real sum = 0;
    for (long double x : xs)
      sum += CalledSquare(static_cast<Real>(x));
    benchmark::DoNotOptimize(sum);
  };
}

struct OurTerm {
  explicit OurTerm(const char* term) : f(functions) {
    f.Assign("F(X)", term);
    if (!f.Ok()) {
      std::fprintf(stderr, "%s does not compile\n", term);
      std::exit(1);
    }
  }
  vexil::calc::FunctionRegistry functions;
  vexil::calc::TFunction f;
};

template <typename T>
Pass NativePass(const Range& r) {
  return [xs = Points(r)] {
    for (long double x : xs) {
      long double y = T{}(x);
      benchmark::DoNotOptimize(y);
    }
  };
}

template <typename T>
Pass OursPass(const Range& r) {
  return [xs = Points(r), term = std::make_shared<OurTerm>(T::kName)] {
    for (const long double& x : xs) {
      long double y = term->f.Eval(std::span<const long double>(&x, 1));
      benchmark::DoNotOptimize(y);
    }
  };
}

// The same passes with every result summed into one accumulator, as muparser's own benchmark
// measures: each call's result is then on the chain of the next addition, which the separate
// consumption above hides.
template <typename T>
Pass NativeSumPass(const Range& r) {
  return [xs = Points(r)] {
    long double sum = 0;
    for (long double x : xs)
      sum += T{}(x);
    benchmark::DoNotOptimize(sum);
  };
}

template <typename T>
Pass OursSumPass(const Range& r) {
  return [xs = Points(r), term = std::make_shared<OurTerm>(T::kName)] {
    long double sum = 0;
    for (const long double& x : xs)
      sum += term->f.Eval(std::span<const long double>(&x, 1));
    benchmark::DoNotOptimize(sum);
  };
}

// The plot's way: the whole column in one call, the fault flags read once per chunk.
template <typename T>
Pass ColumnPass(const Range& r) {
  return [xs = Points(r), term = std::make_shared<OurTerm>(T::kName)] {
    auto ys = term->f.EvalEach(xs);
    benchmark::DoNotOptimize(ys.data());
  };
}

template <typename T>
Pass ColumnSumPass(const Range& r) {
  return [xs = Points(r), term = std::make_shared<OurTerm>(T::kName)] {
    long double sum = 0;
    for (const auto& y : term->f.EvalEach(xs))
      sum += *y;
    benchmark::DoNotOptimize(sum);
  };
}

struct MuTerm {
  explicit MuTerm(const char* term) {
    parser.DefineVar("x", &x);
    parser.SetExpr(term);
  }
  double x = 0;
  mu::Parser parser;
};

template <typename T>
Pass MuParserPass(const Range& r) {
  return [xs = Points(r), term = std::make_shared<MuTerm>(T::kMuparser)] {
    for (long double v : xs) {
      term->x = static_cast<double>(v);
      double y = term->parser.Eval();
      benchmark::DoNotOptimize(y);
    }
  };
}

template <typename T>
Pass MuParserSumPass(const Range& r) {
  return [xs = Points(r), term = std::make_shared<MuTerm>(T::kMuparser)] {
    double sum = 0;
    for (long double v : xs) {
      term->x = static_cast<double>(v);
      sum += term->parser.Eval();
    }
    benchmark::DoNotOptimize(sum);
  };
}

// Compiling and one evaluation on both sides: muparser parses at its first Eval after SetExpr.
template <typename T>
Pass CompilePass() {
  return [term = std::make_shared<OurTerm>(T::kName)] {
    term->f.Assign("F(X)", T::kName);
    const long double x = 1.5L;
    long double y = term->f.Eval(std::span<const long double>(&x, 1));
    benchmark::DoNotOptimize(y);
  };
}

template <typename T>
Pass MuParserCompilePass() {
  return [term = std::make_shared<MuTerm>(T::kMuparser)] {
    term->parser.SetExpr(T::kMuparser);
    term->x = 1.5;
    double y = term->parser.Eval();
    benchmark::DoNotOptimize(y);
  };
}

void Register(const std::string& name, Pass pass, std::int64_t items) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [pass = std::move(pass), items](benchmark::State& state) {
                                 for (auto _ : state)
                                   pass();
                                 state.SetItemsProcessed(state.iterations() * items);
                               });
}

template <typename T>
void Register() {
  const std::string term = T::kName;
  for (const Range& r : kRanges) {
    const std::string suffix = "/" + term + "/" + r.name;
    Register("Ours" + suffix, OursPass<T>(r), kPoints);
    Register("OursColumn" + suffix, ColumnPass<T>(r), kPoints);
    Register("Native" + suffix, NativePass<T>(r), kPoints);
    Register("MuParser" + suffix, MuParserPass<T>(r), kPoints);
    Register("OursSum" + suffix, OursSumPass<T>(r), kPoints);
    Register("OursColumnSum" + suffix, ColumnSumPass<T>(r), kPoints);
    Register("NativeSum" + suffix, NativeSumPass<T>(r), kPoints);
    Register("MuParserSum" + suffix, MuParserSumPass<T>(r), kPoints);
  }
  Register("Compile/" + term, CompilePass<T>(), 1);
  Register("MuParserCompile/" + term, MuParserCompilePass<T>(), 1);
}

// The goals: against native code (nativeGoal) or muparser (muparserGoal), whichever is set,
// with each result consumed alone; with the results summed, every term against muparser and the
// natively compared ones against native code too.
template <typename T>
void AddPairs(vexil::bench::PairedRatios& pairs, double nativeGoal, double muparserGoal) {
  constexpr double kSummedMuparserGoal = 1.0;
  constexpr double kSummedNativeGoal = 0.9;
  const std::string term = T::kName;
  for (const Range& r : kRanges) {
    const std::string row = "calc " + term + " " + r.name;
    if (nativeGoal > 0) {
      pairs.Add(row + " / native", OursPass<T>(r), NativePass<T>(r), nativeGoal);
    } else {
      pairs.Add(row + " / muparser", OursPass<T>(r), MuParserPass<T>(r), muparserGoal);
    }
  }
  for (const Range& r : kRanges) {
    const std::string row = "calc " + term + " " + r.name;
    pairs.Add(row + " / muparser, summed", OursSumPass<T>(r), MuParserSumPass<T>(r),
              kSummedMuparserGoal);
    if (nativeGoal > 0) {
      pairs.Add(row + " / native, summed", OursSumPass<T>(r), NativeSumPass<T>(r),
                kSummedNativeGoal);
      // How fast muparser's double arithmetic is against extended precision at all.
      pairs.Add("native " + term + " " + r.name + " / muparser, summed", NativeSumPass<T>(r),
                MuParserSumPass<T>(r), 0);
    }
    pairs.Add(row + " column / muparser, summed", ColumnSumPass<T>(r), MuParserSumPass<T>(r), 0);
  }
  pairs.Add("calc compile " + term + " / muparser parse", CompilePass<T>(),
            MuParserCompilePass<T>(), 5);
}

}  // namespace

int main(int argc, char** argv) {
  // --table-only skips the benchmarks, whose timings the table does not use (bench/run.sh).
  const bool tableOnly = argc > 1 && std::string_view(argv[argc - 1]) == "--table-only";
  if (tableOnly) --argc;
  Register<SinSquare>();
  Register<Square>();
  Register<Reciprocal>();
  Register<Gauss>();
  Register<RootLog>();
  for (const Range& r : kRanges)
    Register(std::string("NativeSameLog/") + RootLog::kName + "/" + r.name,
             NativePass<RootLogSameLog>(r), kPoints);
  Register("NativeCalledSum80/X^2/[-2,2]", CalledSumPass<long double>(), kPoints);
  Register("NativeCalledSum64/X^2/[-2,2]", CalledSumPass<double>(), kPoints);
  benchmark::Initialize(&argc, argv);
  if (!tableOnly) benchmark::RunSpecifiedBenchmarks();
  vexil::bench::PairedRatios pairs;
  AddPairs<SinSquare>(pairs, 0.9, 0);
  AddPairs<Square>(pairs, 0, 0.6);
  AddPairs<Reciprocal>(pairs, 0, 1.2);
  AddPairs<Gauss>(pairs, 0.9, 0);
  AddPairs<RootLog>(pairs, 0.9, 0);
  for (const Range& r : kRanges) {
    pairs.Add(std::string("calc ") + RootLog::kName + " " + r.name + " / native, same logarithm",
              OursPass<RootLog>(r), NativePass<RootLogSameLog>(r), 0);
  }
  pairs.Add("native X^2 called, 80-bit sum / 64-bit sum", CalledSumPass<long double>(),
            CalledSumPass<double>(), 0);
  vexil::bench::RatioTable table;
  pairs.MeasureInto(table, std::chrono::milliseconds(1000));
  table.Print();
  benchmark::Shutdown();
  return 0;
}
