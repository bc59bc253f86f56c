// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/calc_arith.h"
#include "calc/calc_detail.h"

namespace vexil::calc::detail {

// Turns the tree of a term into linear code: a plain postfix program, and steps for a machine with
// an accumulator and a value stack. Both walks put operands before their operator, and a comma
// step after each call argument from the second on, which moves the argument before it from the
// stack to the argument store. The machine's steps also absorb constant and variable operands, and
// their constants can then move into doubles. A dry run counts the stack and store slots the
// result needs.
void Flatten(const Node& n, std::vector<Instruction>& prog) {
  Instruction in;
  in.Instruct = n.sym;
  switch (n.sym) {
    case SyConst:
      in.Operand = n.value;
      break;
    case SyVar:
      in.VarIndex = n.var;
      break;
    case SyF:
      in.f = n.f;
      for (std::size_t i = 0; i < n.kids.size(); ++i) {
        Flatten(n.kids[i], prog);
        if (i > 0) prog.push_back(Instruction{SyComma, 0, nullptr, 0});
      }
      prog.push_back(in);
      return;
    default:
      break;
  }
  for (const Node& k : n.kids)
    Flatten(k, prog);
  prog.push_back(in);
}

namespace {

bool IsLeaf(const Node& n) {
  return n.sym == SyConst || n.sym == SyVar;
}

// The operand is the left one when reversed is set: 2-SIN(X) computes SIN(X) first, then kRSubK
// with k = 2 yields 2 - acc. The tables are indexed by op - SyAdd, so they need + - * / adjacent
// and in this order in Symbols.
ExecOp Fused(Symbols op, bool reversed, const Node& leaf) {
  static constexpr std::uint8_t kForward[] = {kAddK, kSubK, kMulK, kDvdK};
  static constexpr std::uint8_t kReverse[] = {kAddK, kRSubK, kMulK, kRDvdK};
  ExecOp e;
  std::uint8_t base = 0;
  if (op == SyPow) {
    base = reversed ? kRPowK : kPowK;
  } else {
    base = (reversed ? kReverse : kForward)[op - SyAdd];
  }
  if (leaf.sym == SyVar) {
    // The V forms repeat the order of the K forms, so one offset serves them all: kRSubK becomes
    // kRSubV.
    e.op = static_cast<std::uint8_t>(base + (kAddV - kAddK));
    e.idx = static_cast<std::uint8_t>(leaf.var - 1);
  } else {
    e.op = base;
    e.k = leaf.value;
  }
  return e;
}

}  // namespace

void Emit(const Node& n, std::vector<ExecOp>& code) {
  ExecOp e;
  e.op = n.sym;
  switch (n.sym) {
    case SyConst:
      e.k = n.value;
      code.push_back(e);
      return;
    case SyVar:
      e.idx = static_cast<std::uint8_t>(n.var - 1);
      code.push_back(e);
      return;
    case SyF:
      for (std::size_t i = 0; i < n.kids.size(); ++i) {
        Emit(n.kids[i], code);
        if (i > 0) code.push_back(ExecOp{SyComma, 0, 0, {nullptr}, 0});
      }
      e.f = n.f;
      e.nargs = static_cast<std::uint8_t>(n.kids.size());
      code.push_back(e);
      return;
    default:
      break;
  }
  if (IsFunction(n.sym)) {
    Emit(n.kids[0], code);
    // The two steps as one, computing the same operations in the same order.
    ExecOp& last = code.back();
    if (n.sym == SySqrt && last.op == SyAbs) {
      last.op = kSqrtAbs;
    } else if (n.sym == SyLn && last.op == kAddK) {
      // LN(X+1) gets here, but LN(1+X) does not: there X is the fused operand and the last step is
      // kAddV.
      last.op = kLnAddK;
    } else {
      code.push_back(e);
    }
    return;
  }
  const Node& l = n.kids[0];
  const Node& r = n.kids[1];
  // Only binary operators are left here; DIV, MOD, GCD and SCM have no fused forms.
  const bool fusable = n.sym <= SyDvd || n.sym == SyPow;
  if (fusable && IsLeaf(r)) {
    Emit(l, code);
    code.push_back(Fused(n.sym, false, r));
  } else if (fusable && IsLeaf(l)) {
    Emit(r, code);
    code.push_back(Fused(n.sym, true, l));
  } else {
    Emit(l, code);
    Emit(r, code);
    code.push_back(e);
  }
}

bool IsPlainArithmetic(std::uint8_t op) {
  switch (op) {
#define X(sym, expr) case sym:
    VEXIL_CALC_PLAIN_UNARY(X)
    VEXIL_CALC_PLAIN_FUSED(X)
#undef X
    return true;
    default:
      return false;
  }
}

void UseDoubleConstants(std::vector<ExecOp>& code) {
  for (ExecOp& e : code) {
    std::uint8_t d = 0;
    if (e.op >= kAddK && e.op <= kRPowK) {
      d = static_cast<std::uint8_t>(e.op - kAddK + kAddD);
    } else if (e.op == kLoadK) {
      d = kLoadD;
    } else if (e.op == SyConst) {
      d = kConstD;
    } else if (e.op == kLnAddK) {
      d = kLnAddD;
    } else {
      continue;
    }
    // A denormal double would raise the denormal fault when loaded; NaN never compares equal.
    const double kd = static_cast<double>(e.k);
    // 0.5 passes, while an 80-bit 0.1 changes when rounded to a double and keeps its K form.
    if (static_cast<long double>(kd) != e.k || (kd != 0 && !std::isnormal(kd))) continue;
    e.op = d;
    e.kd = kd;
  }
}

// A called function runs on its own arrays, so its needs do not count here.
bool FitsMachine(const std::vector<ExecOp>& code) {
  int sp = 0, ring = 0;
  for (const ExecOp& e : code) {
    if (e.op == SyConst || e.op == kConstD || e.op == SyVar) {
      ++sp;
    } else if (e.op == SyComma) {
      --sp;
      ++ring;
    } else if (e.op == SyF) {
      ring -= e.nargs - 1;
    } else if (e.op >= SyAdd && e.op <= SyPow) {
      --sp;
    }
    if (sp > kStackSize || ring > kRingSize) return false;
  }
  return true;
}

}  // namespace vexil::calc::detail
