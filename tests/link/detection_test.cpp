// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "link/detection.h"
#include "link/port_hw.h"
#include "tests/link/link_rig.h"
#include "tests/support/support.h"

namespace vexil::test {
namespace {

// Checks the search for the Linkbox, the choice of handheld model and the texts shown for the
// result. Detect builds a simulated bus from a Ports setup, runs InterfaceFinder on it and copies
// what happened into a Detected, so the tests compare plain values after the rig is gone. The
// search returns the address found, 0 when there is none and -1 when the port layer cannot be
// opened. That result and the list of tried addresses are what DescribeDetection turns into text.
struct Ports {
  std::vector<uint16_t> listed;
  std::vector<uint16_t> others;
  std::optional<uint16_t> linkbox;
  uint32_t basePort = 0;
};

struct Detected {
  int32_t found;
  std::vector<uint32_t> tried;
  size_t presenceTestsAt378;
  std::vector<uint16_t> added;
  std::string violations;
  std::chrono::nanoseconds spent;  // on the simulated bus's clock
};

Detected Detect(const Ports& s, SimConfig config = TestConfig()) {
  // The port fields of the given config are overwritten; its other settings, such as the busy time
  // or the missing handheld, stay in force.
  config.listedPorts = s.listed;
  config.otherPorts = s.others;
  config.linkbox = s.linkbox;
  Rig rig(config);
  InterfaceFinder finder(rig.link);
  Detected d;
  const auto start = rig.link.GetClock().Now();
  d.found = finder.FindInterface(s.basePort);
  d.spent = rig.link.GetClock().Now() - start;
  d.tried = finder.Tried();
  d.presenceTestsAt378 = 0;
  // 0x37A is the control port of base 0x378, two above it. A presence test writes 4 there once, so
  // the count tells how often that address was tested.
  for (const auto& a : rig.rec.accesses)
    if (a.write && a.port == 0x37A && a.value == 4) ++d.presenceTestsAt378;
  d.added = rig.rec.added;
  d.violations = rig.sim.ViolationText();
  return d;
}

TEST(Detection, CandidateOrderAndTriedList) {
  // Two listed ports, the Linkbox on the second.
  Detected d = Detect({{0x378, 0x278}, {}, 0x278});
  EXPECT_EQ(d.found, 0x278);
  EXPECT_EQ(d.tried, (std::vector<uint32_t>{0x378, 0x278}));

  // A listed port comes up again in the fixed table and is not tested twice.
  d = Detect({{0x378}, {0x278}, 0x278});
  EXPECT_EQ(d.found, 0x278);
  // The listed 0x378 comes first, then the fixed table with 0x3BC, 0x378 (skipped) and 0x278,
  // where the search ends before reaching 0x2BC. The skipped address is still registered, which is
  // why it appears among the added ports below.
  EXPECT_EQ(d.tried, (std::vector<uint32_t>{0x378, 0x3BC, 0x278}));
  EXPECT_EQ(d.presenceTestsAt378, 1u);
  EXPECT_EQ(d.added, (std::vector<uint16_t>{0x3BC, 0x378, 0x278}));

  // BasePort equal to a fixed address is not tested twice; nothing found.
  d = Detect({{}, {}, std::nullopt, 0x2BC});
  EXPECT_EQ(d.found, 0);
  EXPECT_EQ(d.tried, (std::vector<uint32_t>{0x3BC, 0x378, 0x278, 0x2BC}));

  // BasePort 0 is never tested; a non-standard BasePort is registered and found.
  d = Detect({{0x378}, {}, std::nullopt, 0});
  EXPECT_EQ(std::count(d.tried.begin(), d.tried.end(), 0u), 0);
  d = Detect({{0x378}, {0xEEF8}, 0xEEF8, 0xEEF8});
  EXPECT_EQ(d.found, 0xEEF8);
  // BasePort is the last candidate, after the listed ports and the fixed table.
  EXPECT_EQ(d.tried.back(), 0xEEF8u);
  EXPECT_EQ(d.added.back(), 0xEEF8);
  EXPECT_EQ(d.violations, "");
}

TEST(Detection, PresenceTestRejectsNoLinkboxAndABusyBus) {
  SimConfig busy = TestConfig();
  // Far longer than the search takes, so BAV stays asserted throughout and the Linkbox at 0x378
  // must go unreported.
  busy.busyUntil = std::chrono::seconds(100);
  SimConfig alone = TestConfig();
  alone.handheld = false;
  struct Case {
    const char* name;
    Ports setup;
    SimConfig config;
    int32_t found;
  } cases[] = {
      {"linkbox present", {{0x378}, {}, 0x378}, TestConfig(), 0x378},
      {"linkbox without a handheld", {{0x378}, {}, 0x378}, alone, 0x378},
      {"port without a linkbox", {{0x378}, {}, std::nullopt}, TestConfig(), 0},
      {"BAV asserted", {{0x378}, {}, 0x378}, busy, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Detect(c.setup, c.config).found, c.found) << c.name;
}

TEST(Detection, AnAddressTheFirstReadingRefusesIsLeftAfterItsFirstWait) {
  using std::chrono::milliseconds;
  // Four addresses without a Linkbox: the first 40 ms wait each, not the whole 90 ms test.
  const Detected none = Detect({{0x378}, {0x278}, std::nullopt});
  EXPECT_EQ(none.found, 0);
  EXPECT_EQ(none.tried.size(), 4u);
  // The bounds are 160 and 180 ms for four addresses; a full test at each would take 360 ms.
  EXPECT_LT(none.spent, milliseconds(4 * 45));
  EXPECT_GE(none.spent, milliseconds(4 * 40));
  // A Linkbox still gets the whole test.
  const Detected found = Detect({{0x378}, {}, 0x378});
  EXPECT_EQ(found.found, 0x378);
  EXPECT_GE(found.spent, milliseconds(90));
}

TEST(Detection, ModelProbeAndChoice) {
  for (Model m : {Model::QX60, Model::RZ20}) {
    SimConfig config = TestConfig();
    config.model = m;
    Rig rig(config);
    InterfaceFinder finder(rig.link);
    // The search comes first because the probe works through the port it has found.
    ASSERT_EQ(finder.FindInterface(0), 0x378);
    EXPECT_EQ(ProbeModel(rig.link), m == Model::QX60) << ModelName(m);
    EXPECT_EQ(ChooseModel(rig.link, 0, false, true), m);
    EXPECT_EQ(rig.sim.ViolationText(), "");
  }
  Rig rig;
  // A setting of 0 leaves the choice to the probe, as the loop above shows, while 1 and 3 fix the
  // model. The third argument gives QX80 even with setting 0, and a false last argument gives QX60
  // even with setting 1.
  EXPECT_EQ(ChooseModel(rig.link, 1, false, true), Model::RZ20);
  EXPECT_EQ(ChooseModel(rig.link, 3, false, true), Model::QX80);
  EXPECT_EQ(ChooseModel(rig.link, 0, true, true), Model::QX80);
  EXPECT_EQ(ChooseModel(rig.link, 1, false, false), Model::QX60);
}

TEST(Detection, OutcomeTexts) {
  SimBus sim;
  EXPECT_EQ(DescribeDetection(0x378, {0x378}, sim).lines,
            std::vector<std::string>{"Linkbox found at Baseport 0378h"});

  DetectionText one = DescribeDetection(0, {0x378}, sim);
  EXPECT_EQ(one.lines.at(0), "Searched for Linkbox at Port 0378h but could not find it!");
  EXPECT_FALSE(one.lastLineEnded);
  EXPECT_EQ(one.note, "");
  EXPECT_EQ(
      one.lines,
      (std::vector<std::string>{
          "Searched for Linkbox at Port 0378h but could not find it!",
          "Please connect the interface to the PC and the RZ20, QX60/80, then restart Vexil2!", "",
          "Or try to enter the Baseport manually in the Options menu and try again."}));
  EXPECT_EQ(DescribeDetection(0, {0x3BC, 0x378, 0xEEFC}, sim).lines.at(0),
            "Searched for Linkbox at Ports 03BCh, 0378h, EEFCh but could not find it!");

  // A port layer that cannot be opened: −1, its name and the system's reason.
  TempDir dir;
  std::filesystem::create_directories(dir / "proc" / "parport0");
  // The address is written in decimal: 888 is 0x378. The proc tree lists this port, but the dev
  // folder is never created, so opening parport0 fails with the system's reason.
  WriteText(dir / "proc" / "parport0" / "base-addr", "888\n");
  PpdevPortIo ppdev({(dir / "proc").string(), (dir / "dev").string()});
  BusLink link(ppdev);
  InterfaceFinder finder(link);
  EXPECT_EQ(finder.FindInterface(0), -1);
  // The failed open ends the search before an address is tested, so nothing may be listed as
  // tried.
  EXPECT_TRUE(finder.Tried().empty());
  DetectionText failed = DescribeDetection(-1, finder.Tried(), ppdev);
  EXPECT_EQ(failed.lines, (std::vector<std::string>{"Cannot open ppdev driver!",
                                                    (dir / "dev" / "parport0").string() +
                                                        ": No such file or directory"}));
}

}  // namespace
}  // namespace vexil::test
