// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/info_text.h"

namespace vexil::app {
namespace {

// Checks the list of lines InformationText builds from a folder and a device list: a title, a
// blank line, one line per device, another blank line, then the text on calls and the folder.
TEST(InfoText, CallLines) {
  const QStringList t = InformationText("/opt/vexil", {});
  EXPECT_EQ(t.first(), "Supported Devices:");
  // QStringList::contains compares whole entries, so the blanks inside the line count too.
  EXPECT_TRUE(t.contains(" ClearScreen and get the focus : \"CALL IO(45, 6   )\""));
  EXPECT_TRUE(t.contains(" Get ScreenWidth               : \"CALL IO(45,12, W)\""));
  EXPECT_TRUE(t.last().startsWith(" To complete a print job on device 14"));
}

TEST(InfoText, ListsExactlyTheGivenDevicesAndNamesTheServersFolder) {
  // The device number is right-aligned in four columns before the colon. An empty name leaves no
  // blank behind the colon: device 7 gives "   7:".
  struct Case {
    std::vector<DeviceEntry> devices;
    QStringList lines;
  };
  const Case cases[] = {
      {{}, {}},
      {{{12, "PR-510 - substitute"}, {46, "Timer"}, {230, "System clock (read-only)"}},
       {"  12: PR-510 - substitute", "  46: Timer", " 230: System clock (read-only)"}},
      {{{7, ""}, {101, "Disk storage of data files"}},
       {"   7:", " 101: Disk storage of data files"}},
  };
  for (const Case& c : cases) {
    const QStringList t = InformationText("/srv/handheld", c.devices);
    // Title, blank line and the blank line after the devices make the 3; a shorter list would put
    // the index t[2 + n] below out of range.
    ASSERT_GE(t.size(), 3 + c.lines.size());
    EXPECT_EQ(t.mid(0, 2), QStringList({"Supported Devices:", ""}));
    EXPECT_EQ(t.mid(2, c.lines.size()), c.lines);
    EXPECT_EQ(t[2 + c.lines.size()], "");
    const QString all = t.join('\n');
    EXPECT_TRUE(all.contains("must reside in /srv/handheld !"));
    EXPECT_FALSE(all.contains(".EXE"));
  }
}

}  // namespace
}  // namespace vexil::app
