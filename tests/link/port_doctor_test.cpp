// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/port_doctor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "link/port_factory.h"
#include "tests/support/support.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// A /proc, /sys and /dev tree with the parallel ports a test asks for.
class FakeSystem {
 public:
  FakeSystem() {
    roots.proc = (dir / "proc").string();
    roots.sys = (dir / "sys").string();
    roots.dev = (dir / "dev").string();
    fs::create_directories(roots.ParportDir());
    fs::create_directories(roots.sys + "/module");
    fs::create_directories(roots.dev);
  }
  void Module(const std::string& name) { fs::create_directories(roots.sys + "/module/" + name); }
  void Port(int n, int base, bool node = true, const std::string& active = "none") {
    const fs::path p = fs::path(roots.ParportDir()) / ("parport" + std::to_string(n));
    fs::create_directories(p / "devices");
    WriteText(p / "base-addr", std::to_string(base) + "\t" + std::to_string(base + 0x400) + "\n");
    WriteText(p / "devices/active", active + "\n");
    if (active != "none") fs::create_directories(p / "devices" / active);
    if (node) WriteText(roots.dev + "/parport" + std::to_string(n), "");
  }

  TempDir dir;
  SystemRoots roots;
};

// Every node opens: what a test running as root would see anyway.
AccessCheck Granted() {
  return {[](const std::string&) { return 0; }, [](const std::string&) { return "lp"; },
          [](const std::string&) { return true; }, "alice"};
}

// The node is refused as for a user outside its group.
AccessCheck OutsideGroup() {
  return {[](const std::string&) { return EACCES; }, [](const std::string&) { return "lp"; },
          [](const std::string&) { return false; }, "alice"};
}

// A port layer on the simulated Slotbus; spec as for VEXIL_PORT.
LinkCheck SimLink(const std::string& spec) {
  PortSpec parsed;
  std::string error;
  EXPECT_TRUE(ParsePortSpec(spec, parsed, error)) << error;
  PortHandle handle = MakePortLayer(parsed);
  return CheckLink(*handle.port);
}

// The port layer of the programs on a fake tree: ppdev cannot claim a plain file.
LinkCheck PpdevLink(const FakeSystem& fake) {
  PpdevPortIo port({fake.roots.ParportDir(), fake.roots.dev});
  return CheckLink(port);
}

