// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the compiler's stages share: the term as a tree, the machine's steps and the entry points
// of parsing, simplification, differentiation, printing and code generation.

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calc/calc.h"
#include "common/vexil/ascii.h"

namespace vexil::calc::detail {

// The program read as a tree; compiling, simplifying, differentiating and printing work on it.
struct Node {
  Symbols sym = SyConst;
  std::uint8_t var = 0;  // SyVar: 1-based
  TFunction* f = nullptr;
  long double value = 0;
  int depth = 1;
  std::vector<Node> kids;
};

// One step of the evaluation machine: the instruction kinds of Symbols plus fused forms that
// combine an operator with a constant or variable operand.
struct ExecOp {
  std::uint8_t op = 0;
  std::uint8_t idx = 0;    // variable (0-based) of the fused forms and SyVar
  std::uint8_t nargs = 0;  // SyF
  union {
    TFunction* f = nullptr;  // SyF
    double kd;               // the D forms: k, which this double holds exactly
  };
  long double k = 0;
};

inline constexpr std::string_view kNames[kSymbolCount] = {
    ";",      ",",     "CONST", "VAR",   "PI",    "E",     "(",    ")",     "|",    "NEG",
    "SQUARE", "SQR",   "EXP",   "LN",    "LOG",   "LB",    "SIN",  "COS",   "TAN",  "COT",
    "ASIN",   "ASN",   "ACOS",  "ACS",   "ATN",   "ACOT",  "SINH", "COSH",  "TANH", "COTH",
    "ASINH",  "ACOSH", "ATANH", "ACOTH", "INT",   "TRUNC", "FRAC", "ROUND", "SIGN", "ABS",
    "DEG",    "RAD",   "REZ",   "FAK",   "GAMMA", "",      "+",    "-",     "*",    "/",
    "DIV",    "MOD",   "GCD",   "SCM",   "^",     "ERROR"};

inline constexpr long double kPi = 3.14159265358979323846264338327950288L;
inline constexpr long double kEuler = 2.71828182845904523536028747135266250L;
inline constexpr long double kTiny = 1e-16L;  // where the hyperbolic functions take their limits
inline constexpr long double kEps = 1e-15L;   // the simplifier's "equals" for constants
inline constexpr int kMaxTreeDepth = 256;
inline constexpr int kMaxCallDepth = 64;

// Fused operators: acc = acc op operand (K: constant, V: variable) and the reversed forms
// acc = operand op acc for the operators that do not commute.
enum FusedOp : std::uint8_t {
  kAddK = kSymbolCount,
  kSubK,
  kMulK,
  kDvdK,
  kPowK,
  kRSubK,
  kRDvdK,
  kRPowK,
  kAddV,
  kSubV,
  kMulV,
  kDvdV,
  kPowV,
  kRSubV,
  kRDvdV,
  kRPowV,
  kLoadK,  // the first operand: nothing is waiting yet, so the accumulator is not pushed
  kLoadV,
  kSqrtAbs,  // SQR(ABS(acc)): one step where a root of an absolute value is common
  kLnAddK,   // LN(acc + k)
  // The steps with a constant once more, reading it from a double: the x87 loads a double much
  // faster than an 80-bit number. Only for constants that a normal double (or zero) holds
  // exactly, so the value is the same and loading it raises nothing.
  kAddD,
  kSubD,
  kMulD,
  kDvdD,
  kPowD,
  kRSubD,
  kRDvdD,
  kRPowD,
  kLoadD,
  kConstD,  // SyConst
  kLnAddD,
};

// The fused forms of + - * /, on the accumulator acc and the step e; plain arithmetic like the
// first functions of VEXIL_CALC_UNARY.
#define VEXIL_CALC_PLAIN_FUSED(X) \
  X(kAddK, acc + e.k)             \
  X(kSubK, acc - e.k)             \
  X(kMulK, acc* e.k)              \
  X(kDvdK, acc / e.k)             \
  X(kRSubK, e.k - acc)            \
  X(kRDvdK, e.k / acc)            \
  X(kAddV, acc + vars[e.idx])     \
  X(kSubV, acc - vars[e.idx])     \
  X(kMulV, acc* vars[e.idx])      \
  X(kDvdV, acc / vars[e.idx])     \
  X(kRSubV, vars[e.idx] - acc)    \
  X(kRDvdV, vars[e.idx] / acc)    \
  X(kAddD, acc + e.kd)            \
  X(kSubD, acc - e.kd)            \
  X(kMulD, acc* e.kd)             \
  X(kDvdD, acc / e.kd)            \
  X(kRSubD, e.kd - acc)           \
  X(kRDvdD, e.kd / acc)

inline bool IsFunction(Symbols s) {
  return s >= SyNeg && s <= SyGam;
}
inline bool IsBinary(Symbols s) {
  return s >= SyAdd && s <= SyPow;
}
inline bool IsAddSub(const Node& n) {
  return n.sym == SyAdd || n.sym == SySub;
}
inline bool IsConst(const Node& n) {
  return n.sym == SyConst;
}

// ---- tree helpers ---------------------------------------------------------------------------

inline Node Const(long double v) {
  Node n;
  n.sym = SyConst;
  n.value = v;
  return n;
}

inline Node Var(int i) {
  Node n;
  n.sym = SyVar;
  n.var = static_cast<std::uint8_t>(i);
  return n;
}

inline Node Un(Symbols s, Node u) {
  Node n;
  n.sym = s;
  n.depth = u.depth + 1;
  n.kids.push_back(std::move(u));
  return n;
}

inline Node Bin(Symbols s, Node l, Node r) {
  Node n;
  n.sym = s;
  n.depth = std::max(l.depth, r.depth) + 1;
  n.kids.reserve(2);
  n.kids.push_back(std::move(l));
  n.kids.push_back(std::move(r));
  return n;
}

struct Invalid {};  // unwinds a compile, simplification or derivative that fails

// ---- the stages ------------------------------------------------------------------------------

// Reads a term against the variables of self and the functions listed in functions.
Node ParseTerm(std::string_view term, const TFunction& self, const TFList& functions);

// Rewrites the tree into its simplest form, folding constant parts; throws Invalid on a fault in
// a constant part.
void Simplify(Node& n);

// The derivative by variable var; partial derivatives of called functions are looked up in
// functions or made and kept in owned.
Node Derive(const Node& n, int var, const TFList& functions,
            std::vector<std::unique_ptr<TFunction>>& owned);

// The term as text, with the given variable names.
std::string TermText(const Node& n, const VarIds& vars);

// The program in postfix order, as Prog() shows it.
void Flatten(const Node& n, std::vector<Instruction>& prog);
// The machine's steps, operators fused with their constant or variable operands.
void Emit(const Node& n, std::vector<ExecOp>& code);
// Moves the constants that a double holds exactly into the D forms of their steps.
void UseDoubleConstants(std::vector<ExecOp>& code);
// Whether the stack and the argument store of the machine are large enough for code.
bool FitsMachine(const std::vector<ExecOp>& code);
// Steps whose every fault shows in their operands or their result.
bool IsPlainArithmetic(std::uint8_t op);

}  // namespace vexil::calc::detail
