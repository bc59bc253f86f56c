// SPDX-License-Identifier: GPL-3.0-or-later
#include <charconv>
#include <cmath>
#include <string>

#include "calc/calc_detail.h"

namespace vexil::calc::detail {

namespace {

std::string Number(long double v) {
  char buf[64];
  long double a = std::fabs(v);
  std::to_chars_result r;
  if (a != 0 && (a < 0.01L || a >= 1e15L)) {
    r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::general, 15);
  } else {
    r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, 2);
  }
  std::string s(buf, r.ptr);
  for (char& c : s)
    c = UpperAscii(c);
  return s;
}

class Printer {
 public:
  explicit Printer(const VarIds& vars) : vars_(vars) {}

  std::string Str(const Node& n) const {
    switch (n.sym) {
      case SyConst: {
        long double a = std::fabs(n.value);
        std::string s = a == kPi ? "PI" : a == kEuler ? "E" : Number(a);
        return n.value < 0 ? "(-" + s + ")" : s;
      }
      case SyVar:
        return vars_[n.var];
      case SyNeg: {
        const Node& u = n.kids[0];
        return "(-" + Wrap(u, IsBinary(u.sym)) + ")";
      }
      case SyF: {
        std::string s = n.f->name() + "(";
        for (std::size_t i = 0; i < n.kids.size(); ++i) {
          if (i > 0) s += ",";
          s += Str(n.kids[i]);
        }
        return s + ")";
      }
      default:
        break;
    }
    if (IsFunction(n.sym)) return std::string(kNames[n.sym]) + "(" + Str(n.kids[0]) + ")";
    const Symbols op = n.sym;
    const Node& l = n.kids[0];
    const Node& r = n.kids[1];
    const bool strong = op == SyMul || op == SyDvd || op == SyDiv || op == SyMod || op == SyGcd ||
                        op == SyScm || op == SyPow;
    const bool divLike = strong && op != SyMul;
    const bool wrapLeft = (strong && IsAddSub(l)) || (op == SyPow && IsBinary(l.sym));
    const bool wrapRight =
        (strong && IsAddSub(r)) || (divLike && IsBinary(r.sym)) || (op == SySub && IsAddSub(r));
    std::string name(kNames[op]);
    if (op >= SyDiv && op <= SyScm) name = " " + name + " ";
    return Wrap(l, wrapLeft) + name + Wrap(r, wrapRight);
  }

 private:
  std::string Wrap(const Node& n, bool parens) const {
    return parens ? "(" + Str(n) + ")" : Str(n);
  }
  const VarIds& vars_;
};

}  // namespace

std::string TermText(const Node& n, const VarIds& vars) {
  return Printer(vars).Str(n);
}

}  // namespace vexil::calc::detail
