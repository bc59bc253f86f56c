// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/headless_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/support.h"

namespace vexil {
namespace {

TEST(HeadlessHost, StatusTextsConfirmationsAndConsoleOutputGoWhereTheCommandLineExpects) {
  std::ostringstream console, status;
  // With confirm set, ConfirmBox answers yes by itself. The question and its answer go to the
  // status stream, so the console stream holds nothing but the program's own output.
  HeadlessHost host(console, status, {.confirm = true});
  host.WriteStatusBar("Verify ok!", true);
  // Passes the escape sequence through unchanged and adds no line end, so the D written next lands
  // on the same line.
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
  // Columns count from 1: three letters leave the cursor at 4, and the colour sequence does not
  // move it.
  EXPECT_EQ(host.WhereX(), 4);
  host.GotoXY(7, 2);
  EXPECT_EQ(host.WhereX(), 7);
  // The line end brings the column back to 1 wherever GotoXY had put it.
  host.WriteLn("x");
  EXPECT_EQ(host.WhereX(), 1);
}

TEST(HeadlessHost, WithoutKeysNothingWaitsAndNoIsTheDefaultAnswer) {
  std::ostringstream console, status;
  HeadlessHost host(console, status);
  EXPECT_FALSE(host.KeyPressed());
  // Reading a key with none supplied returns a carriage return instead of blocking, so an
  // unattended run goes on.
  EXPECT_EQ(host.RdKey(), u'\r');
  EXPECT_FALSE(host.ConfirmBox("Q?"));
}

TEST(HeadlessHost, TheLogIsWrittenLineByLineAndTruncatedWhenOpenedAgain) {
  test::TempDir dir;
  std::ostringstream console, status;
  // The delay factor shows up in the first header line of the log, "SDelay: 42".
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
  // The earlier message is gone and the header is written anew, so each opening starts a fresh
  // log.
  EXPECT_EQ(test::ReadText(path), "SDelay: 42\r\nRS  DEZ - HEX - ASCII\r\nx\r\n");
  // Opening does not create the missing folder. It reports failure and leaves the log closed.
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
  // The first word decides: if it names a program that can be found, the text is split at spaces
  // into a command. Otherwise the whole text is a file name, spaces included, as in the last case.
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
  // F6 becomes C3 B6 and DF becomes C3 9F. The literal is split before the "e" because a hex
  // escape takes in as many hex digits as follow, and "\xDFe" would be one character too large for
  // a char.
  job.Add(
      "Gr\xF6\xDF"
      "e");  // single-byte text arrives as UTF-8
  const std::string out = (dir / "from-command.txt").string();
  std::ostringstream console, status;
  // Each job is queued (so Print says it is not printed yet); a host's end waits for its jobs.
  {
    // dd copies its standard input to the file named by "of=", so what it writes is exactly what
    // the job sent to the command.
    HeadlessHost viaCommand(
        console, status,
        {.printer = PrintDestination{{"dd", "of=" + out, "status=none"}, {}, dir.path()}});
    EXPECT_FALSE(viaCommand.Print(job));
  }
  EXPECT_EQ(test::ReadText(out),
            "ONE\nGr\xC3\xB6\xC3\x9F"
            "e\n");
  EXPECT_NE(status.str().find("status: Printing complete\n"), std::string::npos) << status.str();

  {
    // With neither a command nor a file given, the job becomes a new file in the folder, the third
    // member of PrintDestination.
    HeadlessHost toFolder(console, status, {.printer = PrintDestination{{}, {}, dir.path()}});
    EXPECT_FALSE(toFolder.Print(job));
  }
  bool found = false;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    // Calling rfind with position 0 tests for a prefix. "PRINT-" is 6 characters, so 19 must
    // follow. The check passes over from-command.txt, which lies in the same folder.
    if (name.rfind("PRINT-", 0) == 0 && name.size() == 25) {
      found = true;
      EXPECT_EQ(test::ReadText(e.path()), test::ReadText(out));
      EXPECT_NE(status.str().find("status: Printed to " + e.path().string()), std::string::npos)
          << status.str();
    }
  }
  EXPECT_TRUE(found);

