// SPDX-License-Identifier: GPL-3.0-or-later
// Whatever a handheld sends — a PAB whose DL lies, data cut short, BAV dropped anywhere — the
// framing ends every exchange: with a reply, or with the link's failure, never a hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/vexil/error.h"
#include "link/framing.h"
#include "link/protocol.h"
#include "link/sim_bus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  vexil::SimConfig config;
  config.throwWhenFinished = true;
  config.recordHistory = false;
  config.timing.patience = std::chrono::milliseconds(2);
  vexil::SimBus sim(config);
  const vexil::PAB pab =
      vexil::ReadPab(std::span<const uint8_t, vexil::kPabSize>(data, vexil::kPabSize));
  vexil::SimExchange e;
  e.dc = pab.DC;
  e.cc = pab.CC;
  e.lun = pab.LUN;
  e.rn = pab.RN;
  e.bl = pab.BL;
  // DL as the message claims it, but at most 256 more bytes than are really sent.
  e.data.assign(data + 10, data + std::min<size_t>(size, 10 + 200));
  e.dl = static_cast<uint16_t>(std::min<unsigned>(pab.DL, e.data.size() + 256));
  if (data[9] & 0x80) e.dropAfterNibbles = data[9] & 0x7F;
  e.dropWhileHolding = data[9] & 0x40;
  sim.Queue(e);
  vexil::BusLink link(sim);
  link.SetBase(0x378);
  vexil::MessageLink msg(link);
  try {
    link.ReleaseLines();
    link.StrobeD4();
    for (int i = 0; i < 100000 && link.BusFree(); ++i)
      link.GetClock().Sleep(std::chrono::milliseconds(2));
    if (!link.BusFree()) {
      link.SetBavWatch(true);
      try {
        msg.GetCommandMessage();
        if (msg.Pab().CC == 0) {
          msg.GetOpenInfo();
        } else {
          msg.SkipData();
        }
        msg.SendWordTraced(static_cast<uint16_t>(std::min<unsigned>(msg.Pab().BL, 3)));
        for (unsigned i = 0; i < std::min<unsigned>(msg.Pab().BL, 3); ++i)
          msg.SendTraced(static_cast<uint8_t>(i));
        msg.SendTraced(0);
        link.SetBavWatch(false);
        link.EndReply();
      } catch (const vexil::Error&) {
        link.EndSilent();
      }
    }
    for (int i = 0; i < 100000; ++i)
      link.GetClock().Sleep(std::chrono::milliseconds(2));
  } catch (const vexil::PortGone&) {
  }
  if (sim.Outcomes().size() != 1) __builtin_trap();
  return 0;
}
