// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/vexil/error.h"
#include "tests/link/link_rig.h"

namespace vexil::test {
namespace {

// Drives BusLink against a simulated bus on which a handheld plays the queued exchanges. The usual
// path is to queue messages on the rig, start it, answer through Serve, let the script run out,
// and then compare the outcomes as the handheld saw them and check for bus violations. Other tests
// call the link's byte and nibble methods directly and look at the recorded port accesses or the
// simulated clock. The model parameter repeats the full exchange for three handhelds.
class EveryModel : public ::testing::TestWithParam<Model> {};

TEST_P(EveryModel, ExchangeWithReplyCrossesTheBusIntact) {
  SimConfig config = TestConfig();
  config.model = GetParam();
  Rig rig(config);
  // Words cross the bus low byte first: 0x1234 arrives as 34 12 and the data length as 3, 0. Nine
  // bytes therefore come before the three data bytes, which include 00 and FF so that both extreme
  // patterns are carried in each direction.
  rig.sim.Queue(Message(100, 3, 7, 0x1234, 80, {'A', 0x00, 0xFF}));
  rig.Start();
  std::vector<uint8_t> got = rig.Serve([](BusLink& l, const std::vector<uint8_t>&) {
    return Reply(l, {0x41, 0x00, 0xFF, 0x5A}, 0);
  });
  EXPECT_EQ(got, (std::vector<uint8_t>{100, 3, 7, 0x34, 0x12, 80, 0, 3, 0, 'A', 0x00, 0xFF}));
  rig.RunOut();
  auto outcomes = rig.sim.Outcomes();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(FormatOutcome(outcomes[0]), "status=0 len=4 data=4100FF5A");
  EXPECT_NO_VIOLATION(rig.sim);
  auto lines = rig.sim.LinesNow();
  EXPECT_EQ(lines.data, 0x10);
  EXPECT_EQ(lines.control, 1);
  EXPECT_FALSE(lines.bav);
}

INSTANTIATE_TEST_SUITE_P(Models, EveryModel,
                         ::testing::Values(Model::QX60, Model::RZ20, Model::QX80),
                         [](const auto& p) {
                           return std::string(p.param == Model::QX60   ? "QX60"
                                              : p.param == Model::RZ20 ? "RZ20"
                                                                       : "QX80");
                         });

TEST(ByteLayer, RunEndsOnlyAfterThePcHasSetUpItsLines) {
  SimConfig config;  // polled end, as the text-mode servers use it
  SimBus sim(config);
  BusLink link(sim);
  link.SetBase(0x378);
  // However long the wait, the empty script does not end until the lines are released and D4 is
  // strobed. The end then comes between 10 and 40 ms later, which the two sleeps below bracket.
  link.GetClock().Sleep(std::chrono::seconds(1));
  EXPECT_FALSE(sim.PeerFinished()) << "an empty script waits for the PC's start";
  link.ReleaseLines();
  link.StrobeD4();
  link.GetClock().Sleep(std::chrono::milliseconds(10));
  EXPECT_FALSE(sim.PeerFinished());
  link.GetClock().Sleep(std::chrono::milliseconds(30));
  EXPECT_TRUE(sim.PeerFinished());
  EXPECT_NO_THROW(link.ReleaseLines()) << "a polled end leaves the port usable for the shutdown";
}

TEST(ByteLayer, SendsTheComplementLowNibbleFirst) {
  Rig rig;
  rig.sim.Queue(Message(45, 12, 0, 0, 10));
  rig.Start();
  rig.Serve([&rig](BusLink& l, const std::vector<uint8_t>&) {
    // The length word of the reply goes out first and is then dropped from the record, so that the
    // first two writes to the data port are the nibbles of 0x41. The 0 sent last is the status.
    l.SendWord(1);
    rig.rec.accesses.clear();
    l.SendByte(0x41);
    l.SendByte(0);
    return true;
  });
  std::vector<uint8_t> data = rig.rec.WritesTo(0x378);
  ASSERT_GE(data.size(), 2u);
  // 0x41 complemented is 0xBE: 0x0E first, then 0x0B.
  EXPECT_EQ(data[0], 0x0E);
  EXPECT_EQ(data[1], 0x0B);
  rig.RunOut();
  EXPECT_EQ(FormatOutcome(rig.sim.Outcomes().at(0)), "status=0 len=1 data=41");
  EXPECT_NO_VIOLATION(rig.sim);
}

TEST(ByteLayer, AssemblesPairsIntoTheComplementedByte) {
  Rig rig;
  rig.sim.Queue(Message(0x1E, 0));
  rig.Start();
  rig.WaitForBav();
  rig.link.WaitHskLow();
  EXPECT_EQ(rig.link.ReadPair(0), 0x10);
  EXPECT_EQ(rig.link.ReadPair(1), 0x00);
  rig.link.AckNibble();
  EXPECT_EQ(rig.link.ReadPair(0), 0x20);
  EXPECT_EQ(rig.link.ReadPair(1), 0x30);
  // Each pair arrives in bits 4 and 5 and is shifted to its place, low nibble first: 0x10 becomes
  // 01, 0x00 stays 0, 0x20 stays 20 and 0x30 becomes C0. Their sum E1 is the complement of 1E.
  // AckNibble has to stand between the nibbles to bring up the second one.
  EXPECT_EQ(static_cast<uint8_t>(~(0x01 + 0x00 + 0x20 + 0xC0)), 0x1E);

  // The same byte through ReceiveByte on a fresh exchange.
  Rig rig2;
  rig2.sim.Queue(Message(0x1E, 0));
  rig2.Start();
  rig2.WaitForBav();
  EXPECT_EQ(rig2.link.ReceiveByte(), 0x1E);
}

TEST(ByteLayer, AcknowledgeOfEachByteIsDeferredToTheNext) {
  Rig rig;
  rig.sim.Queue(Message(1, 2));
  rig.Start();
  rig.WaitForBav();
  const uint16_t control = rig.link.ControlPort();
  // Gives the value of the first control port write since the record was cleared, or -1 if there
  // was none. Clearing before each ReceiveByte is what makes it the first write of that byte.
  auto firstControlWrite = [&] {
    for (const auto& a : rig.rec.accesses)
      if (a.write && a.port == control) return static_cast<int>(a.value);
    return -1;
  };
  rig.rec.accesses.clear();
  EXPECT_FALSE(rig.link.AckPending());
  EXPECT_EQ(rig.link.ReceiveByte(), 1);
  EXPECT_TRUE(rig.link.AckPending());
  EXPECT_EQ(firstControlWrite(), 0) << "the first byte starts with a pair read, not an acknowledge";
  rig.rec.accesses.clear();
  EXPECT_EQ(rig.link.ReceiveByte(), 2);
  EXPECT_EQ(firstControlWrite(), 4) << "a later byte starts by acknowledging the last nibble";
}

TEST(ByteLayer, MicrosecondWaits) {
  Rig rig;
  LinkTiming t;
  t.useTimer = false;
  rig.link.SetTiming(t);
  rig.link.CalibrateDelay();
  EXPECT_GT(rig.link.DelayFactor(), 1u);
  SimTime before = rig.sim.Time();
  rig.link.DelayMicroseconds(0);
  EXPECT_EQ(rig.sim.Time(), before) << "no iterations at all";
  rig.link.DelayMicroseconds(10);
  // Time is simulated, so the spin loop can be checked exactly: ten times the calibrated passes
  // per microsecond, each costing one spinPass.
  EXPECT_EQ(rig.sim.Time() - before, 10 * rig.link.DelayFactor() * SimTiming{}.spinPass);

  t.useTimer = true;
  rig.link.SetTiming(t);
  before = rig.sim.Time();
  rig.link.DelayMicroseconds(15);
  EXPECT_EQ(rig.sim.Time() - before, std::chrono::microseconds(15));
}

struct DropCase {
  const char* name;
  uint32_t nibbles;
  bool whileHolding;
  const char* error;
};

class BavLost : public ::testing::TestWithParam<DropCase> {};

TEST_P(BavLost, EndsTheTransferAndRecoveryLeavesIdleLines) {
  const DropCase& c = GetParam();
  Rig rig;
  SimExchange e = Message(100, 0, 1, 0, 10, {1, 2, 3});
  e.dropAfterNibbles = c.nibbles;
  e.dropWhileHolding = c.whileHolding;
  rig.sim.Queue(e);
  rig.sim.Queue(Message(101, 1, 1));
  rig.Start();
  rig.WaitForBav();
  // The watch is what turns a lost BAV into an error in the middle of a transfer. The failure
  // switches it off again, as checked below, so that EndSilent can work with BAV gone.
  rig.link.SetBavWatch(true);
  try {
    // The message is exactly 12 bytes long, 9 and 3 of data, so without the drop the loop would
    // read it all and reach FAIL.
    for (int i = 0; i < 12; ++i)
      rig.link.ReceiveByte();
    FAIL() << "no failure";
  } catch (const Error& err) {
    EXPECT_STREQ(err.what(), c.error);
  }
  EXPECT_FALSE(rig.link.BavWatch());
  rig.link.EndSilent();
  auto lines = rig.sim.LinesNow();
  EXPECT_EQ(lines.data, 0x10);
  EXPECT_EQ(lines.control & 0x1F, 1);
  EXPECT_FALSE(lines.hskLow);
  EXPECT_FALSE(lines.bav);

  // The next exchange is served normally.
  std::vector<uint8_t> pab =
      rig.Serve([](BusLink& l, const std::vector<uint8_t>&) { return Reply(l, {}, 0); });
  EXPECT_EQ(pab, (std::vector<uint8_t>{101, 1, 1, 0, 0, 0, 0, 0, 0}));
  rig.RunOut();
  auto outcomes = rig.sim.Outcomes();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(FormatOutcome(outcomes[0]), "broken");
  EXPECT_EQ(FormatOutcome(outcomes[1]), "status=0 len=0 data=");
  EXPECT_NO_VIOLATION(rig.sim);
}

// Two nibbles make a byte: a drop after 1 falls inside the first byte, a drop after 6 behind the
// third. Both are noticed while waiting for the next nibble. In the last case the handheld lets go
// while a nibble is on the bus, which gives the other error text.
INSTANTIATE_TEST_SUITE_P(Drops, BavLost,
                         ::testing::Values(DropCase{"BetweenNibbles", 1, false, kBavLostWait},
                                           DropCase{"BetweenBytes", 6, false, kBavLostWait},
                                           DropCase{"WhileHoldingANibble", 3, true, kBavLostData}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ByteLayer, SilentExchangeEndsWhenTheHandheldGivesUp) {
  Rig rig;
  rig.sim.Queue(Message(77, 0, 0, 0, 0, {9, 9}));
  rig.Start();
  // Returning false means that no reply was sent; the exchange then ends from the handheld's side.
  rig.Serve([](BusLink&, const std::vector<uint8_t>&) { return false; });
  rig.RunOut();
  ASSERT_EQ(rig.sim.Outcomes().size(), 1u);
  EXPECT_EQ(FormatOutcome(rig.sim.Outcomes()[0]), "silent");
  EXPECT_NO_VIOLATION(rig.sim);
}

}  // namespace
}  // namespace vexil::test
