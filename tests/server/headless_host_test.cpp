#include "server/headless_host.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/support.h"

namespace vexil {
namespace {

TEST(HeadlessHost, StatusTextsConfirmationsAndConsoleOutputGoWhereTheCommandLineExpects) {
  std::ostringstream console, status;
  HeadlessHost host(console, status, {.confirm = true});
  host.WriteStatusBar("Verify ok!", true);
  host.write("AB\x1b[1mC");
  host.WriteLn("D");
  EXPECT_TRUE(host.ConfirmBox("Overwrite anyway?"));
  EXPECT_EQ(status.str(), "status: Verify ok!\nconfirm: Overwrite anyway? -> yes\n");
  EXPECT_EQ(console.str(), "AB\x1b[1mCD\n");
}

TEST(HeadlessHost, TheModelFollowsTheCursorThroughEscapeSequences) {
  std::ostringstream console, status;
  HeadlessHost host(console, status, {.columns = 40, .rows = 10});
  EXPECT_EQ(host.ScreenSizeX(), 40);
  EXPECT_EQ(host.ScreenSizeY(), 10);
  host.write("abc\x1b[31m");
  EXPECT_EQ(host.WhereX(), 4);
  host.GotoXY(7, 2);
  EXPECT_EQ(host.WhereX(), 7);
  host.WriteLn("x");
  EXPECT_EQ(host.WhereX(), 1);
}

TEST(HeadlessHost, WithoutKeysNothingWaitsAndNoIsTheDefaultAnswer) {
  std::ostringstream console, status;
  HeadlessHost host(console, status);
  EXPECT_FALSE(host.KeyPressed());
  EXPECT_EQ(host.RdKey(), u'\r');
  EXPECT_FALSE(host.ConfirmBox("Q?"));
}

TEST(HeadlessHost, TheLogIsWrittenLineByLineAndTruncatedWhenOpenedAgain) {
  test::TempDir dir;
  std::ostringstream console, status;
  HeadlessHost host(console, status, {.delayFactor = 42});
  const std::string path = (dir / "Vexil2.log").string();
  ASSERT_TRUE(host.OpenLog(path));
  EXPECT_TRUE(host.LogOpen());
  host.AddLog("Getting Command-Message");
  EXPECT_EQ(test::ReadText(path),  // flushed at once
            "SDelay: 42\r\nRS  DEZ - HEX - ASCII\r\nGetting Command-Message\r\n");
  host.CloseLog();
  EXPECT_FALSE(host.LogOpen());
  ASSERT_TRUE(host.OpenLog(path));
  host.AddLog("x");
  host.CloseLog();
  EXPECT_EQ(test::ReadText(path), "SDelay: 42\r\nRS  DEZ - HEX - ASCII\r\nx\r\n");
  EXPECT_FALSE(host.OpenLog((dir / "missing" / "x.log").string()));
  EXPECT_FALSE(host.LogOpen());
}

}  // namespace
}  // namespace vexil
