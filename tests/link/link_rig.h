// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A simulated Slotbus with the desktop byte layer on it, a record of what the PC wrote, and a
// minimal serving of one exchange as the service loop does it.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/bus_link.h"
#include "link/sim_bus.h"

namespace vexil::test {

// Passes every access on to the simulator and keeps the PC's writes.
class RecordingPort final : public ForwardingPortIo {
 public:
  using ForwardingPortIo::ForwardingPortIo;
  struct Access {
    bool write;
    uint16_t port;
    uint8_t value;
  };
  std::vector<Access> accesses;
  bool recording = true;

  std::vector<uint8_t> WritesTo(uint16_t port) const {
    std::vector<uint8_t> out;
    for (const Access& a : accesses)
      if (a.write && a.port == port) out.push_back(a.value);
    return out;
  }

  void AddNewLpt(uint16_t base) override {
    added.push_back(base);
    inner_.AddNewLpt(base);
  }
  uint8_t Read(uint16_t port) override {
    uint8_t v = inner_.Read(port);
    if (recording) accesses.push_back({false, port, v});
    return v;
  }
  void Write(uint16_t port, uint8_t value) override {
    if (recording) accesses.push_back({true, port, value});
    inner_.Write(port, value);
  }

  std::vector<uint16_t> added;
};

inline SimConfig TestConfig() {
  SimConfig c;
  c.throwWhenFinished = true;  // a test that would wait forever ends instead
  return c;
}

inline SimExchange Message(uint8_t dc, uint8_t cc, uint8_t lun = 0, uint16_t rn = 0,
                           uint16_t bl = 0, std::vector<uint8_t> data = {}) {
  SimExchange e;
  e.dc = dc;
  e.cc = cc;
  e.lun = lun;
  e.rn = rn;
  e.bl = bl;
  e.data = std::move(data);
  return e;
}

struct Rig {
  explicit Rig(SimConfig config = TestConfig()) : sim(config), rec(sim), link(rec) {
    link.SetBase(0x378);
  }

  // The service loop's start: idle lines.
  void Start() {
    link.ReleaseLines();
    link.StrobeD4();
  }
  void WaitForBav() {
    while (link.BusFree())
      link.GetClock().Sleep(std::chrono::milliseconds(2));
  }
  // Receives the command message and its data; the bytes as received.
  std::vector<uint8_t> Receive(size_t count) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i)
      bytes.push_back(link.ReceiveByte());
    return bytes;
  }
  // One exchange served the desktop way: the reply built by answer (nothing sent: silent).
  std::vector<uint8_t> Serve(
      const std::function<bool(BusLink&, const std::vector<uint8_t>&)>& answer) {
    WaitForBav();
    link.SetBavWatch(true);
    std::vector<uint8_t> pab = Receive(9);
    const size_t dl = pab[7] | (pab[8] << 8);
    std::vector<uint8_t> all = pab;
    for (size_t i = 0; i < dl; ++i)
      all.push_back(link.ReceiveByte());
    const bool answered = answer(link, all);
    link.SetBavWatch(false);
    if (answered) {
      link.EndReply();
    } else {
      link.EndSilent();
    }
    return all;
  }
  // Plays the rest of the script with the PC idle, so the last outcomes are recorded.
  void RunOut() {
    try {
      for (int i = 0; i < 100000 && !sim.PeerFinished(); ++i)
        link.GetClock().Sleep(std::chrono::milliseconds(2));
    } catch (const PortGone&) {
    }
  }

  SimBus sim;
  RecordingPort rec;
  BusLink link;
};

inline bool Reply(BusLink& link, const std::vector<uint8_t>& data, uint8_t status) {
  link.SendWord(static_cast<uint16_t>(data.size()));
  for (uint8_t b : data)
    link.SendByte(b);
  link.SendByte(status);
  return true;
}

#define EXPECT_NO_VIOLATION(sim) EXPECT_EQ((sim).ViolationText(), "")

}  // namespace vexil::test
