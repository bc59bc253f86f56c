// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace vexil::test {
namespace {

TEST(VexilCli, HelpVersionAndUnknownCommand) {
  auto help = RunProgram("vexil", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: vexil COMMAND"), std::string::npos);

  auto version = RunProgram("vexil", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("Vexil2 ", 0), 0u) << version.out;

  auto unknown = RunProgram("vexil", {"frobnicate"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown command"), std::string::npos);

  EXPECT_EQ(RunProgram("vexil", {}).status, 2);
}

}  // namespace
}  // namespace vexil::test
