// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>

#include "calc/calc_detail.h"

namespace vexil::calc::detail {

namespace {

// Builds the derivative of a term as a new tree, applying the chain rule from the root down.
// Leaves give 0 or 1, built-in functions and operators follow their own rules, and a call to a
// listed function becomes a sum over its partial derivatives, which are found in the list or made
// on demand. The result is left unsimplified: X^2 gives (2*X^(2-1))*1. A term that cannot be
// differentiated ends the whole walk by throwing Invalid.
bool DependsOn(const Node& n, int var) {
  if (n.sym == SyVar) return n.var == var;
  return std::any_of(n.kids.begin(), n.kids.end(),
                     [var](const Node& k) { return DependsOn(k, var); });
}

class Deriver {
 public:
  // Keeps references to the list and to owned, so both must outlive the object. The variable
  // number is 1-based, like Node::var.
  Deriver(int var, const TFList& functions, std::vector<std::unique_ptr<TFunction>>& owned)
      : var_(var), functions_(functions), owned_(owned) {}

  Node D(const Node& n) {
    switch (n.sym) {
      case SyConst:
        return Const(0);
      case SyVar:
        return Const(n.var == var_ ? 1 : 0);
      case SyF:
        return Call(n);
      default:
        break;
    }
    if (IsFunction(n.sym)) return Function(n);
    return Binary(n);
  }

 private:
  static Node Sq(const Node& u) { return Un(SySqr, u); }

  Node Function(const Node& n) {
    const Node& u = n.kids[0];
    // The argument is differentiated before the function is looked at, so INT(GAMMA(X)) is refused
    // too, although INT alone would give 0.
    Node du = D(u);
    switch (n.sym) {
      case SyNeg:
        return Un(SyNeg, std::move(du));
      case SySqr:
        return Bin(SyMul, Bin(SyMul, Const(2), u), std::move(du));
      case SySqrt:
        return Bin(SyDvd, std::move(du), Bin(SyMul, Const(2), Un(SySqrt, u)));
      case SyExp:
        return Bin(SyMul, std::move(du), Un(SyExp, u));
      case SyLn:
        return Bin(SyDvd, std::move(du), u);
      case SyLg:
        return Bin(SyDvd, std::move(du), Bin(SyMul, u, Un(SyLn, Const(10))));
      case SyLb:
        return Bin(SyDvd, std::move(du), Bin(SyMul, u, Un(SyLn, Const(2))));
      case SySin:
        return Bin(SyMul, std::move(du), Un(SyCos, u));
      case SyCos:
        return Un(SyNeg, Bin(SyMul, std::move(du), Un(SySin, u)));
      case SyTan:
        return Bin(SyDvd, std::move(du), Sq(Un(SyCos, u)));
      case SyCot:
        return Un(SyNeg, Bin(SyDvd, std::move(du), Sq(Un(SySin, u))));
      case SyArcSin:
      case SyAsn:
        return Bin(SyDvd, std::move(du), Un(SySqrt, Bin(SySub, Const(1), Sq(u))));
      case SyArcCos:
      case SyAcs:
        return Un(SyNeg, Bin(SyDvd, std::move(du), Un(SySqrt, Bin(SySub, Const(1), Sq(u)))));
      case SyArcTan:
        return Bin(SyDvd, std::move(du), Bin(SyAdd, Const(1), Sq(u)));
      case SyArcCot:
        return Un(SyNeg, Bin(SyDvd, std::move(du), Bin(SyAdd, Const(1), Sq(u))));
      case SySinh:
        return Bin(SyMul, std::move(du), Un(SyCosh, u));
      case SyCosh:
        return Bin(SyMul, std::move(du), Un(SySinh, u));
      case SyTanh:
        return Bin(SyDvd, std::move(du), Sq(Un(SyCosh, u)));
      case SyCoth:
        return Un(SyNeg, Bin(SyDvd, std::move(du), Sq(Un(SySinh, u))));
      case SyArcSinh:
        return Bin(SyDvd, std::move(du), Un(SySqrt, Bin(SyAdd, Sq(u), Const(1))));
      case SyArcCosh:
        return Bin(SyDvd, std::move(du), Un(SySqrt, Bin(SySub, Sq(u), Const(1))));
      case SyArcTanh:
      case SyArcCoth:
        return Bin(SyDvd, std::move(du), Bin(SySub, Const(1), Sq(u)));
      case SyFrac:  // x - trunc(x) rises with slope 1 between the integers
        return du;
      case SyAbs:
        return Bin(SyMul, std::move(du), Un(SySig, u));
      case SyDeg:
        return Bin(SyDvd, std::move(du), Const(0.017453292519943295769L));
      case SyRad:
        return Bin(SyMul, std::move(du), Const(0.017453292519943295769L));
      case SyRez:
        return Un(SyNeg, Bin(SyDvd, std::move(du), Sq(u)));
      case SyGam:  // no closed form among the functions here: refuse rather than give 0
        throw Invalid{};
      default:  // INT, TRUNC, ROUND, SIGN, FAK: steps
        return Const(0);
    }
  }