  {
    // Print returns false here just as it did for the jobs that succeeded, so the outcome can be
    // read only from the status stream. That stream is shared by the hosts of this test, hence the
    // searches instead of a comparison of the whole text.
    HeadlessHost failing(console, status,
                         {.printer = PrintDestination{{"sh", "-c", "exit 3"}, {}, {}}});
    EXPECT_FALSE(failing.Print(job));
  }
  EXPECT_NE(status.str().find("status: Printing failed: sh exited with status 3"),
            std::string::npos)
      << status.str();
  {
    HeadlessHost missing(console, status, {.printer = PrintDestination{{"/no/such/lp"}, {}, {}}});
    EXPECT_FALSE(missing.Print(job));
  }
  EXPECT_NE(status.str().find("status: Printing failed: cannot start /no/such/lp"),
            std::string::npos)
      << status.str();
}

// Whether the process has ended (gone, or a zombie nobody has reaped yet); waits a little.
bool Ended(pid_t pid) {
  // 500 rounds of 10 ms, so about 5 seconds before giving up.
  for (int i = 0; i < 500; ++i) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(in), {}};
    // The process name stands in parentheses and may itself contain spaces or a parenthesis, so
    // the last ") " is the one that ends it. The state letter is two places on: in "12 (sleep) Z"
    // the parenthesis is at 9 and the Z at 11.
    const size_t paren = stat.rfind(") ");
    if (stat.empty() || (paren != std::string::npos && stat[paren + 2] == 'Z')) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Polls for about 30 seconds, then asks once more, so a timeout comes back as false and does not
// hang the test.
bool AwaitIdle(const HeadlessHost& host) {
  for (int i = 0; i < 3000 && !host.PrintingIdle(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return host.PrintingIdle();
}

// A print command that hangs on a job "HANG" (with a child of its own, as a spooler has) and
// otherwise adds the job to done.txt.
struct HangingPrinter {
  // Comes before script, whose initial value is built from it: members are initialized in the
  // order of their declaration.
  test::TempDir dir;
  std::string script = (dir / "printer.sh").string();
  HangingPrinter() {
    // The process number is written under another name and then moved, so sleep.pid is complete as
    // soon as it exists. The wait keeps the script running as long as its child, and a script
    // ended there does not reach the line that adds to done.txt.
    test::WriteText(dir / "printer.sh",
                    "read line\n"
                    "if [ \"$line\" = HANG ]; then\n"
                    "  sleep 600 & echo $! > sleep.pid.new; mv sleep.pid.new sleep.pid; wait\n"
                    "fi\n"
                    "echo \"$line\" >> done.txt\n");
  }
  // Waits up to about 30 seconds for the script to start its child. Text that is not a number
  // gives 0, which the callers reject before they use it.
  pid_t Sleeper() const {
    for (int i = 0; i < 3000 && !std::filesystem::exists(dir / "sleep.pid"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return static_cast<pid_t>(std::atoi(test::ReadText(dir / "sleep.pid").c_str()));
  }
  HeadlessHostOptions Options(std::chrono::milliseconds limit) const {
    // After "sh -c" and its text, the next argument becomes $0. The folder thus travels as an
    // argument and needs no quoting of its own, and exec replaces the outer shell instead of
    // leaving a second one.
    return {.printer =
                PrintDestination{
                    {"sh", "-c", "cd \"$0\" && exec sh printer.sh", dir.path().string()}, {}, {}},
            .printLimit = limit};
  }
};

TIOStrings Job(const std::string& line) {
  TIOStrings job;
  job.Add(line);
  return job;
}

// The service thread only hands the job over; a command past the limit is ended, with what it
// started, and the jobs after it are printed.
TEST(HeadlessHost, APrintCommandPastItsLimitIsEndedWithItsGroupAndTheQueueGoesOn) {
  // Declared before the host and so destroyed after it: the script's folder outlasts the host's
  // printing.
  HangingPrinter printer;
  std::ostringstream console, status;
  HeadlessHost host(console, status, printer.Options(std::chrono::milliseconds(300)));
  EXPECT_FALSE(host.Print(Job("HANG")));
  EXPECT_FALSE(host.Print(Job("NEXT")));
  EXPECT_FALSE(host.PrintingIdle());  // Print returned while the command still runs
  // This is the child of the command, not the command itself, so its end below shows that the
  // whole group was ended.
  const pid_t sleeper = printer.Sleeper();
  ASSERT_GT(sleeper, 0);
  // The status text is compared only once the queue is idle, when both jobs have reported.
  ASSERT_TRUE(AwaitIdle(host));
  EXPECT_TRUE(Ended(sleeper));
  EXPECT_EQ(status.str(),
            "status: Printing failed: sh ran longer than 0.3 s and was ended\n"
            "status: Printing complete\n");
  EXPECT_EQ(test::ReadText(printer.dir / "done.txt"), "NEXT\n");
}

// At the program's end the running command is ended at once, whatever its limit, and the jobs
// still waiting are dropped; each is reported.
TEST(HeadlessHost, FinishingPrintingEndsTheRunningCommandAndReportsWhatIsDropped) {
  HangingPrinter printer;
  std::ostringstream console, status;
  // The limit is ten minutes, so it cannot be what ends the command in this test.
  HeadlessHost host(console, status, printer.Options(std::chrono::minutes(10)));
  host.Print(Job("HANG"));
  host.Print(Job("NEXT"));
  // Waiting for the child makes sure that HANG is the job running and NEXT the one still queued,
  // which the two different messages below depend on.
  const pid_t sleeper = printer.Sleeper();
  ASSERT_GT(sleeper, 0);
  host.FinishPrinting(std::chrono::milliseconds(50));
  EXPECT_TRUE(host.PrintingIdle());
  EXPECT_TRUE(Ended(sleeper));
  EXPECT_EQ(status.str(),
            "status: Printing failed: sh was ended as the program ended\n"
            "status: Printing failed: a print job was dropped as the program ended\n");
  // Neither job got as far as its line: HANG was ended during its wait, and NEXT did not start.
  EXPECT_FALSE(std::filesystem::exists(printer.dir / "done.txt"));
  host.Print(Job("LATE"));  // taken no more
  EXPECT_TRUE(host.PrintingIdle());
}

// lp lists the job by its name: the device and the time, one argument whatever it holds.
TEST(PrintQueue, LpIsGivenTheJobsTitleAsOneArgument) {
  const std::string title = "Vexil2 device 14, 2027-01-05 04:34:12";
  struct Case {
    std::vector<std::string> command;
    std::vector<std::string> argv;
  };
  // The title goes right after the program name, before the command's own options, and only when
  // the last part of the path is "lp". A command that already has -t, apart or joined to its
  // value, is left as it is.
  const std::vector<Case> cases = {
      {{"lp"}, {"lp", "-t", title}},
      {{"/usr/bin/lp", "-d", "office"}, {"/usr/bin/lp", "-t", title, "-d", "office"}},
      {{"lp", "-t", "mine"}, {"lp", "-t", "mine"}},
      {{"lp", "-tmine"}, {"lp", "-tmine"}},
      {{"lpr"}, {"lpr"}},
      {{"cat"}, {"cat"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrintCommandFor(c.command, title), c.argv) << c.command[0];
  // Quotes, a semicolon and "$(x)" stay as they are, since the title is an element of the argument
  // list and no shell reads it.
  EXPECT_EQ(PrintCommandFor({"lp"}, "a'b; $(x) \"c\""),
            (std::vector<std::string>{"lp", "-t", "a'b; $(x) \"c\""}));

  // A job of the host, through an lp that writes its arguments one a line.
  test::TempDir dir;
  // Since $0 is the script's own path, the arguments land beside it in lp.args. The quoted "$@"
  // keeps an argument with spaces on one line.
  test::WriteText(dir / "lp", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.args\"\n");
  std::filesystem::permissions(dir / "lp", std::filesystem::perms::owner_all);
  std::ostringstream console, status;
  {
    HeadlessHost host(console, status,
                      {.printer = PrintDestination{{(dir / "lp").string()}, {}, {}}});
    host.Print(Job("LINE"));
  }
  const std::string args = test::ReadText(dir / "lp.args");
  // The pattern has to match the whole text, so there are exactly two arguments. A title split at
  // its spaces would take up several lines. The last group is a time such as 04:34:12, 8
  // characters long.
  EXPECT_TRUE(std::regex_match(
      args, std::regex("-t\nVexil2 device 14, 20[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9:]{8}\n")))
      << args;
}

}  // namespace
}  // namespace vexil
