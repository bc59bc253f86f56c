// SPDX-License-Identifier: GPL-3.0-or-later
// vexil eval [--header 'F(X)'] TERM [VALUE...]: compiles a term as the plot does and evaluates it
// in extended precision.

#include <charconv>
#include <ostream>
#include <string>
#include <vector>

#include "calc/calc.h"
#include "cli/command.h"

namespace vexil::cli {
namespace {

constexpr const char* kUsage = "eval [--header 'F(X)'] TERM [VALUE...]";

// Gives up to 18 significant digits in fixed or exponent form, with a capital E: 1e20 comes out as
// 1E+20. 64 characters are more than such a number can take, so the result code needs no check.
std::string FormatValue(long double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 18);
  std::string s(buf, r.ptr);
  for (char& c : s) {
    if (c == 'e') c = 'E';
  }
  return s;
}

int RunEval(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  // Terms and values may start with "-", so only --header and "--" are options here.
  std::string header = "F(X)";
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (a == "--") {
      // Everything behind "--" is positional, even a further --header.
      positional.insert(positional.end(), argv.begin() + static_cast<long>(i) + 1, argv.end());
      break;
    }
    if (a == "--header") {
      if (i + 1 >= argv.size()) {
        err << "vexil eval: --header needs a value\nUsage: vexil " << kUsage << "\n";
        return kExitUsage;
      }
      header = argv[++i];
    } else if (a.rfind("--header=", 0) == 0) {
      header = a.substr(9);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty()) {
    err << "vexil eval: no term given\nUsage: vexil " << kUsage << "\n";
    return kExitUsage;
  }

  calc::FunctionRegistry functions;
  calc::TFunction f(functions);
  // The first positional is the term, the rest are its values.
  f.Assign(header, positional[0]);
  if (!f.Ok()) {
    err << "Syntax-Error\n";
    return kExitFailed;
  }
  // For the arguments X-Y 5 -3 the count is 2. Too many values are refused; fewer are let through
  // to Eval.
  const std::size_t given = positional.size() - 1;
  if (given > static_cast<std::size_t>(f.LastVar())) {
    err << "vexil eval: " << f.name() << f.VarList() << " takes " << f.LastVar()
        << " value(s), not " << given << "\n";
    return kExitUsage;
  }
  // Each value is a constant term itself, so PI/2 and 1E-3 both work.
  std::vector<long double> values;
  for (std::size_t i = 1; i < positional.size(); ++i) {
    // Compiled with an empty header and evaluated without arguments. A value that doesn't compile
    // is a usage error with status 2, one that fails while being evaluated gives status 1.
    calc::TFunction v(functions);
    v.Assign("", positional[i]);
    if (!v.Ok()) {
      err << "vexil eval: \"" << positional[i] << "\" is not a number\n";
      return kExitUsage;
    }
    try {
      values.push_back(v.Eval({}));
    } catch (const calc::CalcError& e) {
      err << e.what() << "\n";
      return kExitFailed;
    }
  }
  try {
    // The term is evaluated before anything is printed, so on a CalcError nothing reaches out.
    out << FormatValue(f.Eval(values)) << "\n";
  } catch (const calc::CalcError& e) {
    err << e.what() << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

const Registrar reg{{"eval", kUsage,
                     "evaluate a term in extended precision (missing values count as 0)",
                     &RunEval}};

}  // namespace
}  // namespace vexil::cli
