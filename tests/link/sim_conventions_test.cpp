// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated Linkbox serves the text-mode servers' register sequences too: control 8/9/12,
// D4 high while the PC drives a nibble, D4 pulses as acknowledge, on the standard and on the
// maker's-PC register map. The steps below follow that server's link module.

#include <gtest/gtest.h>

#include "link/protocol.h"
#include "tests/link/link_rig.h"

namespace vexil::test {
namespace {

// Plays a text-mode server against the simulated bus, to show that its register sequences work on
// both register maps. DosMap holds the addresses, masks and control values that differ between the
// maps, and DosLink builds the byte transfer on them, one nibble at a time. The test's loop waits
// for a message, serves or ignores it by its device code, and runs until the simulator throws
// PortGone.
struct DosMap {
  uint16_t data, status, control;
  uint8_t bav, hsk;
  bool hskLowWhenSet;
  uint8_t pairHigh, pairLow, idle, pair0, pull;
};

constexpr DosMap kStandard{0x378, 0x379, 0x37A, 0x08, 0x80, false, 0x20, 0x10, 9, 8, 12};
constexpr DosMap kMaker{2, 1, 3, 0x80, 0x10, true, 0x20, 0x40, 0x00, 0x20, 0x60};

class DosLink {
 public:
  DosLink(PortIo& port, DosMap map) : port_(port), m_(map) {}

  // The two maps read the line with opposite sense: on the standard map low shows as a clear 0x80,
  // on the maker's as a set 0x10.
  bool HskLow() { return ((port_.Read(m_.status) & m_.hsk) != 0) == m_.hskLowWhenSet; }
  bool Bav() { return (port_.Read(m_.status) & m_.bav) != 0; }
  // One step is 250 ns on the port's own clock, so Loop(30) waits 7.5 microseconds.
  void Loop(int n) { port_.GetClock().Sleep(std::chrono::nanoseconds(250 * n)); }
  void WaitHskHigh() {
    while (HskLow()) {
    }
  }
  // Acknowledges a pending handshake: D4 goes low for 5.5 microseconds and high again, while the
  // low four data bits keep the nibble in tmp_. Returns at once if HSK is not low.
  void HskRel() {
    if (!HskLow()) return;
    port_.Write(m_.control, m_.pull);
    port_.Write(m_.data, static_cast<uint8_t>(tmp_ & 0x0F));
    Loop(22);
    port_.Write(m_.data, static_cast<uint8_t>((tmp_ & 0x0F) | 0x10));
    port_.Write(m_.control, m_.idle);
    WaitHskHigh();
  }
  // Unlike HskRel it leaves D4 low; InitBus or MonBav raises it again.
  void HskIrel() {
    if (HskLow()) port_.Write(m_.control, m_.pull);
    port_.Write(m_.data, static_cast<uint8_t>(tmp_ & 0x0F));
    Loop(8);
    port_.Write(m_.control, m_.idle);
    WaitHskHigh();
  }
  void InitBus() {
    tmp_ = 0;
    port_.Write(m_.data, 0x10);
    port_.Write(m_.control, m_.idle);
    HskRel();
  }
  void MonBav() {
    while (Bav()) {
    }
    port_.Write(m_.data, 0x10);
    HskRel();
  }
  void WaitMsg() {
    port_.Write(m_.control, m_.idle);
    while (!Bav()) {
    }
    while (!HskLow()) {
    }
  }
  uint8_t Pair() {
    uint8_t s = port_.Read(m_.status);
    return static_cast<uint8_t>(((s & m_.pairHigh) ? 2 : 0) | ((s & m_.pairLow) ? 1 : 0));
  }
  // Returns the byte, or -1 if BAV drops while a nibble is awaited. The second nibble is left
  // unacknowledged, so the caller can look at the byte first; the next Rcv, Xmit or HskIrel
  // releases it.
  int RcvDev() {
    while (!HskLow())
      if (!Bav()) return -1;
    Loop(30);
    uint8_t s1 = Pair();
    port_.Write(m_.control, m_.pair0);
    Loop(30);
    uint8_t s2 = Pair();
    HskRel();
    while (!HskLow())
      if (!Bav()) return -1;
    Loop(30);
    uint8_t s3 = Pair();
    port_.Write(m_.control, m_.pair0);
    Loop(30);
    uint8_t s4 = Pair();
    port_.Write(m_.control, m_.idle);
    // The low nibble comes first and the bits arrive inverted. For 'X', 0x58, the pairs are 1, 3,
    // 2, 2, which join to 0xA7 and invert to 0x58.
    return ~((s3 << 2 | s4) << 4 | (s1 << 2 | s2)) & 0xFF;
  }
  int Rcv() {
    tmp_ = 0;
    HskRel();
    return RcvDev();
  }
  void XmitHsk() {
    if (HskLow()) return;
    port_.Write(m_.control, m_.pull);
    while (!HskLow()) {
    }
    Loop(14);
    port_.Write(m_.control, m_.pair0);
  }
  // Sends the inverted byte low nibble first with D4 high: 0xAB inverts to 0x54, so 0x14 and then
  // 0x15 are written.
  void Xmit(uint8_t b) {
    const uint8_t n = static_cast<uint8_t>(~b);
    HskRel();
    tmp_ = static_cast<uint8_t>((n & 0x0F) + 0x10);
    port_.Write(m_.data, tmp_);
    XmitHsk();
    Loop(22);
    HskRel();
    tmp_ = static_cast<uint8_t>((n >> 4) + 0x10);
    port_.Write(m_.data, tmp_);
    XmitHsk();
    Loop(22);
    port_.Write(m_.control, m_.idle);
  }
  void InhibitHsk() {
    tmp_ = 0;
    HskIrel();
  }

