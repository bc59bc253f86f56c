// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// uCalc: compiles a function header such as "F(X)" and a term such as SIN(X)^2+2X into a short
// postfix program, simplifies it and evaluates it in 80-bit extended precision. Defined
// functions are listed by name in the registry they were made in, so that one term can call
// another.
//
// A registry and its functions belong to one thread; nothing here locks.

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calc/calc_moderate.h"
#include "common/vexil/error.h"

namespace vexil::calc {

// Token and instruction kinds; the codes are significant (the simplifier orders operands by
// them, and 9 to 44 are the functions of one argument).
enum Symbols : std::uint8_t {
  SyEoe,
  SyComma,
  SyConst,
  SyVar,
  SyPi,
  SyE,
  SyLp,
  SyRp,
  SyBar,
  SyNeg,
  SySqr,
  SySqrt,
  SyExp,
  SyLn,
  SyLg,
  SyLb,
  SySin,
  SyCos,
  SyTan,
  SyCot,
  SyArcSin,
  SyAsn,
  SyArcCos,
  SyAcs,
  SyArcTan,
  SyArcCot,
  SySinh,
  SyCosh,
  SyTanh,
  SyCoth,
  SyArcSinh,
  SyArcCosh,
  SyArcTanh,
  SyArcCoth,
  SyInt,
  SyTrunc,
  SyFrac,
  SyRound,
  SySig,
  SyAbs,
  SyDeg,
  SyRad,
  SyRez,
  SyFak,
  SyGam,
  SyF,
  SyAdd,
  SySub,
  SyMul,
  SyDvd,
  SyDiv,
  SyMod,
  SyGcd,
  SyScm,
  SyPow,
  SyErr,
};

inline constexpr int kSymbolCount = 56;
inline constexpr int kMaxVars = 5;
// The evaluation machine's fixed sizes; a term that would need more is refused when compiled.
inline constexpr int kStackSize = 20;
inline constexpr int kRingSize = 20;

// The text of a symbol as terms spell it ("SIN", "+", "DIV"); SyF has none.
std::string_view SymbolName(Symbols s);

// Evaluation faults. The texts are what callers show.
class CalcError : public vexil::Error {
 public:
  using vexil::Error::Error;
};
inline constexpr const char* kInvalidOperationText = "Invalid floating point operation";
inline constexpr const char* kZeroDivideText = "Floating point division by zero";
inline constexpr const char* kOverflowText = "Floating point overflow";
inline constexpr const char* kUnderflowText = "Floating point underflow";
inline constexpr const char* kDenormalText = "Denormal floating point operand";
inline constexpr const char* kIntDivideText = "Division by zero";
inline constexpr const char* kUnknownInstructionText = "unknown Instruction";
inline constexpr const char* kCallDepthText = "Function calls nested too deeply";

class TFunction;
class FunctionRegistry;

// One compiled step, in execution (postfix) order.
struct Instruction {
  Symbols Instruct = SyEoe;
  std::uint8_t VarIndex = 0;  // SyVar: 1-based variable number
  TFunction* f = nullptr;     // SyF: the called function
  long double Operand = 0;    // SyConst
};

using VarIds = std::array<std::string, kMaxVars + 1>;  // indices 1 to 5

namespace detail {
struct Node;
struct ExecOp;
}  // namespace detail

class TFunction {
 public:
  // Made in registry, which must outlive it; without one, in DefaultRegistry().
  TFunction();
  explicit TFunction(FunctionRegistry& registry);
  ~TFunction();
  TFunction(const TFunction&) = delete;
  TFunction& operator=(const TFunction&) = delete;

  // Compiles: fName gives the name and the variables, fTerm the term. An invalid header or term
  // leaves the function without a program (Ok() false); nothing is thrown.
  void Assign(std::string_view fName, std::string_view fTerm);
  bool Ok() const { return !Prog_.empty(); }

  // values[0] is the first variable, and so on; missing values count as 0. A function without a
  // program yields 0. Throws CalcError on any floating-point fault, an integer division by zero
  // or an integer conversion out of range; the function stays usable.
  long double Eval(std::span<const long double> values) {
    // A one-step program of one variable, on a value that cannot fault it, runs here in the
    // caller: no call, no copy of the 80-bit value, no flag read.
    if (values.size() > quickVar_) {
      const long double& x = values[quickVar_];
      if (detail::Moderate(x, quickZeroAllowed_)) return RunQuick(x);
    }
    return EvalCalled(values);
  }
  long double Eval(std::initializer_list<long double> values) {
    return Eval(std::span<const long double>(values.begin(), values.size()));
  }
  // Evaluates at each x in turn, the first variable taking x and any others 0: the value, or
  // nothing where Eval would throw. The fault flags are read once per run of points, so this is
  // the fast way to evaluate many of them (the plot's columns).
  std::vector<std::optional<long double>> EvalEach(std::span<const long double> xs);

  // The partial derivative by the named variable, as a new function named F'1 (F'11, ...). It is
  // also put at the front of the registry's list. Without a program when differentiation fails.
  std::unique_ptr<TFunction> Derivate(std::string_view variable);

  // The compiled term as text, or "Function not declared!".
  std::string TermToStr() const;
  // "(X,Y)", or "()" without variables.
  std::string VarList() const;

