// SPDX-License-Identifier: GPL-3.0-or-later
// The servers on a terminal: the test plays the user at the keyboard of a pseudo-terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/support.h"

namespace vexil::lbserv {
namespace {

using vexil::test::ReadText;
using vexil::test::TempDir;
using vexil::test::WriteText;

// Starts a server as a child process on the slave side of a pseudo-terminal and plays its user
// from the master side. The constructor forks and executes the program, Type sends keys, and Until
// and Wait collect the output in Screen() while they poll. Output is read only inside those two
// calls, so a test must wait for the screen before it looks for text there. Each test checks
// Started() first and is skipped where no pseudo-terminal can be had.
class TerminalRun {
 public:
  TerminalRun(const TempDir& dir, const std::string& program, const std::string& script) {
    WriteText(dir / "handheld.script", script);
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    // Returning here leaves pid_ at -1, which Started() reports as false; the destructor still
    // closes master_ if it was opened.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    std::string slaveName = ptsname(master_);
    int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(slave, &t);
    // Raw mode is set before the fork, so from the start a lone Escape arrives without a line end
    // and typed keys are not echoed into Screen().
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    std::string exe = (vexil::test::BinDir() / program).string();
    std::string port = "VEXIL_PORT=sim:" + (dir / "handheld.script").string();
    std::string out = "VEXIL_SIM_OUT=" + (dir / "replies.out").string();
    std::string err = (dir / "stderr.txt").string();
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      dup2(slave, 0);
      dup2(slave, 1);
      int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(errFd, 2);
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      // putenv keeps the pointer itself, not a copy; the strings were built before the fork and
      // stay alive in the child until execl replaces it.
      putenv(port.data());
      putenv(out.data());
      execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      // _exit skips the exit handlers and the stdio buffers inherited from the test process.
      // Wait() shows 127 for a program that could not be executed and 126 for a folder that could
      // not be entered.
      _exit(127);
    }
    ::close(slave);
  }

  ~TerminalRun() {
    // Once Wait() has reaped the child, its process number may belong to another process, so it
    // must not be killed again.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  bool Started() const { return pid_ > 0; }
  void Type(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) < 0) ADD_FAILURE() << "cannot type";
  }
  // Reads the screen output until done() holds; false after the time limit.
  bool Until(const std::function<bool()>& done, int seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Drain(20);
    }
    return true;
  }
  // Waits for the program's end; its exit status, or -1 after the time limit.
  int Wait(int seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      // Reading goes on while waiting, because a program blocked on a full terminal buffer would
      // never reach its end.
      Drain(20);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // A program ended by a signal gives 128 plus its number, for example 137 for SIGKILL.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }
  const std::string& Screen() const { return screen_; }

 private:
  void Drain(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buf[4096];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) screen_.append(buf, static_cast<size_t>(n));
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string screen_;
};

size_t CountLines(const std::filesystem::path& file) {
  // The tests poll this before the program has created the file, so a missing file counts as 0
  // lines.
  if (!std::filesystem::exists(file)) return 0;
  std::string s = ReadText(file);
  return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

TEST(LbminiTerminal, ScreenControlRecordAndTwoPageDownSnapshots) {
  TempDir dir;
  TerminalRun run(dir, "lbmini",
                  "45 0 1 0 4: 00 00 80 \"\"\n"
                  "45 4 1 0 0: 1B 24 24 00 00 00 05 0A 02 00 \"HELLO\"\n"
                  "14 0 1 0 4: 00 00 80 \"\"\n"
                  "wait 3600000\n");
  if (!run.Started()) GTEST_SKIP() << "no pseudo-terminal on this machine";
  ASSERT_TRUE(run.Until([&] { return run.Screen().find("HELLO") != std::string::npos; }))
      << ReadText(dir / "stderr.txt");
  const auto snapshots = dir / "TRNG.SCN";
  run.Type("\x1b[6~");
  // One snapshot is 26 lines, 25 screen rows and a closing row of 0xFE bytes, so the second is
  // complete at 52.
  ASSERT_TRUE(run.Until([&] { return CountLines(snapshots) >= 26; }));
  run.Type("\x1b[6~");
  ASSERT_TRUE(run.Until([&] { return CountLines(snapshots) >= 52; }));
  run.Type("\x1b");
  EXPECT_EQ(run.Wait(), 0);

  std::string one;
  for (int row = 0; row < 25; ++row) {
    std::string line(80, ' ');
    if (row == 5) line.replace(10, 5, "HELLO");
    one += line + "\n";
  }
  one += std::string(80, '\xFE') + "\n";
  // The banner is on the first row; the cleared screen of the open removed it.
  EXPECT_EQ(ReadText(snapshots), one + one);
  std::string replies = ReadText(dir / "replies.out");
  EXPECT_NE(replies.find("status=80 len=0 data="), std::string::npos) << replies;
}

TEST(LbservTerminal, EscapeEndsTheProgramAfterTheNextExchange) {
  TempDir dir;
  TerminalRun run(dir, "lbserv",
                  "45 0 1 0 4: 00 00 80 \"\"\n"
                  "45 4 1 0 0: \"ONE\"\n"
                  "pause 1000\n"
                  "45 4 1 0 0: \"TWO\"\n"
                  "pause 1000\n"
                  "45 4 1 0 0: \"THREE\"\n");
  if (!run.Started()) GTEST_SKIP() << "no pseudo-terminal on this machine";
  ASSERT_TRUE(run.Until([&] { return run.Screen().find("ONE") != std::string::npos; }))
      << ReadText(dir / "stderr.txt");
  // Let the first exchange end: the key is then looked at only after the next one.
  usleep(100000);
  run.Type("\x1b");
  EXPECT_EQ(run.Wait(), 0);
  // Three replies stand for the open, ONE and TWO; a fourth would mean that the program had gone
  // on to THREE.
  EXPECT_EQ(ReadText(dir / "replies.out"),
            "status=0 len=4 data=50000000\nstatus=0 len=0 data=\nstatus=0 len=0 data=\n");
}

}  // namespace
}  // namespace vexil::lbserv
