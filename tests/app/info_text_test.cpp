#include <gtest/gtest.h>

#include "app/info_text.h"

namespace vexil::app {
namespace {

TEST(InfoText, CallLines) {
  const QStringList t = InformationText();
  EXPECT_EQ(t.first(), "Supported Devices:");
  EXPECT_TRUE(t.contains(" ClearScreen and get the focus : \"CALL IO(45, 6   )\""));
  EXPECT_TRUE(t.contains(" Get ScreenWidth               : \"CALL IO(45,12, W)\""));
  EXPECT_TRUE(t.last().startsWith(" To complete a print job on device 14"));
}

}  // namespace
}  // namespace vexil::app