 private:
  PortIo& port_;
  DosMap m_;
  // The nibble last put on the data lines, which the release pulses repeat; zero while receiving.
  uint8_t tmp_ = 0;
};

class DosConvention : public ::testing::TestWithParam<bool> {};

TEST_P(DosConvention, ServesAndKeepsOut) {
  const bool maker = GetParam();
  SimConfig config = TestConfig();
  config.convention = SimConvention::dos;
  if (maker) config.map = SimRegisterMap::maker;
  SimBus sim(config);
  sim.Queue(Message(100, 3, 2, 0, 16, {'X', 'Y'}));
  sim.Queue(Message(70, 0, 1, 0, 16, {1, 2, 3}));  // a device this server keeps out of
  sim.Queue(Message(45, 4, 1, 0, 0));
  DosLink dos(sim, maker ? kMaker : kStandard);
  dos.InitBus();
  std::vector<std::vector<uint8_t>> received;
  try {
    for (;;) {
      // Also releases the nibble left pending by a message this server keeps out of.
      dos.InhibitHsk();
      dos.MonBav();
      dos.WaitMsg();
      int dc = dos.RcvDev();
      if (dc != 100 && dc != 45) continue;  // keeps out: the next pass waits for BAV released
      std::vector<uint8_t> msg{static_cast<uint8_t>(dc)};
      for (int i = 0; i < 8; ++i)
        msg.push_back(static_cast<uint8_t>(dos.Rcv()));
      // DL sits in the last two of the nine bytes, so the data can be read only after all of them
      // have arrived.
      const int dl = ReadPab(std::span<const uint8_t, kPabSize>(msg.data(), kPabSize)).DL;
      for (int i = 0; i < dl; ++i)
        msg.push_back(static_cast<uint8_t>(dos.Rcv()));
      received.push_back(msg);
      // Length low byte, length high byte, data, status: device 100 gets two bytes and status 0,
      // device 45 no data and status 13.
      const std::vector<uint8_t> reply =
          dc == 100 ? std::vector<uint8_t>{2, 0, 0xAB, 0x00, 0} : std::vector<uint8_t>{0, 0, 13};
      for (uint8_t b : reply)
        dos.Xmit(b);
      dos.HskIrel();
    }
  } catch (const PortGone&) {
  }
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], (std::vector<uint8_t>{100, 3, 2, 0, 0, 16, 0, 2, 0, 'X', 'Y'}));
  auto outcomes = sim.Outcomes();
  // The ignored message still leaves an outcome, silent, between the two that were answered.
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(FormatOutcome(outcomes[0]), "status=0 len=2 data=AB00");
  EXPECT_EQ(FormatOutcome(outcomes[1]), "silent");
  EXPECT_EQ(FormatOutcome(outcomes[2]), "status=13 len=0 data=");
  EXPECT_NO_VIOLATION(sim);
}

INSTANTIATE_TEST_SUITE_P(Maps, DosConvention, ::testing::Values(false, true),
                         [](const auto& p) { return std::string(p.param ? "Maker" : "Standard"); });

}  // namespace
}  // namespace vexil::test
