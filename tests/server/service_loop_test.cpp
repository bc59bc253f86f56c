// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/vexil/error.h"
#include "server_rig.h"

namespace vexil::test {
namespace {

// Echoes its data with status 0; fails after the first data byte when told to.
class EchoDevice final : public Device {
 public:
  // Clears itself when it fires, so the next exchange is served normally and can show the
  // recovery.
  bool failNext = false;
  int closeAlls = 0;

  Served Serve(MessageLink& msg) override {
    std::vector<uint8_t> data;
    for (unsigned i = 0; i < msg.Pab().DL; ++i) {
      data.push_back(msg.ReceiveTraced());
      // Checked after a byte has been received, so the failure leaves the rest of the data unread
      // on the bus. A message without data would not fail at all.
      if (failNext) {
        failNext = false;
        throw Error("Disk full");
      }
    }
    // The reply goes out as length, data and then status, and the length must match the bytes that
    // follow.
    msg.SendWordTraced(static_cast<uint16_t>(data.size()));
    for (uint8_t b : data)
      msg.SendTraced(b);
    msg.SendTraced(0);
    return Served::reply;
  }
  void CloseAll() override { ++closeAlls; }
};

TEST(ServiceLoop, AFailureInsideAnExchangeIsShownTheBusRecoversAndDevicesAreClosed) {
  struct Case {
    std::string name;
    bool handlerFails;
    std::optional<uint32_t> drop;  // nibbles crossed before the handheld releases BAV
    bool dropWhileHolding;
    std::string statusText;
    std::string outcome;  // the handheld's view of the failed exchange
  };
  // The 8 in the last case is the four data bytes at two nibbles each, so that drop comes after
  // the data has crossed and the reply has begun.
  const Case cases[] = {
      {"handler failure", true, {}, false, "status: Disk full\n", "silent"},
      {"BAV dropped between nibbles", false, 18 + 3, false, "", "broken"},
      {"BAV dropped holding a nibble", false, 18 + 3, true, "", "broken"},
      {"BAV dropped in the PAB", false, 5, false, "", "broken"},
      {"BAV dropped in the reply", false, 18 + 8 + 3, false, "", "broken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerRig rig;
    auto& disk = rig.Add(std::make_unique<EchoDevice>(), {101});
    disk.failNext = c.handlerFails;
    SimExchange first = Msg(101, 4, 1, 10, {1, 2, 3, 4});
    first.dropAfterNibbles = c.drop;
    first.dropWhileHolding = c.dropWhileHolding;
    rig.sim.Queue(first);
    // A different message after the failed one: its full answer, 0506, shows that no byte of the
    // first was left over.
    rig.sim.Queue(Msg(101, 4, 1, 10, {5, 6}));
    const auto outcomes = rig.Run();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0], c.outcome);
    EXPECT_EQ(outcomes[1], "status=0 len=2 data=0506");
    EXPECT_EQ(disk.closeAlls, 1);
    if (!c.statusText.empty()) {
      EXPECT_EQ(rig.status.str(), c.statusText);
    } else {
      // The loss may be noticed while waiting or while moving data, so either text is accepted.
      EXPECT_TRUE(rig.status.str() == "status: BAV lost! (Wait)\n" ||
                  rig.status.str() == "status: BAV lost! (Data)\n")
          << rig.status.str();
    }
    EXPECT_TRUE(rig.host.StatusClears());  // the failure's text does not stay
    EXPECT_EQ(rig.server->Proc().Failures(), 1u);
    // A failed exchange counts as an exchange too: two in all, one of them a failure.
    EXPECT_EQ(rig.server->Proc().Exchanges(), 2u);
    EXPECT_FALSE(rig.host.LedOn());
    EXPECT_FALSE(rig.link.BavWatch());
    EXPECT_EQ(rig.sim.ViolationText(), "");
  }
}

TEST(ServiceLoop, TerminateEndsAnIdleLoopWithTheLinesIdle) {
  SimConfig config = ServerSimConfig();
  // Otherwise the empty script would end the service thread by itself, and Terminate would have
  // nothing to prove.
  config.throwWhenFinished = false;
  ServerRig rig(config);
  rig.server->Start();
  // Let it idle for a while of virtual time.
  while (rig.sim.Time() < std::chrono::milliseconds(50))
    std::this_thread::yield();
  EXPECT_TRUE(rig.server->Proc().Running());
  rig.server->Terminate();
  rig.server->WaitFor();
  EXPECT_FALSE(rig.server->Proc().Running());
  // A requested stop leaves no reason; a text here would mean the loop ended through an error.
  EXPECT_EQ(rig.server->Proc().EndReason(), "");
  // Read after WaitFor, when the service thread has ended and can no longer move the lines.
  const SimBus::Lines lines = rig.sim.LinesNow();
  EXPECT_EQ(lines.data, 0x10);
  EXPECT_EQ(lines.control, 1);
  EXPECT_EQ(rig.server->Proc().Exchanges(), 0u);
}

TEST(ServiceLoop, ACreatedServerDoesNotTouchTheBusUntilStarted) {
  ServerRig rig;
  EXPECT_FALSE(rig.server->Proc().Running());
  // The rig has already opened the port and set its base, and neither counts as an access.
  EXPECT_EQ(rig.sim.Accesses(), 0u);
  rig.server->WaitFor();  // never started: returns at once
}

}  // namespace
}  // namespace vexil::test
