#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/support.h"

namespace vexil::test {
namespace {

// The comment lines of a recording that carry the PC's answers, without their "# ".
std::string Answers(const std::string& recording) {
  std::istringstream in(recording);
  std::string line, answers;
  while (std::getline(in, line)) {
    if (line.rfind("# status=", 0) == 0 || line == "# silent" || line == "# broken")
      answers += line.substr(2) + "\n";
  }
  return answers;
}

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
  EXPECT_NE(recording.find("# the message announced 6 data bytes; the PC took 0\n99 0 1 0 10\n"
                           "# silent\n"),
            std::string::npos)
      << recording;
  EXPECT_NE(recording.find("drop 5\n"), std::string::npos) << recording;
  EXPECT_EQ(Answers(recording),
            "status=0 len=0 data=\nsilent\nbroken\nsilent\nstatus=0 len=0 data=\n");

  const RunResult replay = RunProgram("vexil", {"sim", "rec.txt"}, dir.path());
  EXPECT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.out, Answers(recording));
}

TEST(VexilServe, WithoutALinkboxPrintsTheNotFoundLinesAndExits1) {
  TempDir dir;
  const RunResult r =
      RunProgram("vexil", {"serve"}, dir.path(), "", {"VEXIL_PORT=sim,linkbox=none"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Searched for Linkbox at Ports"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("but could not find it!"), std::string::npos) << r.out;
}

TEST(VexilServe, UsageErrorsExitWith2) {
  TempDir dir;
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
