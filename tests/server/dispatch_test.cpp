// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/vexil/error.h"
#include "server_rig.h"
#include "tests/support/support.h"

namespace vexil::test {
namespace {

// A device that records what it was given and answers as the test says.
class ProbeDevice final : public Device {
 public:
  // What the device saw on entry. The LED state is copied then, because the LED is off again by
  // the time the test can look.
  struct Call {
    PAB pab;
    std::vector<uint8_t> data;
    bool led = false;
  };
  // Default: receive the data, reply its bytes reversed with status 0.
  std::function<Served(MessageLink&, ProbeDevice&)> serve;
  std::vector<Call> calls;
  int closeAlls = 0;
  // Set by AddProbe. While it is null the probe records the LED as off.
  const HeadlessHost* host = nullptr;

  Served Serve(MessageLink& msg) override {
    Call call{msg.Pab(), {}, host && host->LedOn()};
    // Recorded before the handler runs, so a test's own handler is counted too, whatever it
    // returns.
    calls.push_back(call);
    if (serve) return serve(msg, *this);
    // The data is taken off the bus before anything is sent. The reply then has a fixed order:
    // length word, data bytes, status byte. For 1, 2, 3 that is length 3, then 03 02 01, then 0.
    for (unsigned i = 0; i < msg.Pab().DL; ++i)
      calls.back().data.push_back(msg.ReceiveTraced());
    const std::vector<uint8_t> reply(calls.back().data.rbegin(), calls.back().data.rend());
    msg.SendWordTraced(static_cast<uint16_t>(reply.size()));
    for (uint8_t b : reply)
      msg.SendTraced(b);
    msg.SendTraced(0);
    return Served::reply;
  }
  void CloseAll() override { ++closeAlls; }
};

// Ownership passes to the rig. The returned reference lets the test set the handler and read the
// calls, and must not be used after the rig is gone.
ProbeDevice& AddProbe(ServerRig& rig, std::initializer_list<uint8_t> codes) {
  auto& d = rig.Add(std::make_unique<ProbeDevice>(), codes);
  d.host = &rig.host;
  return d;
}

// The last three values written to the data register: a silent ending strobes D4 after
// releasing the lines (0, 0, 0x10); EndReply raises D4 straight after the release (x, 0, 0x10).
bool EndedThroughEndReply(const ServerRig& rig) {
  const auto& w = rig.port.writes;
  return w.size() >= 3 && w[w.size() - 3] != 0 && w[w.size() - 2] == 0 && w.back() == 0x10;
}
// Differs from the test above in the third value from the end: zero here, nonzero there. The two
// can never both be true, and both are false for fewer than three writes.
bool EndedSilently(const ServerRig& rig) {
  const auto& w = rig.port.writes;
  return w.size() >= 3 && w[w.size() - 3] == 0 && w[w.size() - 2] == 0 && w.back() == 0x10;
}

// The probe holds two codes and must be told which one was addressed, here 101.
TEST(Dispatch, ARegisteredDeviceGetsItsMessageWithTheLedOnAndAnswers) {
  ServerRig rig;
  ProbeDevice& disk = AddProbe(rig, {100, 101});
  rig.sim.Queue(Msg(101, 4, 7, 10, {1, 2, 3}));
  EXPECT_EQ(rig.Run(), std::vector<std::string>{"status=0 len=3 data=030201"});
  ASSERT_EQ(disk.calls.size(), 1u);
  EXPECT_EQ(disk.calls[0].pab.DC, 101);
  EXPECT_EQ(disk.calls[0].pab.LUN, 7);
  EXPECT_EQ(disk.calls[0].data, (Bytes{1, 2, 3}));
  EXPECT_TRUE(disk.calls[0].led);
  EXPECT_FALSE(rig.host.LedOn());
  EXPECT_EQ(rig.sim.ViolationText(), "");
}

// Device 0 closes everything for command 255 and otherwise does nothing; neither gets a reply.
// Device 253 closes everything for both commands tried and answers status 0. Data sent along is
// dropped, and the probes never see these messages.
TEST(Dispatch, TheServerAnswersDevices0And253ItselfAndClosesEveryDevice) {
  struct Case {
    uint8_t dc, cc;
    std::vector<uint8_t> data;
    std::string outcome;
    int closeAlls;
    bool endReply;
  };
  const Case cases[] = {
      {0, 17, {}, "silent", 0, true},       // nothing, ended through EndReply
      {0, 255, {9, 9}, "silent", 1, true},  // close-all, no reply
      {253, 0, {}, "status=0 len=0 data=", 1, true},
      {253, 42, {5}, "status=0 len=0 data=", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dc) + "/" + std::to_string(c.cc));
    ServerRig rig;
    ProbeDevice& a = AddProbe(rig, {100});
    // Registered under two codes yet closed once, so a close-all goes by device and not by code.
    ProbeDevice& b = AddProbe(rig, {45, 12});
    rig.sim.Queue(Msg(c.dc, c.cc, 0, 10, c.data));
    EXPECT_EQ(rig.Run(), std::vector<std::string>{c.outcome});
    EXPECT_EQ(a.closeAlls, c.closeAlls);
    EXPECT_EQ(b.closeAlls, c.closeAlls);
    EXPECT_TRUE(a.calls.empty() && b.calls.empty());
    EXPECT_EQ(EndedThroughEndReply(rig), c.endReply);
    EXPECT_EQ(rig.sim.ViolationText(), "");
  }
}

TEST(Dispatch, UnservedDevicesAndDevice12WithoutPr510StaySilent) {
  struct Case {
    uint8_t dc;
    bool pr510;
    bool served;
  };
  const Case cases[] = {
      {99, true, false}, {12, false, false}, {12, true, true}, {230, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dc) + (c.pr510 ? " pr510" : ""));
    ServerRig rig;
    rig.options.pr510 = c.pr510;
    ProbeDevice& printer = AddProbe(rig, {12});
    rig.sim.Queue(Msg(c.dc, 4, 1, 10, {'A', 'B'}));
    // Sent to 12 in every row, so the bus must still work after an unanswered message. With pr510
    // on, the probe gets it in addition to the first message where that was served: two calls for
    // 12, one for 99 or 230.
    rig.sim.Queue(Msg(12, 4, 1, 10, {'C'}));  // the bus works on afterwards
    const auto outcomes = rig.Run();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0], c.served ? "status=0 len=2 data=4241" : "silent");
    EXPECT_EQ(outcomes[1], c.pr510 ? "status=0 len=1 data=43" : "silent");
    EXPECT_EQ(printer.calls.size(), (c.served ? 1u : 0u) + (c.pr510 ? 1u : 0u));
    // The port writes end with the second message, so this depends on pr510 alone and not on the
    // device of the row.
    EXPECT_TRUE(EndedSilently(rig) != c.pr510);
    EXPECT_EQ(rig.sim.ViolationText(), "");
  }
}

