// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QImage>

#include "tests/app/offline.h"
#include "tests/support/support.h"

namespace vexil::app {
namespace {

using vexil::test::TempDir;

// The program as a user starts it: against the simulated Slotbus, with its own settings file.
TEST(Program, StartsAgainstTheSimulatorAndDrawsItsWindow) {
  TempDir dir;
  vexil::test::WriteText(dir / "idle.sim", "# nothing to serve\n");
  const std::string shot = (dir / "shot.png").string();
  // Must come before the start, since the program is given this same settings file and would
  // otherwise find no update address in it.
  test::KeepUpdatesOnLoopback(QString::fromStdString((dir / "Vexil2.ini").string()));
  const vexil::test::RunResult r =
      vexil::test::RunProgram("vexil2",
                              {"--settings", (dir / "Vexil2.ini").string(), "--simulate",
                               (dir / "idle.sim").string(), "--screenshot", shot},
                              dir.path(), {}, {"QT_QPA_PLATFORM=offscreen"});
  // The exit status is asserted first, with the program's error output, because a failed run
  // leaves no picture worth examining. A missing or unreadable file then shows up as a null image.
  ASSERT_EQ(r.status, 0) << r.err;
  const QImage img(QString::fromStdString(shot));
  ASSERT_FALSE(img.isNull());
  EXPECT_GE(img.width(), 580);
}

TEST(Program, ABadPortChoiceIsReported) {
  TempDir dir;
  // Written here too, in case the program gets as far as its window despite the bad port.
  test::KeepUpdatesOnLoopback(QString::fromStdString((dir / "Vexil2.ini").string()));
  const vexil::test::RunResult r = vexil::test::RunProgram(
      "vexil2", {"--settings", (dir / "Vexil2.ini").string(), "--screenshot", "x.png"}, dir.path(),
      {}, {"QT_QPA_PLATFORM=offscreen", "VEXIL_PORT=nonsense"});
  // The bad choice must end the program with status 2 and a message on the error stream that
  // carries the program's name.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("vexil2: "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vexil::app
