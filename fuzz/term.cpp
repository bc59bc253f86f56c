// Arbitrary text as a header (first line) and a term (the rest): compile, evaluate, print and
// differentiate. Faults must be CalcErrors; nothing may crash.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/calc.h"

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
