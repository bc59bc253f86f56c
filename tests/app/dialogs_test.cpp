// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/dialogs.h"

namespace vexil::app {
namespace {

// Checks the input box layout for a 7 by 15 pixel base unit: horizontal units are quarters,
// vertical ones eighths, fractions dropped, so 63*15/8 = 118.125 gives 118.
TEST(Dialogs, InputBoxGeometryInDialogUnits) {
  const InputBoxLayout l = InputBoxGeometry(QSize(7, 15));
  EXPECT_EQ(l.client, QSize(315, 118));  // 180*7/4, 63*15/8
  EXPECT_EQ(l.label, QPoint(14, 15));
  EXPECT_EQ(l.editTop, 35);
  EXPECT_EQ(l.editWidth, 287);
  EXPECT_EQ(l.buttonTop, 76);
  EXPECT_EQ(l.buttonWidth, 87);
  EXPECT_EQ(l.buttonHeight, 26);
  EXPECT_EQ(l.okLeft, 66);
  EXPECT_EQ(l.cancelLeft, 161);
}

}  // namespace
}  // namespace vexil::app
