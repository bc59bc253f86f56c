#include <gtest/gtest.h>

#include "app/info_text.h"

namespace vexil::app {
namespace {

TEST(InfoText, CallLines) {
  const QStringList t = InformationText("/opt/vexil", true);
  EXPECT_EQ(t.first(), "Supported Devices:");
  EXPECT_TRUE(t.contains(" ClearScreen and get the focus : \"CALL IO(45, 6   )\""));
  EXPECT_TRUE(t.contains(" Get ScreenWidth               : \"CALL IO(45,12, W)\""));
  EXPECT_TRUE(t.last().startsWith(" To complete a print job on device 14"));
}

TEST(InfoText, NamesTheProgramsFolderAndOnlyDevicesThatAnswer) {
  for (const bool pr510 : {true, false}) {
    const QStringList t = InformationText("/opt/vexil", pr510);
    EXPECT_EQ(t.contains("  12: PR-510 - substitute"), pr510);
    EXPECT_TRUE(t.join('\n').contains("must reside in /opt/vexil"));
    EXPECT_FALSE(t.join('\n').contains(".EXE"));
  }
}

}  // namespace
}  // namespace vexil::app