TEST(Dispatch, UnsupportedCommandsDropTheDataAndAnswer13) {
  ServerRig rig;
  ProbeDevice& timer = AddProbe(rig, {46});
  // Returns without taking the four data bytes or sending anything. The server has to receive them
  // itself before it can answer 13.
  timer.serve = [](MessageLink&, ProbeDevice&) { return Served::unsupported; };
  rig.sim.Queue(Msg(46, 9, 0, 10, {1, 2, 3, 4}));
  EXPECT_EQ(rig.Run(), std::vector<std::string>{"status=13 len=0 data="});
  EXPECT_EQ(rig.sim.ViolationText(), "");
}

TEST(Dispatch, ASilentHandlerLeavesTheBusWithoutTrafficAfterTheMessage) {
  // The timer's CC 255: nothing is sent and nothing changes.
  ServerRig rig;
  ProbeDevice& timer = AddProbe(rig, {46});
  int changes = 0;
  timer.serve = [&](MessageLink& msg, ProbeDevice&) {
    if (msg.Pab().CC != 255) ++changes;
    return Served::silent;
  };
  rig.sim.Queue(Msg(46, 255));
  EXPECT_EQ(rig.Run(), std::vector<std::string>{"silent"});
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(timer.closeAlls, 0);
  EXPECT_TRUE(EndedSilently(rig));
  EXPECT_EQ(rig.sim.ViolationText(), "");
}

TEST(Dispatch, ASilentEndingMayFollowAReply) {
  // Device 100's CC 255 answers its restore and then ends through the silent path.
  ServerRig rig;
  ProbeDevice& disk = AddProbe(rig, {100});
  // The handler has already answered, and Served::silent then means that nothing more is sent. The
  // outcome keeps status 4 while the port shows the silent ending.
  disk.serve = [](MessageLink& msg, ProbeDevice&) {
    msg.ReplyStatus(4);
    return Served::silent;
  };
  rig.sim.Queue(Msg(100, 255, 3, 10));
  EXPECT_EQ(rig.Run(), std::vector<std::string>{"status=4 len=0 data="});
  EXPECT_TRUE(EndedSilently(rig));
  EXPECT_EQ(rig.sim.ViolationText(), "");
}

