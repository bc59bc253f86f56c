// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/vexil/options.h"

#include <gtest/gtest.h>

namespace vexil {
namespace {

// Checks setting options by key and reading model names, both in any letter case and both
// reporting success as a bool.
TEST(ProgramOptions, SetByKeyIgnoresCaseAndChecksValues) {
  ProgramOptions o;
  std::string error;
  EXPECT_TRUE(o.checkLineNumbers);
  EXPECT_TRUE(SetOption(o, "checklinenumbers", "0", error));
  EXPECT_FALSE(o.checkLineNumbers);
  EXPECT_TRUE(SetOption(o, "TabWidth", "4", error));
  EXPECT_EQ(o.tabWidth, 4);
  EXPECT_TRUE(SetOption(o, "HideLNP", "7", error));  // any non-zero integer is true
  EXPECT_TRUE(o.hideLnp);

  // A refused value must leave the option alone: the 4 set above is still there at the end.
  EXPECT_FALSE(SetOption(o, "TabWidth", "four", error));
  EXPECT_NE(error.find("TabWidth"), std::string::npos);
  EXPECT_FALSE(SetOption(o, "NoSuchKey", "1", error));
  EXPECT_EQ(o.tabWidth, 4);
}

TEST(ProgramOptions, ModelNames) {
  Model m = Model::QX60;
  // The hyphen is optional too: "RZ-20" and "qx80" are both read, while ModelName writes it.
  EXPECT_TRUE(ParseModel("RZ-20", m));
  EXPECT_EQ(m, Model::RZ20);
  EXPECT_TRUE(ParseModel("qx80", m));
  EXPECT_EQ(m, Model::QX80);
  EXPECT_FALSE(ParseModel("qx70", m));
  EXPECT_EQ(ModelName(Model::QX60), "QX-60");
}

}  // namespace
}  // namespace vexil
