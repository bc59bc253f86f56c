// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/support.h"

namespace vexil::test {
namespace {

struct EvalCase {
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
};

TEST(VexilEval, PrintsValuesAndErrors) {
  // The rows fix the rules of arithmetic. 2X^2 at 3 is 2 * 9 = 18, -X^2 at -3 is -(9) = -9, and -7
  // MOD 2 is -1, with the sign of the dividend. X+1 without a value gives 1, so X starts at 0.
  for (const EvalCase& c : {
           EvalCase{{"2X^2", "3"}, 0, "18\n", ""},
           EvalCase{{"PI"}, 0, "3.14159265358979324\n", ""},
           EvalCase{{"-X^2", "-3"}, 0, "-9\n", ""},
           EvalCase{{"--header", "G(A,B)", "A MOD B", "-7", "2"}, 0, "-1\n", ""},
           EvalCase{{"--header=F(X)", "SIN(X)", "PI/2"}, 0, "1\n", ""},
           EvalCase{{"X*1E30", "1E30"}, 0, "1E+60\n", ""},
           EvalCase{{"X+1"}, 0, "1\n", ""},
           EvalCase{{"SIN X"}, 1, "", "Syntax-Error\n"},
           EvalCase{{"1/X", "0"}, 1, "", "Floating point division by zero\n"},
           EvalCase{{"EXP(X)", "-20000"}, 1, "", "Floating point underflow\n"},
       }) {
    auto r = RunProgram("vexil", [&] {
      std::vector<std::string> a{"eval"};
      a.insert(a.end(), c.args.begin(), c.args.end());
      return a;
    }());
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
}

TEST(VexilEval, UsageErrors) {
  EXPECT_EQ(RunProgram("vexil", {"eval"}).status, 2);
  EXPECT_EQ(RunProgram("vexil", {"eval", "X", "1", "2"}).status, 2);
  // Values may be expressions such as PI/2, but one that cannot be read counts as a usage error,
  // not as status 1.
  EXPECT_EQ(RunProgram("vexil", {"eval", "X", "abc"}).status, 2);
  EXPECT_EQ(RunProgram("vexil", {"eval", "X", "--header"}).status, 2);
}

}  // namespace
}  // namespace vexil::test
