// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary text as a header (first line) and a term (the rest): compile, evaluate, print and
// differentiate. Faults must be CalcErrors; nothing may crash. Eval and EvalEach, which decide on
// faults by different paths, must agree on every value.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "calc/calc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexil::calc;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view header = "F(X)";
  std::string_view term = text;
  if (auto nl = text.find('\n'); nl != std::string_view::npos) {
    header = text.substr(0, nl);
    term = text.substr(nl + 1);
  }
  TFunction g;  // something for the term to call
  g.Assign("G(X,Y)", "X*Y+1");
  TFunction f;
  f.Assign(header, term);
  if (!f.Ok()) return 0;
  const long double xs[] = {0, -1, 0.5L, 3, 1e300L, -1e-300L};
  for (long double x : xs) {
    const long double args[5] = {x, x + 1, -x, 2 * x, 7};
    try {
      (void)f.Eval(args);
    } catch (const CalcError&) {
    }
  }
  const long double edges[] = {0, 1, -2.5L, 1e-4940L, -3e-4935L, 1e4930L, 1e-2500L, NAN};
  for (long double x : edges) {
    const long double one[5] = {x, 0, 0, 0, 0};
    std::optional<long double> single;
    try {
      single = f.Eval(one);
    } catch (const CalcError&) {
    }
    const std::optional<long double> each = f.EvalEach({&x, 1}).front();
    if (single.has_value() != each.has_value()) __builtin_trap();
    if (single && !(*single == *each || (std::isnan(*single) && std::isnan(*each)))) {
      __builtin_trap();
    }
  }
  (void)f.TermToStr();
  (void)f.VarList();
  TFunction again;
  again.Assign("H(X,Y,Z,U,V)", f.TermToStr());
  auto d = f.Derivate(f.VarId()[1]);
  (void)d->TermToStr();
  try {
    (void)d->Eval(xs);
  } catch (const CalcError&) {
  }
  return 0;
}
