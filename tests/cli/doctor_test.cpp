// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/support.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// One member of a tar archive, as the system's tar extracts it.
std::string Member(const fs::path& archive, const std::string& name, const fs::path& scratch) {
  const fs::path out = scratch / "member.txt";
  const std::string command =
      "tar -xOf '" + archive.string() + "' '" + name + "' > '" + out.string() + "' 2>/dev/null";
  // A failed extraction comes back as text, so the caller's comparison fails and, where it prints
  // the value, names the member.
  if (std::system(command.c_str()) != 0) return "(tar failed for " + name + ")";
  return ReadText(out);
}

TEST(VexilDoctor, FindsTheSimulatedLinkboxAndBundlesWhatABugReportNeeds) {
  TempDir dir;
  // Mixes harmless values with personal paths. In the bundle CalcType and BasePort must survive,
  // while the RedFile path and the list of recent files are replaced by a note.
  WriteText(dir / "Vexil2.ini",
            "[Options]\nCalcType=2\nBasePort=888\nRedFile=/home/alice/progs/my.red\n"
            "[MRU]\nFile0=/home/alice/secret/GAME.B60\n");
  WriteText(dir / "bus.log", "SDelay: 12\r\nRS  DEZ - HEX - ASCII\r\n253 0 0 0 0\r\n");
  const RunResult r = RunProgram(
      "vexil", {"doctor", "--bundle", "report.tar", "--settings", "Vexil2.ini", "--log", "bus.log"},
      dir.path(), "", {"VEXIL_PORT=sim:"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // BasePort=888 is 0378h: 3 * 256 + 7 * 16 + 8.
  EXPECT_NE(r.out.find("0378h: the Linkbox answers\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Verdict: The Linkbox answers at 0378h"), std::string::npos) << r.out;

  const fs::path tar = dir / "report.tar";
  EXPECT_EQ(Member(tar, "vexil-doctor/version.txt", dir.path()).rfind("Vexil2 ", 0), 0u);
  // The archived report is the printed output up to the line about the archive itself.
  EXPECT_EQ(Member(tar, "vexil-doctor/report.txt", dir.path()),
            r.out.substr(0, r.out.find("Diagnostic archive")));
  EXPECT_NE(Member(tar, "vexil-doctor/ports.txt", dir.path()).find("sim lists: 0378"),
            std::string::npos);
  EXPECT_EQ(Member(tar, "vexil-doctor/settings.ini", dir.path()),
            "[Options]\nCalcType=2\nBasePort=888\nRedFile=(a path, left out)\n[MRU]\n"
            "(recent files left out)\n");
  EXPECT_EQ(Member(tar, "vexil-doctor/bus-log.txt", dir.path()), ReadText(dir / "bus.log"));
  EXPECT_EQ(Member(tar, "vexil-doctor/detection-trace.txt", dir.path()).rfind("W 37A 04\n", 0), 0u);
}

TEST(VexilDoctor, NamesTheFixForAPortHeldByThePrinterDriverInAFakeTree) {
  TempDir dir;
  const fs::path port = dir / "proc/sys/dev/parport/parport0";
  fs::create_directories(port / "devices/lp");
  fs::create_directories(dir / "sys/module/ppdev");
  fs::create_directories(dir / "dev");
  // The base address is decimal in this file: 888 has to be reported as 0378h.
  WriteText(port / "base-addr", "888\t1912\n");
  WriteText(port / "devices/active", "lp\n");
  WriteText(dir / "dev/parport0", "");
  const RunResult r = RunProgram("vexil",
                                 {"doctor", "--proc", (dir / "proc").string(), "--sys",
                                  (dir / "sys").string(), "--dev", (dir / "dev").string()},
                                 dir.path(), "", {"VEXIL_PORT=ppdev"});
  // The diagnosis itself worked, but status 1 tells a script that the port is not usable as it
  // stands.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("parport0 at 0378h"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Verdict: The printer driver lp holds the parallel port.\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("    fix: sudo modprobe -r lp\n"), std::string::npos) << r.out;

  EXPECT_EQ(RunProgram("vexil", {"doctor", "extra"}).status, 2);
}

}  // namespace
}  // namespace vexil::test

namespace vexil::test {
namespace {

TEST(VexilDoctor, TheBundleHoldsTheLastExchangesOfTheBusLogDecoded) {
  TempDir dir;
  WriteText(dir / "session.sim",
            "45 0 1 0 256 : 00 00 80 \"\"\n45 4 1 0 256 : \"ONE\"\n45 4 1 0 256 : \"TWO\"\n"
            "45 1 1 0 0\n");
  ASSERT_EQ(RunProgram("vexil", {"sim", "--log", "bus.log", "session.sim"}, dir.path()).status, 0);
  WriteText(dir / "Vexil2.ini", "[Monitor]\nBundleExchanges=3\n");
  for (const std::string& option : {std::string("--exchanges=2"), std::string()}) {
    std::vector<std::string> args = {"doctor",  "--bundle",   "report.tar", "--log",
                                     "bus.log", "--settings", "Vexil2.ini"};
    if (!option.empty()) args.push_back(option);
    const RunResult r = RunProgram("vexil", args, dir.path(), "", {"VEXIL_PORT=sim:"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string decoded =
        Member(dir / "report.tar", "vexil-doctor/exchanges.txt", dir.path());
    if (option.empty()) {
      EXPECT_EQ(decoded.rfind("[the first 1 exchanges are left out]\n#2  screen 45  write", 0), 0u)
          << decoded;
    } else {
      EXPECT_EQ(decoded,
                "[the first 2 exchanges are left out]\n"
                "#3  screen 45  write  LUN 1 RN 0 BL 256 DL 3  data \"TWO\"  -> status 0 success\n"
                "#4  screen 45  close  LUN 1 RN 0 BL 0 DL 0  -> status 0 success\n");
    }
  }
  const RunResult bad =
      RunProgram("vexil", {"doctor", "--exchanges", "many"}, dir.path(), "", {"VEXIL_PORT=sim:"});
  EXPECT_EQ(bad.status, 2);
}

}  // namespace
}  // namespace vexil::test