TEST(PortDoctor, VerdictAndFixForEachKindOfTrouble) {
  struct Case {
    const char* name;
    std::function<void(FakeSystem&)> setup;
    AccessCheck access;
    VerdictKind kind;
    std::string fix;  // the first fix's command
  };
  const std::vector<Case> cases = {
      {"no parallel port", [](FakeSystem& f) { f.Module("parport_pc"); }, Granted(),
       VerdictKind::noParallelPort, ""},
      {"parallel-port support not loaded", [](FakeSystem&) {}, Granted(),
       VerdictKind::moduleMissing, "sudo modprobe parport_pc"},
      {"ppdev not loaded",
       [](FakeSystem& f) {
         f.Module("parport_pc");
         f.Port(0, 0x378, false);
       },
       Granted(), VerdictKind::moduleMissing, "sudo modprobe ppdev"},
      {"ppdev loaded, node missing",
       [](FakeSystem& f) {
         f.Module("ppdev");
         f.Port(1, 0x278, false);
       },
       Granted(), VerdictKind::noDeviceNode,
       "sudo mknod -m 660 DEV/parport1 c 99 1 && sudo chgrp lp DEV/parport1"},
      {"user outside the lp group",
       [](FakeSystem& f) {
         f.Module("ppdev");
         f.Port(0, 0x378);
       },
       OutsideGroup(), VerdictKind::noPermission, "sudo usermod -aG lp alice"},
      {"port held by the printer driver",
       [](FakeSystem& f) {
         f.Module("ppdev");
         f.Module("lp");
         f.Port(0, 0x378, true, "lp");
       },
       Granted(), VerdictKind::heldByPrinter, "sudo modprobe -r lp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fake;
    c.setup(fake);
    const SystemCheck system = CheckSystem(fake.roots, c.access);
    const Verdict v = Judge(system, PpdevLink(fake), true);
    EXPECT_EQ(v.kind, c.kind) << v.summary;
    ASSERT_FALSE(v.fixes.empty());
    std::string fix = v.fixes.front().command;
    for (size_t at; (at = fix.find(fake.roots.dev)) != std::string::npos;)
      fix.replace(at, fake.roots.dev.size(), "DEV");
    EXPECT_EQ(fix, c.fix);
  }
}

TEST(PortDoctor, ListsEveryPortWithItsBaseAndReasonAndGivesAFixForEachProblem) {
  FakeSystem fake;
  fake.Module("parport_pc");
  fake.Module("ppdev");
  fake.Module("lp");
  fake.Port(0, 0x378, true, "lp");
  fake.Port(1, 0x278);
  fake.Port(2, 0x3BC, false);
  // parport1 is refused for its mode although the user is in its group.
  AccessCheck access = Granted();
  access.openError = [&](const std::string& path) {
    return path == fake.roots.dev + "/parport1" ? EACCES : 0;
  };
  const SystemCheck system = CheckSystem(fake.roots, access);
  ASSERT_EQ(system.ports.size(), 3u);
  EXPECT_EQ(system.ports[1].info.base, 0x278);
  EXPECT_EQ(system.ports[1].issues.at(0).state, PortState::noPermission);
  EXPECT_EQ(system.ports[2].issues.at(0).state, PortState::noDeviceNode);

  const LinkCheck link = PpdevLink(fake);
  const Verdict v = Judge(system, link, true);
  EXPECT_EQ(v.kind, VerdictKind::heldByPrinter);
  ASSERT_EQ(v.fixes.size(), 3u);
  EXPECT_EQ(v.fixes[1].command, "sudo chgrp lp " + fake.roots.dev + "/parport1 && sudo chmod 660 " +
                                    fake.roots.dev + "/parport1");

  std::string text;
  for (const std::string& line : DoctorReport(system, link, true, v))
    text += line + "\n";
  for (const char* expected :
       {"Kernel modules: parport_pc loaded, ppdev loaded, lp loaded\n", "parport0 at 0378h (",
        "): cannot be used: the printer driver lp holds it\n", "parport1 at 0278h (",
        "parport2 at 03BCh (", "not run: the port layer cannot be opened",
        "Verdict: The printer driver lp holds the parallel port.\n",
        "    fix: sudo modprobe -r lp\n"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST(PortDoctor, SimulatedLinkboxIsFoundAndMeasured) {
  const LinkCheck link = SimLink("sim,ports=278+378:");
  ASSERT_TRUE(link.opened);
  ASSERT_EQ(link.probes.size(), 2u);
  EXPECT_FALSE(link.probes[0].found);
  EXPECT_TRUE(link.probes[1].found);
  EXPECT_GT(link.registerAccessNs, 0);
  EXPECT_GT(link.pacingPassNs, 0);
  // The trace holds the presence test on each base in turn.
  ASSERT_FALSE(link.trace.empty());
  EXPECT_EQ(link.trace.front(), "W 27A 04");
  EXPECT_NE(std::find(link.trace.begin(), link.trace.end(), "W 37A 04"), link.trace.end());

  const Verdict v = Judge({}, link, false);
  EXPECT_EQ(v.kind, VerdictKind::linkboxFound);
  EXPECT_EQ(v.foundAt, 0x378);
  EXPECT_TRUE(v.fixes.empty());
}

TEST(PortDoctor, PortThatOpensButNoLinkboxAnswers) {
  // The system's checks find nothing wrong; the presence test fails on the only port.
  FakeSystem fake;
  fake.Module("ppdev");
  fake.Port(0, 0x378);
  const SystemCheck system = CheckSystem(fake.roots, Granted());
  ASSERT_TRUE(system.ports.at(0).issues.empty());
  const LinkCheck link = SimLink("sim,linkbox=none,ports=378:");
  ASSERT_EQ(link.probes.size(), 1u);
  EXPECT_FALSE(link.probes[0].found);
  const Verdict v = Judge(system, link, true);
  EXPECT_EQ(v.kind, VerdictKind::notDetected);
  ASSERT_EQ(v.fixes.size(), 1u);
  EXPECT_NE(v.fixes[0].problem.find("switch the handheld on"), std::string::npos);

  // A layer that lists no port is told apart from one where nothing answered.
  EXPECT_EQ(Judge({}, SimLink("sim,linkbox=none:"), false).kind, VerdictKind::noParallelPort);
}

TEST(PortDoctor, EachUsablePortIsTestedAloneAndTheOthersAreSkipped) {
  FakeSystem fake;
  fake.Module("ppdev");
  fake.Port(0, 0x378, true, "lp");
  fake.Port(1, 0x278);
  fake.Port(2, 0x3BC);
  const SystemCheck system = CheckSystem(fake.roots, Granted());
  std::vector<int> opened;
  const LinkCheck link = CheckUsablePorts(system, [&](int number) {
    opened.push_back(number);
    PortSpec spec;
    std::string error;
    EXPECT_TRUE(ParsePortSpec(
        number == 1 ? "sim,linkbox=none,ports=278:" : "sim,linkbox=3BC:", spec, error))
        << error;
    return std::move(MakePortLayer(spec).port);
  });
  EXPECT_EQ(opened, (std::vector<int>{1, 2}));  // the printer driver's port is left alone
  ASSERT_EQ(link.probes.size(), 2u);
  EXPECT_EQ(link.probes[0].base, 0x278);
  EXPECT_FALSE(link.probes[0].found);
  EXPECT_TRUE(link.probes[1].found);
  EXPECT_GT(link.registerAccessNs, 0);
  const Verdict v = Judge(system, link, true);
  EXPECT_EQ(v.kind, VerdictKind::linkboxFound);
  EXPECT_EQ(v.foundAt, 0x3BC);

  // No port to open: the detection is reported as not run, with the reason.
  FakeSystem held;
  held.Module("ppdev");
  held.Port(0, 0x378, true, "lp");
  const LinkCheck none =
      CheckUsablePorts(CheckSystem(held.roots, Granted()), [](int) -> std::unique_ptr<PortIo> {
        ADD_FAILURE() << "a port with a problem was opened";
        return nullptr;
      });
  EXPECT_FALSE(none.opened);
  EXPECT_EQ(none.reason, "no parallel port can be opened");
  EXPECT_GT(none.pacingPassNs, 0);
}

TEST(PortDoctor, PpdevModuleIsSeenInTheKernelsDeviceList) {
  // Built into the kernel, ppdev has no folder under /sys/module but owns major 99.
  FakeSystem fake;
  fake.Port(0, 0x378, false);
  WriteText(fake.roots.proc + "/devices",
            "Character devices:\n  1 mem\n 99 ppdev\n\nBlock devices:\n  8 sd\n");
  const SystemCheck system = CheckSystem(fake.roots, Granted());
  EXPECT_TRUE(system.ppdevModule);
  EXPECT_EQ(system.ports.at(0).issues.at(0).state, PortState::noDeviceNode);
}

TEST(PortDoctor, LikelyCauseOfADetectionThatFoundNothing) {
  FakeSystem fake;
  fake.Module("ppdev");
  fake.Port(0, 0x378);
  const SystemCheck system = CheckSystem(fake.roots, OutsideGroup());
  // The port layer could not be opened: the permission check says why.
  const Verdict denied = JudgeDetection(system, true, false, "permission denied", {});
  EXPECT_EQ(AdviceLines(denied),
            (std::vector<std::string>{
                "Likely cause: This user may not open the parallel port.",
                "  parport0 at 0378h: permission denied: " + fake.roots.dev +
                    "/parport0 belongs to the group lp, and alice is not in it (log out and in "
                    "again after joining it)",
                "  Fix: sudo usermod -aG lp alice"}));
  // Every address answered nothing and the system is in order.
  const Verdict silent =
      JudgeDetection(CheckSystem(fake.roots, Granted()), true, true, "", {0x378, 0x3BC});
  EXPECT_EQ(silent.kind, VerdictKind::notDetected);
  // A simulated port layer is judged without the system's checks.
  EXPECT_EQ(JudgeDetection(system, false, true, "", {0x378}).kind, VerdictKind::notDetected);
}

}  // namespace
}  // namespace vexil::test