// The probe sees device 100 with command 3, whatever command was sent; the buffer length 300 and
// the data byte pass unchanged. The log keeps the 103 and 7 that really came over the bus.
TEST(Dispatch, Device103IsLoggedAsReceivedAndServedAsAReadOfDevice100) {
  TempDir dir;
  ServerRig rig;
  ProbeDevice& disk = AddProbe(rig, {100});
  const std::string log = (dir / "Vexil2.log").string();
  ASSERT_TRUE(rig.host.OpenLog(log));
  rig.sim.Queue(Msg(103, 7, 0, 300, {0x55}));
  EXPECT_EQ(rig.Run(), std::vector<std::string>{"status=0 len=1 data=55"});
  // Closed before it is read, so the text compared is complete.
  rig.host.CloseLog();
  ASSERT_EQ(disk.calls.size(), 1u);
  EXPECT_EQ(disk.calls[0].pab.DC, 100);
  EXPECT_EQ(disk.calls[0].pab.CC, 3);
  EXPECT_EQ(disk.calls[0].pab.BL, 300);
  const std::string text = ReadText(log);
  EXPECT_NE(text.find("Getting Command-Message\r\nR:  103 - 67H - g\r\nR:  007 - 07H - \x07\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Command Message:\r\nDC = 103  CC =   7  LUN =   0"), std::string::npos)
      << text;
  EXPECT_NE(text.find("S:  085 - 55H - U\r\n"), std::string::npos) << text;
  EXPECT_EQ(rig.sim.ViolationText(), "");
}

TEST(DeviceTable, RefusesCodesItAnswersItselfAndDoubleRegistrations) {
  ProgramOptions options;
  DeviceTable table(options);
  table.Add(std::make_unique<ProbeDevice>(), {100, 101});
  EXPECT_THROW(table.Add(std::make_unique<ProbeDevice>(), {101}), Error);
  // The server answers 0 and 253 itself and turns 103 into a read of device 100, so a device
  // registered there would never be reached.
  for (uint8_t dc : {uint8_t{0}, uint8_t{103}, uint8_t{253}})
    EXPECT_THROW(table.Add(std::make_unique<ProbeDevice>(), {dc}), Error);
  // The refused registrations leave the first owner of 101 in place.
  EXPECT_NE(table.Find(101), nullptr);
  EXPECT_EQ(table.Find(45), nullptr);
}

// Codes may come with a title or bare, which gives an empty one. Neither the order of the Add
// calls nor that within a list matters, and the refused second 100 does not change the first
// title.
TEST(DeviceTable, ListsEveryRegisteredCodeLowestFirstWithItsTitle) {
  ProgramOptions options;
  DeviceTable table(options);
  table.Add(std::make_unique<ProbeDevice>(), {{101, "data files"}, {100, "programs"}});
  table.Add(std::make_unique<ProbeDevice>(), {14});
  EXPECT_THROW(table.Add(std::make_unique<ProbeDevice>(), {{100, "again"}}), Error);
  const std::vector<DeviceEntry> expected = {{14, ""}, {100, "programs"}, {101, "data files"}};
  EXPECT_EQ(table.Entries(), expected);
}

TEST(DeviceTable, ThisBuildRegistersEachDeviceUnderATitle) {
  ServerRig rig;
  RegisterDevices(*rig.server);
  std::vector<int> codes;
  for (const DeviceEntry& e : rig.server->Devices().Entries()) {
    codes.push_back(e.code);
    EXPECT_FALSE(e.title.empty()) << int{e.code};
  }
  // The full list in ascending order. A device added to or removed from RegisterDevices has to be
  // changed here too.
  EXPECT_EQ(codes, (std::vector<int>{12, 14, 44, 45, 46, 70, 100, 101, 230}));
  for (const bool on : {true, false}) {
    ProgramOptions o;
    o.pr510 = on;
    EXPECT_EQ(OptionsSilence(device::kPr510, o), !on);
    EXPECT_FALSE(OptionsSilence(device::kPrinter, o));
  }
}

TEST(DeviceTable, CloseAllReachesEveryDeviceEvenWhenOneFails) {
  class Failing final : public Device {
   public:
    Served Serve(MessageLink&) override { return Served::silent; }
    void CloseAll() override { throw Error("Cannot close"); }
  };
  ProgramOptions options;
  DeviceTable table(options);
  // The failing device comes first both by code and by registration, so the probe is reached only
  // if the walk goes on after the exception. The error is still thrown to the caller at the end.
  table.Add(std::make_unique<Failing>(), {14});
  auto probe = std::make_unique<ProbeDevice>();
  // Taken before the move, which leaves the pointer empty.
  ProbeDevice& p = *probe;
  table.Add(std::move(probe), {44});
  EXPECT_THROW(table.CloseAllDevices(), Error);
  EXPECT_EQ(p.closeAlls, 1);
}

}  // namespace
}  // namespace vexil::test
