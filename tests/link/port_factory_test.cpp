// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/vexil/error.h"
#include "link/port_factory.h"
#include "link/port_hw.h"
#include "tests/support/support.h"

namespace vexil {
namespace {

// Checks how a port specification becomes a port layer, from parsing the text, through the choice
// made by environment variables, to listing and opening kernel ports in a temporary directory
// tree. A specification is a backend name, optional comma-separated options, and a target after
// the first colon. ParsePortSpec reports bad text by returning false with a message, while
// MakePortLayer throws an Error for a bad script.
TEST(PortFactory, ParsesEveryBackendAndItsOptions) {
  PortSpec spec;
  std::string error;
  ASSERT_TRUE(ParsePortSpec("ppdev", spec, error));
  EXPECT_EQ(spec.kind, PortSpec::Kind::ppdev);
  ASSERT_TRUE(ParsePortSpec("direct", spec, error));
  EXPECT_EQ(spec.kind, PortSpec::Kind::direct);
  ASSERT_TRUE(ParsePortSpec("socket:/tmp/bus.sock", spec, error));
  EXPECT_EQ(spec.kind, PortSpec::Kind::socket);
  EXPECT_EQ(spec.target, "/tmp/bus.sock");
  EXPECT_EQ(spec.socketDeadline, std::chrono::seconds(2));
  ASSERT_TRUE(ParsePortSpec("tcp:127.0.0.1:7000", spec, error));
  EXPECT_EQ(spec.target, "127.0.0.1:7000");
  // Options end at the first colon, so the comma in the path belongs to the target; in the same
  // way localhost:7000 below keeps its own colon.
  ASSERT_TRUE(ParsePortSpec("socket,deadline=750:/tmp/a,b.sock", spec, error)) << error;
  EXPECT_EQ(spec.target, "/tmp/a,b.sock");
  EXPECT_EQ(spec.socketDeadline, std::chrono::milliseconds(750));
  ASSERT_TRUE(ParsePortSpec("tcp,deadline=10000:localhost:7000", spec, error)) << error;
  EXPECT_EQ(spec.kind, PortSpec::Kind::tcp);
  EXPECT_EQ(spec.socketDeadline, std::chrono::seconds(10));

  ASSERT_TRUE(ParsePortSpec("sim:a:b.txt", spec, error));
  EXPECT_EQ(spec.kind, PortSpec::Kind::sim);
  EXPECT_EQ(spec.target, "a:b.txt");
  EXPECT_EQ(spec.sim.listedPorts, std::vector<uint16_t>{0x378});

  ASSERT_TRUE(
      ParsePortSpec("sim,model=rz20,linkbox=278,ports=378+278,busy=40,end=throw:s", spec, error))
      << error;
  EXPECT_EQ(spec.sim.model, Model::RZ20);
  EXPECT_EQ(spec.sim.linkbox, 0x278);
  EXPECT_EQ(spec.sim.listedPorts, (std::vector<uint16_t>{0x378, 0x278}));
  EXPECT_EQ(spec.sim.busyUntil, std::chrono::milliseconds(40));
  EXPECT_TRUE(spec.sim.throwWhenFinished);
  // The same spec object held two listed ports from the parse before, so the empty list also shows
  // that old values do not linger.
  ASSERT_TRUE(ParsePortSpec("sim,map=maker,linkbox=none", spec, error));
  EXPECT_EQ(spec.sim.map, SimRegisterMap::maker);
  EXPECT_TRUE(spec.sim.listedPorts.empty());

  // In nanoseconds, 18446744073710 ms exceeds 2^64 by 448384, so unchecked it would wrap to under
  // half a millisecond. 9223372036855 ms is just past the signed 64-bit maximum.
  for (const char* bad :
       {"", "lpt", "ppdev:x", "socket", "tcp:", "sim,model=zx81:s", "sim,linkbox=xyz",
        "sim,ports=378+", "sim,colour=red", "socket,deadline=0:/s", "socket,deadline=x:/s",
        "tcp,wait=5:h:1", "socket,:/s",
        // Counts that wrap to a small time in nanoseconds
        "socket,deadline=18446744073710:/s", "sim,busy=18446744073710",
        "sim,patience=9223372036855"}) {
    EXPECT_FALSE(ParsePortSpec(bad, spec, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(PortFactory, EnvironmentChoosesTheSimulatorAndTracesEveryAccess) {
  test::TempDir dir;
  test::WriteText(dir / "s.txt", "1 2 3 4 5\n");
  setenv("VEXIL_PORT", ("sim:" + (dir / "s.txt").string()).c_str(), 1);
  setenv("VEXIL_SIM_TRACE", (dir / "trace.txt").c_str(), 1);
  {
    // VEXIL_PORT wins over the backend named in the call, so a simulator comes back although ppdev
    // was asked for.
    PortHandle h = MakePortLayer("ppdev");
    ASSERT_NE(h.sim, nullptr);
    EXPECT_EQ(h.port->Name(), "sim");
    h.port->Write(0x378, 0x10);
    EXPECT_EQ(h.port->Read(0x379) & 0x88, 0x80);
    h.port->Read(0x2BD);
  }
  unsetenv("VEXIL_SIM_TRACE");
  // The trace is read after the block has destroyed the port layer. It has one line per access, in
  // order, with address and value in hexadecimal.
  EXPECT_EQ(test::ReadText(dir / "trace.txt"), "W 378 10\nR 379 C7\nR 2BD FF\n");

  // Three numbers end the line where the fourth field, RN, should stand; the message must name
  // both the line and that field.
  test::WriteText(dir / "bad.txt", "1 2 3\n");
  setenv("VEXIL_PORT", ("sim:" + (dir / "bad.txt").string()).c_str(), 1);
  try {
    MakePortLayer();
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("line 1: expected RN"), std::string::npos) << e.what();
  }
  // The environment belongs to the whole process, so a variable left set would reach later tests.
  unsetenv("VEXIL_PORT");
}

TEST(PortHardware, ListsTheKernelsPortsAndReportsWhyOneCannotBeOpened) {
  test::TempDir dir;
  // The base is the first number, in decimal: 632 is 0x278 and 888 is 0x378. A folder without a
  // port number and one with an empty base are left out, and the result is ordered by number
  // although parport1 is created first.
  for (auto [name, base] : {std::pair{"parport1", "632\t1656\n"},
                            {"parport0", "888\t1912\n"},
                            {"parportX", "1\n"},
                            {"parport2", "\n"}}) {
    std::filesystem::create_directories(dir / "proc" / name);
    test::WriteText(dir / "proc" / name / "base-addr", base);
  }
  std::vector<ParportInfo> ports = ListParports((dir / "proc").string());
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].number, 0);
  EXPECT_EQ(ports[0].base, 0x378);
  EXPECT_EQ(ports[1].base, 0x278);

  PpdevPortIo ppdev({(dir / "proc").string(), (dir / "dev").string()});
  EXPECT_FALSE(ppdev.Open());
  EXPECT_EQ(ppdev.Reason(), (dir / "dev" / "parport0").string() + ": No such file or directory");

  // A missing port directory counts as a system with no ports: Open succeeds and lists none.
  PpdevPortIo none({(dir / "nothing").string(), (dir / "dev").string()});
  EXPECT_TRUE(none.Open());
  EXPECT_EQ(none.NumPorts(), 0);
}

}  // namespace
}  // namespace vexil