  const std::string& name() const { return FunctionName_; }
  int LastVar() const { return LastVar_; }
  const VarIds& VarId() const { return VarId_; }
  // The simplified program in postfix order; empty when not Ok.
  const std::vector<Instruction>& Prog() const { return Prog_; }

  std::string Term;  // free for the caller; nothing here reads it

 private:
  // The one-step programs that Eval runs inline.
  enum class Quick : std::uint8_t {
    kLoad,
    kNeg,
    kSquare,
    kAbs,
    kReciprocal,
    kDeg,
    kRad,
    kAdd,
    kSub,
    kMul,
    kDvd,
    kRSub,
    kRDvd,
  };
  template <Quick q>
  static long double Apply(long double x, double k) {
    if constexpr (q == Quick::kLoad) return x;
    if constexpr (q == Quick::kNeg) return -x;
    if constexpr (q == Quick::kSquare) return x * x;
    if constexpr (q == Quick::kAbs) return std::fabs(x);
    if constexpr (q == Quick::kReciprocal) return 1 / x;
    if constexpr (q == Quick::kDeg) return x * 57.295779513082320877L;
    if constexpr (q == Quick::kRad) return x * 0.017453292519943295769L;
    if constexpr (q == Quick::kAdd) return x + k;
    if constexpr (q == Quick::kSub) return x - k;
    if constexpr (q == Quick::kMul) return x * k;
    if constexpr (q == Quick::kDvd) return x / k;
    if constexpr (q == Quick::kRSub) return k - x;
    if constexpr (q == Quick::kRDvd) return k / x;
  }
  // Calls run(Apply<quick_>) once.
  template <typename Run>
  decltype(auto) WithQuick(Run&& run) const {
    switch (quick_) {
#define VEXIL_CALC_QUICK(q) \
  case Quick::q:            \
    return run([](long double x, double k) { return Apply<Quick::q>(x, k); });
      VEXIL_CALC_QUICK(kLoad)
      VEXIL_CALC_QUICK(kNeg)
      VEXIL_CALC_QUICK(kSquare)
      VEXIL_CALC_QUICK(kAbs)
      VEXIL_CALC_QUICK(kReciprocal)
      VEXIL_CALC_QUICK(kDeg)
      VEXIL_CALC_QUICK(kRad)
      VEXIL_CALC_QUICK(kAdd)
      VEXIL_CALC_QUICK(kSub)
      VEXIL_CALC_QUICK(kMul)
      VEXIL_CALC_QUICK(kDvd)
      VEXIL_CALC_QUICK(kRSub)
      VEXIL_CALC_QUICK(kRDvd)
#undef VEXIL_CALC_QUICK
    }
    return run([](long double x, double) { return x; });
  }
  long double RunQuick(const long double& x) const {
    return WithQuick([&](auto apply) { return apply(x, quickK_); });
  }
  void Clear();
  void SetQuick();
  bool Build(std::unique_ptr<detail::Node> tree);
  long double EvalCalled(std::span<const long double> values);
  long double Run(const long double* vars, int callDepth) const;
  long double RunShort(const long double* vars) const;
  long double EvalReadingFlags(std::span<const long double> values);
  long double Call(const long double* vars, int callDepth) const;
  bool Calls(const TFunction* target, int depth) const;
  bool ClearlyFaultFree(const long double* vars) const;

  FunctionRegistry& registry_;
  std::string FunctionName_;
  int LastVar_ = 1;
  VarIds VarId_;
  std::vector<Instruction> Prog_;
  std::unique_ptr<detail::Node> tree_;
  std::vector<detail::ExecOp> code_;
  // code_ is one load and at most one plain arithmetic step on constants that cannot fault it
  bool shortCheck_ = false;
  bool shortDivides_ = false;               // that step divides: no operand may be zero
  std::array<int, 2> checkedVars_{-1, -1};  // the variables that step reads, -1 for none
  // The variable (0-based) of an inline program, or the largest size_t where there is none.
  std::size_t quickVar_ = static_cast<std::size_t>(-1);
  Quick quick_ = Quick::kLoad;
  bool quickZeroAllowed_ = true;
  double quickK_ = 0;  // the constant of kAdd to kRDvd, which a double holds exactly
  std::vector<std::unique_ptr<TFunction>> owned_;  // derivatives of callees made for Derivate
};

// The list of defined functions by name. It does not own them; a function removes itself when
// destroyed.
class TFList {
 public:
  void Push(TFunction* f);
  // The first (most recently pushed) function with exactly that name, or nullptr.
  TFunction* Search(std::string_view name) const;
  // Unlinks the first entry with that name; nothing if there is none.
  void Kill(std::string_view name);
  // Unlinks every entry of f.
  void Remove(const TFunction* f);
  bool Contains(const TFunction* f) const;

 private:
  std::vector<TFunction*> fList_;  // front first
};

// The functions that terms made in it can call by name, and every function made in it, so that
// one that goes away takes the programs of its callers with it.
class FunctionRegistry {
 public:
  FunctionRegistry() = default;
  FunctionRegistry(const FunctionRegistry&) = delete;
  FunctionRegistry& operator=(const FunctionRegistry&) = delete;

  TFList& Functions() { return list_; }
  const TFList& Functions() const { return list_; }

 private:
  friend class TFunction;
  TFList list_;
  std::vector<TFunction*> live_;
};

// The registry of functions made without one.
FunctionRegistry& DefaultRegistry();
TFList& GlobalFunctions();  // DefaultRegistry().Functions()

}  // namespace vexil::calc
