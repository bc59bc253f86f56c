// SPDX-License-Identifier: GPL-3.0-or-later
// The serial device from the command line: vexil sim and vexil serve serve it on the port that
// --com maps, with --com-port as the default port number.

#include <gtest/gtest.h>

#include "tests/support/pty_pair.h"
#include "tests/support/support.h"

namespace vexil::test {
namespace {

// An open of device 70 with the option text, a read of 5 and a write of "HI".
std::string Script(const std::string& options) {
  return "70 0 1 0 256 : 00 00 C0 \"" + options +
         "\"\n"
         "70 3 1 0 5\n"
         "70 4 1 0 0 : \"HI\"\n";
}

constexpr const char* kAnswers =
    "status=0 len=2 data=5000\n"
    "status=0 len=2 data=4F4B\n"
    "status=0 len=0 data=\n";

TEST(SerialCommandLine, SimAndServeServeTheMappedPort) {
  struct Case {
    std::string command;
    std::string options;  // of the open
    std::string com;      // the port number the pty is mapped to
    std::vector<std::string> more;
  };
  const Case cases[] = {
      {"sim", "#=7", "7", {}},
      {"sim", "", "3", {"--com-port", "3"}},
      {"serve", "B=9600.#=9", "9", {"--record", "rec.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.options);
    TempDir dir;
    PtyPair pty;
    WriteText(dir / "script.txt", Script(c.options));
    std::vector<std::string> args{c.command, "--com", c.com + "=" + pty.Path()};
    args.insert(args.end(), c.more.begin(), c.more.end());
    std::vector<std::string> env;
    if (c.command == "sim") {
      args.push_back("script.txt");
    } else {
      env.push_back("VEXIL_PORT=sim,convention=desktop:script.txt");
    }
    pty.Send("OK\r\n");
    const RunResult r = RunProgram("vexil", args, dir.path(), "", env);
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.command == "sim") {
      EXPECT_EQ(r.out, kAnswers);
    } else {
      const std::string recording = ReadText(dir / "rec.txt");
      for (const char* answer : {"# status=0 len=2 data=4F4B\n", "# status=0 len=0 data=\n"})
        EXPECT_NE(recording.find(answer), std::string::npos) << recording;
    }
    EXPECT_EQ(pty.Received(), "HI\r\n");
  }
}

TEST(SerialCommandLine, BadPortOptionsAreUsageErrors) {
  TempDir dir;
  for (const auto& args : std::vector<std::vector<std::string>>{{"--com", "0=/dev/ttyS0"},
                                                                {"--com", "10=/dev/ttyS0"},
                                                                {"--com", "3"},
                                                                {"--com", "3="},
                                                                {"--com-port", "0"},
                                                                {"--com-port", "x"}}) {
    std::vector<std::string> all{"sim"};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult r = RunProgram("vexil", all, dir.path(), "", {});
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find(args[0]), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace vexil::test
