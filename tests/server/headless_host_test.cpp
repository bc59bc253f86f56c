/*
 * Checks a screen host that has no screen by giving it two string streams and comparing what lands
 * in each. Text for the screen goes to the first stream with its escape sequences intact, while
 * status texts, confirmations and print failures go to the second as labelled lines. The options
 * passed at construction settle in advance what a user would otherwise decide, such as the answer
 * to a question or the printer. Log and print tests work on real files in a temporary folder.
 */
#include "server/headless_host.h"

#include <gtest/gtest.h>

#include <filesystem>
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
  // Columns count from 1, so three letters put the cursor in column 4; the five bytes of the
  // colour sequence reach the console but must not move it.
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
  // With no key to come, a read returns Enter at once, so a caller that asks for a key cannot
  // hang.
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
  // The file is read while the log is still open, so a line held back in a buffer would fail here.
  // The delay factor and the column heading come before the first entry.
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

TEST(HeadlessHost, PrintJobsGoToACommandWithoutAShellOrToAFile) {
  test::TempDir dir;
  struct Case {
    std::string text;
    std::vector<std::string> command;
    std::string file;
  };
  // The first word decides: if it is a program that can be run, the text is split at blanks into a
  // command; otherwise the whole text, blanks included, is a file name.
  const std::vector<Case> cases = {
      {"sh -c 'x'", {"sh", "-c", "'x'"}, ""},  // the words as they are: no shell reads them
      {"/bin/sh", {"/bin/sh"}, ""},
      {"job.txt", {}, "job.txt"},
      {"no-such-program-here x", {}, "no-such-program-here x"},
  };
  for (const Case& c : cases) {
    const PrintDestination d = ParsePrintDestination(c.text);
    EXPECT_EQ(d.command, c.command) << c.text;
    EXPECT_EQ(d.file.string(), c.file) << c.text;
  }

  TIOStrings job;
  job.Add("ONE");
  // The literal is split because a hex escape takes in every hex digit after it, and the e would
  // become part of \xDF.
  job.Add(
      "Gr\xF6\xDF"
      "e");  // single-byte text arrives as UTF-8
  const std::string out = (dir / "from-command.txt").string();
  std::ostringstream console, status;
  // Without an input file dd copies its standard input, so the output file shows exactly what the
  // command was sent.
  HeadlessHost viaCommand(
      console, status,
      {.printer = PrintDestination{{"dd", "of=" + out, "status=none"}, {}, dir.path()}});
  EXPECT_TRUE(viaCommand.Print(job));
  EXPECT_EQ(test::ReadText(out),
            "ONE\nGr\xC3\xB6\xC3\x9F"
            "e\n");

  // With neither command nor file, the job becomes a new file in the folder. Its name is not known
  // beforehand, so the folder is searched; the name pattern also passes over from-command.txt.
  HeadlessHost toFolder(console, status, {.printer = PrintDestination{{}, {}, dir.path()}});
  EXPECT_TRUE(toFolder.Print(job));
  bool found = false;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("PRINT-", 0) == 0 && name.size() == 25) {
      found = true;
      EXPECT_EQ(test::ReadText(e.path()), test::ReadText(out));
    }
  }
  EXPECT_TRUE(found);

  // One program starts and fails, the next cannot be started at all; both make Print return false,
  // with different reasons. The hosts share one status stream, hence the search for a part of it.
  HeadlessHost failing(console, status,
                       {.printer = PrintDestination{{"sh", "-c", "exit 3"}, {}, {}}});
  EXPECT_FALSE(failing.Print(job));
  EXPECT_NE(status.str().find("status: Printing failed: sh exited with status 3"),
            std::string::npos)
      << status.str();
  HeadlessHost missing(console, status, {.printer = PrintDestination{{"/no/such/lp"}, {}, {}}});
  EXPECT_FALSE(missing.Print(job));
  EXPECT_NE(status.str().find("status: Printing failed: cannot start /no/such/lp"),
            std::string::npos)
      << status.str();
}

}  // namespace
}  // namespace vexil
