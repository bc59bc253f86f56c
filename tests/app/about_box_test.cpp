// SPDX-License-Identifier: GPL-3.0-or-later
// The about box's name of the port layer a port choice selects.
#include <gtest/gtest.h>

#include <utility>

#include "app/about_box.h"

namespace vexil::app {
namespace {

TEST(AboutBox, PortLayerNamesForEachPortChoice) {
  const std::pair<const char*, const char*> cases[] = {{"ppdev", "ppdev"},
                                                       {"direct", "direct I/O"},
                                                       {"sim:demo.sim", "simulated"},
                                                       {"socket:/tmp/s", "socket peer"}};
  for (const auto& [choice, name] : cases)
    EXPECT_EQ(PortLayerName(choice), name) << choice;
}

}  // namespace
}  // namespace vexil::app