  Node Binary(const Node& n) {
    const Node& u = n.kids[0];
    const Node& v = n.kids[1];
    switch (n.sym) {
      case SyAdd:
      case SySub:
        if (IsConst(v)) return D(u);
        // With a constant on the left only the sign matters: 3-X gives NEG of X', while 3+X gives
        // X' itself.
        if (IsConst(u)) return n.sym == SyAdd ? D(v) : Un(SyNeg, D(v));
        return Bin(n.sym, D(u), D(v));
      case SyMul:
        if (IsConst(v)) return Bin(SyMul, v, D(u));
        if (IsConst(u)) return Bin(SyMul, u, D(v));
        return Bin(SyAdd, Bin(SyMul, D(v), u), Bin(SyMul, v, D(u)));
      case SyDvd:
        if (IsConst(v)) return Bin(SyDvd, D(u), v);
        // The quotient rule, (v*u' - u*v') / v^2. A constant divisor took the shorter way above,
        // so 1/X arrives here and gives (X*0 - 1*1) / SQUARE(X).
        return Bin(SyDvd, Bin(SySub, Bin(SyMul, v, D(u)), Bin(SyMul, u, D(v))), Sq(v));
      case SyPow:
        // A negative constant base is refused before the exponent is examined, so a constant
        // exponent does not save it.
        if (IsConst(u) && u.value < 0) throw Invalid{};
        // The power rule needs only an exponent free of the chosen variable, not a constant one:
        // X^Y by X gives Y*X^(Y-1). Otherwise u^v * (v'*LN(u) + v*u'/u) applies, which brings in a
        // logarithm of the base.
        if (!DependsOn(v, var_)) {
          return Bin(SyMul, Bin(SyMul, v, Bin(SyPow, u, Bin(SySub, v, Const(1)))), D(u));
        }
        return Bin(SyMul, n,
                   Bin(SyAdd, Bin(SyMul, D(v), Un(SyLn, u)), Bin(SyDvd, Bin(SyMul, v, D(u)), u)));
      default:  // DIV, MOD, GCD, SCM
        return Const(0);
    }
  }

  // G(a1..an)' = sum over k of G'k(a1..an) * ak'.
  Node Call(const Node& n) {
    TFunction* g = n.f;
    Node sum = Const(0);
    for (std::size_t k = 0; k < n.kids.size(); ++k) {
      Node dk = D(n.kids[k]);
      // Skipping the term also avoids asking for a partial derivative that may not exist. For
      // G(X,2) by X only G'1 is needed, so a failure to derive G by its second variable does no
      // harm.
      if (IsConst(dk) && dk.value == 0) continue;  // this term vanishes
      TFunction* gk = Partial(*g, static_cast<int>(k) + 1);
      Node call;
      call.sym = SyF;
      call.f = gk;
      // A partial derivative takes the same arguments as the function itself, so all of them are
      // passed on.
      call.kids = n.kids;
      sum = Bin(SyAdd, std::move(sum), Bin(SyMul, std::move(call), std::move(dk)));
    }
    return sum;
  }

  // Finds or makes the derivative of g by its k-th variable, counted from 1. The name gets one
  // apostrophe and then a digit per derivation: G gives G'1, and G'1 by its second variable gives
  // G'12. A listed function of that name is used only if it has as many variables as g, since the
  // call passes g's arguments.
  TFunction* Partial(TFunction& g, int k) {
    std::string name = g.name();
    if (name.find('\'') == std::string::npos) name += '\'';
    name += static_cast<char>('0' + k);
    if (TFunction* listed = functions_.Search(name)) {
      if (listed->LastVar() == g.LastVar()) return listed;
    }
    // The tree keeps only a raw pointer, so owned_ must live as long as the tree does. Growth of
    // the vector moves the unique_ptrs but not the functions they hold.
    owned_.push_back(g.Derivate(g.VarId()[k]));
    if (!owned_.back()->Ok()) throw Invalid{};
    return owned_.back().get();
  }

  int var_;
  const TFList& functions_;
  std::vector<std::unique_ptr<TFunction>>& owned_;
};

}  // namespace

// Invalid passes through to the caller; partial derivatives made before the failure stay in owned.
Node Derive(const Node& n, int var, const TFList& functions,
            std::vector<std::unique_ptr<TFunction>>& owned) {
  return Deriver(var, functions, owned).D(n);
}

}  // namespace vexil::calc::detail
