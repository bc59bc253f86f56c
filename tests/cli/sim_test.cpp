// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/support.h"

namespace vexil::test {
namespace {

// Checks what vexil sim prints, logs and returns for scripts given as a file or on standard input.
// An exchange prints one outcome line on standard output, while status messages go to standard
// error; comments, blank lines, drop and wait print no outcome. Each test has its own TempDir as
// the program's working folder, so relative names such as bus.log are written and read there.
const char* kScript =
    "# a session\n"
    "\n"
    "253 0 0 0 0\n"
    "0 17 0 0 0\n"
    "99 0 1 0 10 : 00 00 40 \"SAY \"\"HI\"\"\"\n"
    "drop 5\n"
    "253 0 0 0 0\n"
    "wait 20\n"
    "253 0 0 0 0\n";
// Five exchanges, five lines: drop 5 prints nothing itself but cuts the exchange after it, the
// second 253, which ends as broken. After the wait the last 253 is answered again.
const char* kOutcomes =
    "status=0 len=0 data=\n"
    "silent\n"
    "silent\n"
    "broken\n"
    "status=0 len=0 data=\n";

TEST(VexilSim, PlaysAScriptFromAFileOrStandardInput) {
  TempDir dir;
  WriteText(dir / "session.txt", kScript);
  const RunResult fromFile = RunProgram("vexil", {"sim", "session.txt"}, dir.path());
  EXPECT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_EQ(fromFile.out, kOutcomes);
  // The device no one serves is told of once, the dropped exchange like in the status bar.
  const std::string census =
      "status: device 99 is not served here: the PC stays silent, so that another peripheral on "
      "the bus may answer it\n";
  // The whole of standard error is compared, so the silent exchange with device 0 must cause no
  // message. The break may be reported in either of two phases.
  EXPECT_TRUE(fromFile.err == census + "status: BAV lost! (Wait)\n" ||
              fromFile.err == census + "status: BAV lost! (Data)\n")
      << fromFile.err;

  const RunResult fromStdin = RunProgram("vexil", {"sim", "-"}, dir.path(), kScript);
  EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
  EXPECT_EQ(fromStdin.out, kOutcomes);
}

TEST(VexilSim, LogWritesTheBusTrace) {
  TempDir dir;
  const RunResult r =
      RunProgram("vexil", {"sim", "--log", "bus.log", "-"}, dir.path(), "253 0 0 0 0\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "status=0 len=0 data=\n");
  const std::string log = ReadText(dir / "bus.log");
  EXPECT_EQ(log.rfind("SDelay: ", 0), 0u) << log;
  EXPECT_NE(log.find("\r\nRS  DEZ - HEX - ASCII\r\nGetting Command-Message\r\nR:  253 - FDH - "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Command Message:\r\nDC = 253  CC =   0"), std::string::npos) << log;
  EXPECT_NE(log.find("S:  000 - 00H - "), std::string::npos) << log;
}

// Device 103 is not opened here: its command 0 returns data at once, from the file that device 100
// opened on the same LUN 1. The read therefore has to come between the open and the close on
// device 100.
TEST(VexilSim, Device103IsLoggedAsSentAndReadsTheFileOpenOnDevice100) {
  TempDir dir;
  WriteText(dir / "DATA.BIN", "HELLO");
  const RunResult r =
      RunProgram("vexil", {"sim", "--dir", ".", "--log", "bus.log", "-"}, dir.path(),
                 "100 0 1 0 64 : 00 00 40 \"DATA.BIN\"\n"
                 "103 0 1 0 4096\n"
                 "100 1 1 0 0\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "status=0 len=4 data=00010000\n"
            "status=0 len=5 data=48454C4C4F\n"
            "status=0 len=0 data=\n");
  const std::string log = ReadText(dir / "bus.log");
  EXPECT_NE(log.find("DC = 103  CC =   0  LUN =   1"), std::string::npos) << log;
}

TEST(VexilSim, TheShippedExamplesAreAnsweredMessageByMessage) {
  // The number is the exact count of outcome lines expected from the script; a silent or broken
  // exchange fails the prefix check below.
  const std::vector<std::pair<std::string, size_t>> examples = {{"screen-demo.sim", 9},
                                                                {"all-devices.sim", 49},
                                                                {"demo.sim", 11},
                                                                {"serve.sim", 11},
                                                                {"lbserv.sim", 9}};
  for (const auto& [name, messages] : examples) {
    TempDir dir;
    // The pauses a person watches are real time; here they pass as virtual waits.
    std::string script = ReadText(std::filesystem::path(VEXIL_EXAMPLES_DIR) / name);
    // Searching with the newline finds pause only at the start of a line. Then at + 1 steps over
    // that newline and just the five letters are replaced, so pause 500 becomes wait 500 with its
    // number kept.
    for (size_t at = script.find("\npause "); at != std::string::npos;
         at = script.find("\npause ", at + 1))
      script.replace(at + 1, 5, "wait ");
    WriteText(dir / "example.sim", script);
    const RunResult r = RunProgram(
        "vexil", {"sim", "--dir", ".", "--printer", "job.txt", "example.sim"}, dir.path());
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    size_t lines = 0;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line); ++lines)
      EXPECT_EQ(line.rfind("status=", 0), 0u) << name << ": " << line;
    EXPECT_EQ(lines, messages) << name;
  }
}

TEST(VexilSim, UsageAndScriptErrorsExitWith2) {
  TempDir dir;
  WriteText(dir / "bad.txt", "253 0 0 0 0\n# fine\n12 4 1 0 : 41\n");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string errPart;
  };
  const Case cases[] = {
      {{"sim", "bad.txt"}, "", "line 3"},
      {{"sim", "-"}, "wait\n", "line 1"},
      {{"sim", "missing.txt"}, "", "missing.txt"},
      {{"sim", "--model", "qx99", "-"}, "", "qx99"},
      {{"sim", "--confirm", "maybe", "-"}, "", "--confirm"},
      {{"sim", "--dir", "nowhere", "-"}, "", "nowhere"},
      {{"sim", "--bogus", "-"}, "", "usage"},
      {{"sim", "a", "b"}, "", "usage"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunProgram("vexil", c.args, dir.path(), c.input);
    EXPECT_EQ(r.status, 2) << c.args.back();
    EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
    // bad.txt begins with a good exchange, yet nothing may be printed: a fault further down leaves
    // the script without any outcomes.
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace vexil::test
