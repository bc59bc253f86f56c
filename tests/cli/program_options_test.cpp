// SPDX-License-Identifier: GPL-3.0-or-later
// Every program answers --help and --version on standard output with status 0, keeps its own
// /?, says on standard error why it fails, and counts help it could not write as a failure.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

struct Failure {
  std::vector<std::string> args;
  std::vector<std::string> env;
  int status;
  std::string reason;  // part of what standard error says
};

struct Program {
  std::string name;
  bool slashHelp;  // the DOS-style /? of the tools and servers
  std::vector<Failure> failures;
};

// No real port is touched: the simulated one, with no Linkbox, or a port layer that cannot be
// made.
const std::vector<std::string> kSim = {"VEXIL_PORT=sim,linkbox=none:", "QT_QPA_PLATFORM=offscreen"};
const std::vector<std::string> kNoPort = {"VEXIL_PORT=nosuchlayer"};

const std::vector<Program>& Programs() {
  const Failure longOption = {{"--nope"}, {}, 1, "Illegal option: --nope"};
  const Failure portFails = {{}, kNoPort, 2, "Cannot open the parallel port: "};
  static const std::vector<Program> programs = {
      {"vexil", false, {{{"frobnicate"}, {}, 2, "unknown command \"frobnicate\""}}},
      {"vexil2", false, {{{"--nope"}, {}, 1, "Unknown option 'nope'"}}},
      {"qxc60", true, {longOption, {{"nosuch"}, {}, 5, "Cannot open program file: nosuch.B60"}}},
      {"qxcp60", true, {longOption, {{"nosuch"}, {}, 5, "Cannot open program file: nosuch.P60"}}},
      {"qxc80", true, {longOption, {{"nosuch"}, {}, 4, "Unable to open source file: nosuch.K80"}}},
      {"lbserv", true, {longOption, {{"/x"}, {}, 1, "LBSERV: Illegal option: x"}, portFails}},
      {"lbservf", true, {longOption, {{"/x"}, {}, 1, "LBSERV: Illegal option: x"}, portFails}},
      {"lbservqx", true, {longOption, {{"/1"}, {}, 1, "LBSERVQX: Illegal option: 1"}, portFails}},
      {"lbmini", true, {longOption, portFails}},
      {"lbrelease", true, {longOption, {{"/x"}, {}, 1, "LBRELEASE: Illegal option: x"}, portFails}},
      {"lbhold", true, {longOption, {{"-3"}, {}, 1, "LBHOLD: Illegal option: 3"}, portFails}},
      {"lbreleaseqx", true, {longOption, portFails}},
      {"lbholdqx", true, {longOption, portFails}},
  };
  return programs;
}

// The program's run with standard output on a full device.
RunResult RunIntoFullDevice(const std::string& program, const std::string& arg) {
  return RunProgram("/bin/sh",
                    {"-c", "exec \"$0\" \"$1\" >/dev/full", (BinDir() / program).string(), arg}, {},
                    "", kSim);
}

// The number in "Vexil2 VERSION ..." that vexil --version begins with.
std::string ProductVersion() {
  const std::string text = RunProgram("vexil", {"--version"}).out;
  if (text.rfind("Vexil2 ", 0) != 0) return {};
  return text.substr(7, text.find_first_of(" \n", 7) - 7);
}

TEST(ProgramOptions, HelpVersionSlashHelpAndFailuresOfEveryProgram) {
  const std::string version = ProductVersion();
  ASSERT_FALSE(version.empty());
  TempDir dir;
  for (const Program& p : Programs()) {
    // The desktop program is built only with Qt.
    if (p.name == "vexil2" && !fs::exists(BinDir() / p.name)) continue;
    SCOPED_TRACE(p.name);
    const RunResult help = RunProgram(p.name, {"--help"}, dir.path(), "", kSim);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("--help"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("Illegal option"), std::string::npos) << help.out;

    const RunResult v = RunProgram(p.name, {"--version"}, dir.path(), "", kSim);
    EXPECT_EQ(v.status, 0) << v.err;
    // "Vexil2 0.1.0..." or "NAME (Vexil2) 0.1.0".
    EXPECT_TRUE(v.out.find(p.name + " (Vexil2) " + version + "\n") != std::string::npos ||
                v.out.rfind("Vexil2 " + version, 0) == 0)
        << v.out;

    if (p.slashHelp) {
      const RunResult slash = RunProgram(p.name, {"/?"}, dir.path(), "", kSim);
      EXPECT_EQ(slash.status, 0) << slash.err;
      EXPECT_NE(slash.out.find("/?]"), std::string::npos) << slash.out;
      EXPECT_EQ(slash.err, "");
    }

    for (const Failure& f : p.failures) {
      SCOPED_TRACE(f.args.empty() ? f.env.front() : f.args.front());
      std::vector<std::string> env = kSim;
      env.insert(env.end(), f.env.begin(), f.env.end());
      const RunResult r = RunProgram(p.name, f.args, dir.path(), "", env);
      EXPECT_EQ(r.status, f.status) << r.out << r.err;
      EXPECT_NE(r.err.find(f.reason), std::string::npos) << r.err;
      EXPECT_EQ(r.out.find(f.reason), std::string::npos) << r.out;
    }

    for (const char* ask : {"--help", "--version"}) {
      const RunResult full = RunIntoFullDevice(p.name, ask);
      EXPECT_NE(full.status, 0) << ask;
      EXPECT_NE(full.err.find(p.name + ": cannot write standard output: No space left on device"),
                std::string::npos)
          << ask << ": " << full.err;
    }
  }
  // Nothing of the runs lands in the folder they ran in.
  EXPECT_TRUE(Snapshot(dir.path()).empty());
}

}  // namespace
}  // namespace vexil::test
