// SPDX-License-Identifier: GPL-3.0-or-later
// The serial device in the desktop program: the port comes from the settings file's [Serial]
// section and the ComPort setting, and a handheld opens, reads and writes it.

#include <gtest/gtest.h>

#include "tests/app/sim_window.h"
#include "tests/support/pty_pair.h"

namespace vexil::app {
namespace {

TEST(SerialInTheWindow, TheComPortSettingsPortIsOpenedReadAndWritten) {
  vexil::test::PtyPair pty;
  pty.Send("OK\r\n");
  SimWindow w(
      "70 0 1 0 256 : 00 00 C0 \"B=9600\"\n"
      "70 3 1 0 5\n"
      "70 4 1 0 0 : \"HI\"\n"
      "70 1 1 0 0\n",
      1, "[Options]\nComPort=6\n[Serial]\nCOM6=" + pty.Path() + "\n");
  const std::vector<std::string> out = w.Run(4);
  EXPECT_EQ(out, (std::vector<std::string>{"status=0 len=2 data=5000", "status=0 len=2 data=4F4B",
                                           "status=0 len=0 data=", "status=0 len=0 data="}));
  EXPECT_EQ(pty.Received(), "HI\r\n");
  EXPECT_TRUE(w.form->close());
}

}  // namespace
}  // namespace vexil::app
