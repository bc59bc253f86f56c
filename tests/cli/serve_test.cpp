// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/support.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// Waits for the child's end; its exit status, or -1 when it is still running after limit.
int WaitForExit(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return -1;
}

// The comment lines of a recording that carry the PC's answers, without their "# ".
std::string Answers(const std::string& recording) {
  std::istringstream in(recording);
  std::string line, answers;
  while (std::getline(in, line)) {
    // A recording also holds the messages and remarks about them, so just the outcome lines pass.
    // With "# " cut off they read like the lines vexil sim prints, which lets the tests compare
    // the two texts directly.
    if (line.rfind("# status=", 0) == 0 || line == "# silent" || line == "# broken")
      answers += line.substr(2) + "\n";
  }
  return answers;
}

TEST(VexilServe, MonitorPrintsEachExchangeAndTheCensusTellsOfAnUnservedCodeOnce) {
  TempDir dir;
  WriteText(dir / "session.txt",
            "253 0 0 0 0\n"
            "12 0 1 0 10 : 00 00 80 \"\"\n"
            "12 4 1 0 10 : \"LINE\"\n"
            "45 12 1 0 0\n");
  const RunResult r = RunProgram("vexil", {"serve", "--monitor", "--set", "PR510=0"}, dir.path(),
                                 "", {"VEXIL_PORT=sim,convention=desktop:session.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream err(r.err);
  std::string line;
  std::vector<std::string> monitor, status;
  while (std::getline(err, line)) {
    if (line.rfind("#", 0) == 0) monitor.push_back(line);
    if (line.rfind("status: ", 0) == 0) status.push_back(line);
  }
  ASSERT_EQ(monitor.size(), 4u) << r.err;
  // "#1  hh:mm:ss.uuuuuu  DURATION  close all 253  close all  ..."
  const std::regex first(
      "^#1  [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}  [0-9.]+(us|ms)  close all 253  "
      "close all  LUN 0 RN 0 BL 0 DL 0  -> status 0 success$");
  EXPECT_TRUE(std::regex_match(monitor[0], first)) << monitor[0];
  EXPECT_NE(monitor[1].find("PR-510 12  open"), std::string::npos) << monitor[1];
  EXPECT_NE(monitor[1].find("-> silent (not served)"), std::string::npos) << monitor[1];
  EXPECT_NE(monitor[3].find("screen 45  columns  LUN 1 RN 0 BL 0 DL 0  -> status 80 value 80"),
            std::string::npos)
      << monitor[3];
  EXPECT_EQ(status, std::vector<std::string>{"status: device 12 is the PR-510 printer: serve it "
                                             "with --set PR510=1"})
      << r.err;
}

// The script mixes the kinds of outcome: 253 is answered, device 99 and the message 0 255 stay
// silent, and drop breaks the exchange after it. The last 253 shows that the server still answers
// after all of these.
TEST(VexilServe, ServesTheSimulatedLinkboxAndRecordsASessionThatReplaysTheSame) {
  TempDir dir;
  WriteText(dir / "session.txt",
            "253 0 0 0 0 : \"SAY \"\"HI\"\"\" 01 02\n"
            "99 0 1 0 10 : 00 00 80 \"OUT\"\n"
            "drop 5\n"
            "253 0 0 0 0\n"
            "0 255 0 0 0\n"
            "253 7 0 0 0 : 0D 0A\n");
  const RunResult r = RunProgram("vexil", {"serve", "--record", "rec.txt"}, dir.path(), "",
                                 {"VEXIL_PORT=sim,convention=desktop:session.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Linkbox found at Baseport 0378h\n", 0), 0u) << r.out;
  EXPECT_NE(r.err.find("status: BAV lost!"), std::string::npos) << r.err;

  const std::string recording = ReadText(dir / "rec.txt");
  EXPECT_NE(recording.find("253 0 0 0 0 : \"SAY \"\"HI\"\"\" 01 02\n# status=0 len=0 data=\n"),
            std::string::npos)
      << recording;
  // The bytes 00 00 80 and the three letters of OUT are the 6 announced bytes. None was taken, so
  // the message is recorded without data and the remark keeps the difference visible.
  EXPECT_NE(recording.find("# the message announced 6 data bytes; the PC took 0\n99 0 1 0 10\n"
                           "# silent\n"),
            std::string::npos)
      << recording;
  EXPECT_NE(recording.find("drop 5\n"), std::string::npos) << recording;
  EXPECT_EQ(Answers(recording),
            "status=0 len=0 data=\nsilent\nbroken\nsilent\nstatus=0 len=0 data=\n");

  // Remarks and answers in the recording start with "#", which a script treats as a comment, so
  // rec.txt can be played as it stands.
  const RunResult replay = RunProgram("vexil", {"sim", "rec.txt"}, dir.path());
  EXPECT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.out, Answers(recording));
}

TEST(VexilServe, TheConsoleDevicesAreRecordedAndReplayAnswersTheSame) {
  TempDir dir;
  WriteText(dir / "session.txt",
            "45 0 1 0 256 : 00 00 80 \"\"\n"
            "45 4 1 0 256 : \"SCREEN\"\n"
            "45 12 1 0 0\n"
            "45 15 1 0 0\n"
            "45 4 1 0 256 : 01\n"
            "45 4 1 0 256 : \"PENCOLOR(12):MOVETO(0,0):LINETO(100,50)\"\n"
            "45 4 1 0 256 : \"MOVETO(0,0\"\n"
            "45 1 1 0 0\n"
            "12 2 1 0 0\n"
            "14 0 1 0 256 : 00 00 80 \"R=N\"\n"
            "14 4 1 0 150 : \"A\"\n"
            "14 4 1 0 150 : \"B\"\n"
            "14 1 1 0 0\n"
            "44 0 1 0 256 : 00 00 80 \"\"\n"
            "44 4 1 0 150 : E1\n"
            "44 1 1 0 0\n"
            "46 0 1 0 256 : 00 00 80 \"\"\n"
            "46 4 1 0 0\n"
            "230 0 1 0 256 : 00 00 40 \"\"\n"
            "230 3 1 0 4\n"
            "230 1 1 0 0\n");
  const RunResult r = RunProgram(
      "vexil",
      {"serve", "--console", "40x10", "--printer", "job.txt", "--dir", ".", "--record", "rec.txt"},
      dir.path(), "", {"VEXIL_PORT=sim,convention=desktop:session.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("SCREEN\n"), std::string::npos) << r.out;  // the screen on standard output
  const std::string recording = ReadText(dir / "rec.txt");
  // The clock decides these digits, so they are taken from the recording itself. The year is the
  // one answer with len=4; 11 skips "len=4 data=", and 8 hex digits are its 4 characters.
  const std::string year =
      Answers(recording).substr(Answers(recording).rfind("len=4 data=") + 11, 8);
  // One answer per message, in script order. Numbers are sent low byte first: 2800 is 0028h, the
  // 40 columns of --console 40x10, while 9600 is 150 and 5000 is 80. The MOVETO that lacks its
  // closing parenthesis gets status 13, and the messages after it are still served.
  EXPECT_EQ(Answers(recording),
            "status=0 len=2 data=2800\nstatus=0 len=0 data=\nstatus=40 len=0 data=\n"
            "status=63 len=0 data=\nstatus=0 len=0 data=\nstatus=0 len=0 data=\n"
            "status=13 len=0 data=\nstatus=0 len=0 data=\nstatus=13 len=0 data=\n"
            "status=0 len=2 data=9600\nstatus=0 len=0 data=\nstatus=0 len=0 data=\n"
            "status=0 len=0 data=\nstatus=0 len=2 data=9600\nstatus=0 len=0 data=\n"
            "status=0 len=0 data=\nstatus=0 len=2 data=5000\nstatus=0 len=0 data=\n"
            "status=0 len=2 data=FF00\nstatus=0 len=4 data=" +
                year + "\nstatus=0 len=0 data=\n")
      << recording;
  EXPECT_EQ(year.substr(0, 4), "3230");  // "20..": a year of this century
  // The two writes, A and B, arrive as one line with a single line end.
  EXPECT_EQ(ReadText(dir / "job.txt"), "AB\n");
  // The session sends the byte E1 but the file holds E4, so the text is converted on its way and
  // not copied raw.
  EXPECT_EQ(ReadText(dir / "Trace.dmp"), "\xE4\r\n");

  // The replay (at another time of day, and with nothing printed twice: the job goes to a file).
  const RunResult replay = RunProgram(
      "vexil", {"sim", "--console", "40x10", "--printer", "job2.txt", "--dir", ".", "rec.txt"},
      dir.path());
  EXPECT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.out, Answers(recording));
  EXPECT_EQ(ReadText(dir / "job2.txt"), "AB\n");
}

TEST(VexilServe, ARecordedHandlerFailureReplaysAsRecorded) {
  TempDir dir;
  // The program's file name is taken by a folder: the save fails at its close, before any reply.
  fs::create_directory(dir / "PROG.C60");
  WriteText(dir / "session.txt",
            "100 0 0 0 256 : 00 00 80 \"PROG\"\n"
            "100 4 0 0 256 : 80 03 0B 00 0A 00 04 8A 20 00 FF 7F 03 86 00 21 01 C1 00\n"
            "100 1 0 0 0\n"
            "253 0 0 0 0\n");
  const RunResult r = RunProgram("vexil", {"serve", "--dir", ".", "--record", "rec.txt"},
                                 dir.path(), "", {"VEXIL_PORT=sim,convention=desktop:session.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("status: Cannot save"), std::string::npos) << r.err;
  const std::string recording = ReadText(dir / "rec.txt");
  // The open and the data message succeed, and just the close goes unanswered. The final 253
  // proves that the failed save does not end the service.
  EXPECT_EQ(Answers(recording),
            "status=0 len=4 data=00010000\nstatus=0 len=0 data=\nsilent\nstatus=0 len=0 data=\n")
      << recording;
  // The folder named PROG.C60 is still in place here, and the replay has to leave the close
  // unanswered too.
  const RunResult replay = RunProgram("vexil", {"sim", "--dir", ".", "rec.txt"}, dir.path());
  EXPECT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.out, Answers(recording));
}

TEST(VexilServe, CtrlCEndsAnIdleServiceAndClosesTheOpenFiles) {
  TempDir dir;
  // The handheld writes a record to a data file it leaves open, opens a second one (which shows
  // that the record has been served), then stays idle for a day.
  WriteText(dir / "session.txt",
            "101 0 1 0 80 : 00 00 80 \"DATA\"\n"
            "101 4 1 0 0 : \"LINE ONE\"\n"
            "101 0 2 0 80 : 00 00 80 \"MARK\"\n"
            "wait 86400000\n");
  const std::string exe = (BinDir() / "vexil").string();
  const std::string port = "VEXIL_PORT=sim,convention=desktop:session.txt";
  const std::string trace = "VEXIL_SIM_TRACE=" + (dir / "trace.txt").string();
  const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 ||
        chdir(dir.path().c_str()) != 0)
      _exit(126);
    putenv(const_cast<char*>(port.c_str()));
    putenv(const_cast<char*>(trace.c_str()));
    execl(exe.c_str(), exe.c_str(), "serve", "--dir", ".", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Interrupted once the record has been served, while the loop idles.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(dir / "MARK.TXT") && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(WaitForExit(pid, std::chrono::seconds(0)), -1) << ReadText(err);
  kill(pid, SIGINT);
  int status = WaitForExit(pid, std::chrono::seconds(30));
  if (status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(status, 0) << ReadText(err);
  EXPECT_EQ(ReadText(out),
            "Linkbox found at Baseport 0378h\n"
            "Serving the QX-60; Ctrl+C ends.\n");
  EXPECT_EQ(ReadText(err), "");
  EXPECT_EQ(ReadText(dir / "DATA.TXT"), "LINE ONE\r\n");
  // The lines are released last: data 0, control 1.
  std::istringstream registers(ReadText(dir / "trace.txt"));
  std::string line, lastData, lastControl;
  while (std::getline(registers, line)) {
    if (line.rfind("W 378 ", 0) == 0) lastData = line;
    if (line.rfind("W 37A ", 0) == 0) lastControl = line;
  }
  EXPECT_EQ(lastData, "W 378 00");
  EXPECT_EQ(lastControl, "W 37A 01");
}

// A print command that never ends holds neither the bus nor the program's end: the exchange
// after the print job is served, and SIGTERM ends the program and the command with its child.
TEST(VexilServe, APrintCommandThatHangsHoldsNeitherTheBusNorTheEnd) {
  TempDir dir;
  WriteText(dir / "session.txt",
            "14 0 1 0 256 : 00 00 80 \"\"\n"
            "14 4 1 0 150 : \"LINE\"\n"
            "14 1 1 0 0\n"
            "101 0 2 0 80 : 00 00 80 \"MARK\"\n"
            "wait 86400000\n");
  WriteText(dir / "hang",
            "#!/bin/sh\necho $$ > hang.pid\nsleep 600 & echo $! > sleep.pid.new\n"
            "mv sleep.pid.new sleep.pid\nwait\n");
  fs::permissions(dir / "hang", fs::perms::owner_all);
  const std::string exe = (BinDir() / "vexil").string();
  const std::string port = "VEXIL_PORT=sim,convention=desktop:session.txt";
  const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 ||
        chdir(dir.path().c_str()) != 0)
      _exit(126);
    putenv(const_cast<char*>(port.c_str()));
    execl(exe.c_str(), exe.c_str(), "serve", "--dir", ".", "--printer", "./hang",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(fs::exists(dir / "MARK.TXT") && fs::exists(dir / "sleep.pid")) &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(dir / "MARK.TXT")) << ReadText(err);
  ASSERT_TRUE(fs::exists(dir / "sleep.pid")) << ReadText(err);
  ASSERT_EQ(WaitForExit(pid, std::chrono::seconds(0)), -1) << ReadText(err);
  kill(pid, SIGTERM);
  // Well before the print command's limit (60 s) would have ended it.
  const int status = WaitForExit(pid, std::chrono::seconds(30));
  if (status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(status, 0) << ReadText(err);
  EXPECT_NE(ReadText(err).find("status: Printing failed: ./hang was ended as the program ended"),
            std::string::npos)
      << ReadText(err);
  for (const char* file : {"hang.pid", "sleep.pid"}) {
    const pid_t printer = std::atoi(ReadText(dir / file).c_str());
    ASSERT_GT(printer, 0);
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
      std::ifstream stat("/proc/" + std::to_string(printer) + "/stat");
      const std::string text{std::istreambuf_iterator<char>(stat), {}};
      const size_t paren = text.rfind(") ");
      ended = text.empty() || (paren != std::string::npos && text[paren + 2] == 'Z');
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended) << file;
  }
}

TEST(VexilServe, APortThatFailsWhileServingEndsTheServiceAndTheProgramWithAFailure) {
  TempDir dir;
  std::string script;
  for (int i = 0; i < 200; ++i)
    script += "253 0 0 0 0\n";
  script += "wait 86400000\n";  // without the failure the service would idle for a day
  WriteText(dir / "session.txt", script);
  const RunResult r = RunProgram("vexil", {"serve"}, dir.path(), "",
                                 {"VEXIL_PORT=sim,convention=desktop,fail=20000:session.txt"});
  EXPECT_EQ(r.status, 1) << r.err;  // a script that stops a lost Linkbox sees it
  EXPECT_NE(r.out.find("\nService ended: Linkbox lost: sim: "), std::string::npos) << r.out;
  const std::string lost = "status: Linkbox lost: sim: ";
  const size_t at = r.err.find(lost);
  EXPECT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(lost, at + 1), std::string::npos) << r.err;  // reported once
}

TEST(VexilServe, WithoutALinkboxPrintsTheNotFoundLinesAndExits1) {
  TempDir dir;
  const RunResult r =
      RunProgram("vexil", {"serve"}, dir.path(), "", {"VEXIL_PORT=sim,linkbox=none"});
  // A missing Linkbox gives 1, which keeps it apart from the 2 of a usage error.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Searched for Linkbox at Ports"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("but could not find it!"), std::string::npos) << r.out;
  // Advice for this command, not for the desktop program.
  EXPECT_NE(r.out.find("run vexil serve again,\nor name the Linkbox's port with --port"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Options menu"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("restart"), std::string::npos) << r.out;
}

TEST(VexilServe, UsageErrorsExitWith2) {
  TempDir dir;
  // The cases are a port name that is no number, bad hex digits, a device that is not expected to
  // exist, a stray operand and a recording whose folder is missing. The last argument is the
  // faulty one, so it labels a failure.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"serve", "--port", "lpt1"},
                                             {"serve", "--port", "0xZZ"},
                                             {"serve", "--port", "/dev/parport99"},
                                             {"serve", "extra"},
                                             {"serve", "--record", "no/such/folder/rec.txt"}}) {
    const RunResult r = RunProgram("vexil", args, dir.path(), "", {"VEXIL_PORT=sim"});
    EXPECT_EQ(r.status, 2) << args.back() << ": " << r.err;
    EXPECT_FALSE(r.err.empty());
  }
}

}  // namespace
}  // namespace vexil::test
