// Every kind of program that honours VEXIL_PORT serves a handheld behind an outside bus peer.

#include <gtest/gtest.h>

#include "tests/support/sim_socket_peer.h"
#include "tests/support/support.h"

namespace vexil::test {
namespace {

TEST(SocketPeerPrograms, VexilServeFindsTheLinkboxAndServesUntilThePeerHangsUp) {
  TempDir dir;
  SimSocketPeer peer((dir / "bus.sock").string(), "253 0 0 0 0\n", SimConvention::desktop);
  const RunResult r =
      RunProgram("vexil", {"serve"}, dir.path(), "", {"VEXIL_PORT=socket:" + peer.Path()});
  peer.Join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Linkbox found at Baseport 0378h\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Service ended: socket peer " + peer.Path() + ": "), std::string::npos)
      << r.out;
  EXPECT_EQ(r.err.find("not connected"), std::string::npos) << r.err;
  EXPECT_EQ(peer.Outcomes(), std::vector<std::string>{"status=0 len=0 data="});
  EXPECT_EQ(peer.Violations(), "");
}

TEST(SocketPeerPrograms, ATextModeServerServesUntilTheHandheldEndsIt) {
  TempDir dir;
  // Open the screen, write a line, end the server (whose answer the handheld gets after the
  // program has gone, so it is not counted here).
  SimSocketPeer peer((dir / "bus.sock").string(),
                     "45 0 1 0 4: 00 00 80 \"\"\n45 4 1 0 0: \"HI\"\n253 0 0 0 0\n",
                     SimConvention::dos);
  const RunResult r =
      RunProgram("lbserv", {}, dir.path(), "", {"VEXIL_PORT=socket:" + peer.Path()});
  peer.Join();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("HI"), std::string::npos) << r.out;
  const std::vector<std::string> out = peer.Outcomes();
  ASSERT_GE(out.size(), 2u) << r.out << r.err;
  EXPECT_EQ(out[0], "status=0 len=4 data=50000000");
  EXPECT_EQ(out[1], "status=0 len=0 data=");
  EXPECT_EQ(peer.Violations(), "");
}

}  // namespace
}  // namespace vexil::test
