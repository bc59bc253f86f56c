// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <utility>

#include "calc/calc_arith.h"
#include "calc/calc_detail.h"

namespace vexil::calc::detail {

namespace {

bool Same(const Node& a, const Node& b) {
  if (a.sym != b.sym || a.kids.size() != b.kids.size()) return false;
  switch (a.sym) {
    case SyConst:
      if (a.value != b.value) return false;
      break;
    case SyVar:
      if (a.var != b.var) return false;
      break;
    case SyF:
      if (a.f != b.f) return false;
      break;
    default:
      break;
  }
  for (std::size_t i = 0; i < a.kids.size(); ++i) {
    if (!Same(a.kids[i], b.kids[i])) return false;
  }
  return true;
}

long double Folded(long double v) {
  return v == 0 ? 0.0L : v;  // -0 becomes 0
}

// Evaluates a constant subterm; a fault makes the whole term invalid.
Node Fold(const Node& n) {
  long double v = 0;
  ClearFaults();
  try {
    if (n.kids.size() == 1) {
      v = ApplyUnary(n.sym, n.kids[0].value);
    } else {
      v = ApplyBinary(n.sym, n.kids[0].value, n.kids[1].value);
    }
  } catch (const CalcError&) {
    throw Invalid{};
  }
  if (ReadFaults() != 0) {
    ClearFaults();
    throw Invalid{};
  }
  return Const(Folded(v));
}

void Pass1(Node& n) {
  for (Node& k : n.kids)
    Pass1(k);
  switch (n.sym) {
    case SySqr:
      n = Bin(SyPow, std::move(n.kids[0]), Const(2));
      break;
    case SySqrt:
      n = Bin(SyPow, std::move(n.kids[0]), Const(0.5L));
      break;
    case SyNeg:
      n = Bin(SyMul, std::move(n.kids[0]), Const(-1));
      break;
    case SyRez:
      n = Bin(SyPow, std::move(n.kids[0]), Const(-1));
      break;
    case SySub:
      n = Bin(SyAdd, std::move(n.kids[0]), Bin(SyMul, std::move(n.kids[1]), Const(-1)));
      break;
    case SyDvd:
      n = Bin(SyMul, std::move(n.kids[0]), Bin(SyPow, std::move(n.kids[1]), Const(-1)));
      break;
    default:
      break;
  }
}

void Rewrite2(Node& n);

// Rebuilds n as op(l, r) and simplifies the result again.
void Reset(Node& n, Symbols op, Node l, Node r) {
  Rewrite2(l);
  Rewrite2(r);
  n = Bin(op, std::move(l), std::move(r));
  Rewrite2(n);
}

void Rewrite2(Node& n) {
  if (IsFunction(n.sym)) {
    if (IsConst(n.kids[0])) n = Fold(n);
    return;
  }
  if (!IsBinary(n.sym)) return;
  Node& l = n.kids[0];
  Node& r = n.kids[1];
  if (IsConst(l) && IsConst(r)) {
    n = Fold(n);
    return;
  }
  const bool commutes = n.sym == SyAdd || n.sym == SyMul;
  if (commutes && l.sym > r.sym) std::swap(l, r);
  switch (n.sym) {
    case SyAdd:
      if (IsConst(l) && std::fabs(l.value) < kEps) {
        n = Node(std::move(r));
        return;
      }
      if (Same(l, r)) {
        Reset(n, SyMul, std::move(l), Const(2));
        return;
      }
      break;
    case SyMul:
      if (IsConst(l) && std::fabs(l.value - 1) < kEps) {
        n = Node(std::move(r));
        return;
      }
      if (IsConst(l) && std::fabs(l.value) < kEps) {
        n = Const(0);
        return;
      }
      if (Same(l, r)) {
        Reset(n, SyPow, std::move(l), Const(2));
        return;
      }
      break;
    case SyPow:
      if (IsConst(l) && (l.value == 0 || l.value == 1)) {
        n = Const(l.value);
        return;
      }
      if (IsConst(r)) {
        long double c = r.value;
        if (c == 0) {
          n = Const(1);
          return;
        }
        if (c == 1) {
          n = Node(std::move(l));
          return;
        }
        // (u*v)^c = u^c * v^c holds for every sign of u and v only when c is an integer.
        if (l.sym == SyMul && c == std::trunc(c)) {
          Node u = std::move(l.kids[0]);
          Node v = std::move(l.kids[1]);
          Reset(n, SyMul, Bin(SyPow, std::move(u), Const(c)), Bin(SyPow, std::move(v), Const(c)));
          return;
        }
      }
      break;
    default:
      break;
  }
  if (!commutes) return;
  // Regroup nested sums and products so that their constants meet: c1 op (c2 op u) becomes
  // (c1 op c2) op u, and a constant inside a nested operand is pulled outwards.
  const Symbols op = n.sym;
  if (IsConst(l) && r.sym == op && IsConst(r.kids[0])) {
    Node c = Fold(Bin(op, std::move(l), std::move(r.kids[0])));
    Node u = std::move(r.kids[1]);
    Reset(n, op, std::move(c), std::move(u));
    return;
  }
  if (!IsConst(l)) {
    Node* inner = nullptr;
    Node* other = nullptr;
    if (l.sym == op && IsConst(l.kids[0])) {
      inner = &l;
      other = &r;
    } else if (r.sym == op && IsConst(r.kids[0])) {
      inner = &r;
      other = &l;
    }
    if (inner) {
      Node c = std::move(inner->kids[0]);
      Node rest = Bin(op, std::move(inner->kids[1]), std::move(*other));
      Reset(n, op, std::move(c), std::move(rest));
    }
  }
}

void Pass2(Node& n) {
  for (Node& k : n.kids)
    Pass2(k);
  Rewrite2(n);
}

bool IsConstNear(const Node& n, long double c) {
  return IsConst(n) && std::fabs(n.value - c) < kEps;
}

void Pass3(Node& n) {
  for (Node& k : n.kids)
    Pass3(k);
  switch (n.sym) {
    case SyMul:
      if (IsConstNear(n.kids[0], -1)) {
        n = Un(SyNeg, std::move(n.kids[1]));
      } else if (IsConstNear(n.kids[1], -1)) {
        n = Un(SyNeg, std::move(n.kids[0]));
      } else if (n.kids[1].sym == SyRez) {
        n = Bin(SyDvd, std::move(n.kids[0]), std::move(n.kids[1].kids[0]));
      } else if (n.kids[0].sym == SyRez) {
        n = Bin(SyDvd, std::move(n.kids[1]), std::move(n.kids[0].kids[0]));
      }
      break;
    case SyPow:
      if (IsConst(n.kids[1])) {
        long double c = n.kids[1].value;
        if (c == 2) {
          n = Un(SySqr, std::move(n.kids[0]));
        } else if (c == 0.5L) {
          n = Un(SySqrt, std::move(n.kids[0]));
        } else if (c == -1) {
          n = Un(SyRez, std::move(n.kids[0]));
        }
      }
      break;
    case SyAdd:
      if (n.kids[1].sym == SyNeg) {
        n = Bin(SySub, std::move(n.kids[0]), std::move(n.kids[1].kids[0]));
      } else if (n.kids[0].sym == SyNeg) {
        n = Bin(SySub, std::move(n.kids[1]), std::move(n.kids[0].kids[0]));
      } else if (IsConst(n.kids[0]) && n.kids[0].value < 0) {
        n = Bin(SySub, std::move(n.kids[1]), Const(-n.kids[0].value));
      }
      break;
    default:
      break;
  }
}

}  // namespace

void Simplify(Node& n) {
  Pass1(n);
  Pass2(n);
  Pass3(n);
}

}  // namespace vexil::calc::detail
