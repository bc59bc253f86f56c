// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/lbserv/sbus.h"

#include <cstdlib>
#include <string>

namespace vexil::lbserv {

namespace {
constexpr std::chrono::milliseconds kIdlePoll{2};
}  // namespace

// The maker's link has fixed ports and ignores base. Otherwise the three registers follow each
// other: base 0x378 gives status 0x379 and control 0x37A.
RegisterMap RegisterMap::For(LinkKind kind, uint16_t base) {
  if (kind == LinkKind::maker) {
    return {.data = kMakerDataPort,
            .status = kMakerStatusPort,
            .control = kMakerControlPort,
            .bavBit = 0x80,
            .hskBit = 0x10,
            .hskLowWhenSet = true,
            .pairHigh = 0x20,
            .pairLow = 0x40,
            .idle = 0x00,
            .pair0 = 0x20,
            .pull = 0x60};
  }
  return {.data = base,
          .status = static_cast<uint16_t>(base + 1),
          .control = static_cast<uint16_t>(base + 2),
          .bavBit = 0x08,
          .hskBit = 0x80,
          .hskLowWhenSet = false,
          .pairHigh = 0x20,
          .pairLow = 0x10,
          .idle = 9,
          .pair0 = 8,
          .pull = 12};
}

// The whole text has to be a decimal number of at least 0: "500x" and "-1" both fall back to 500
// ns. With 0, Loop does not sleep at all.
std::chrono::nanoseconds LoopPassTime() {
  if (const char* env = std::getenv("VEXIL_LOOP_NS"); env && *env) {
    char* end = nullptr;
    long long ns = std::strtoll(env, &end, 10);
    if (end && *end == '\0' && ns >= 0) return std::chrono::nanoseconds(ns);
  }
  return std::chrono::nanoseconds(500);
}

Sbus::Sbus(PortIo& port, LinkKind kind, uint16_t base, Pacing pacing,
           std::chrono::nanoseconds passTime)
    : port_(port), map_(RegisterMap::For(kind, base)), pacing_(pacing), passTime_(passTime) {}

uint8_t Sbus::Status() {
  return port_.Read(map_.status);
}

// Turns a count of loop passes into time: 4 passes of 500 ns sleep for 2 microseconds.
void Sbus::Loop(int passes) {
  if (passes > 0 && passTime_.count() > 0) port_.GetClock().Sleep(passes * passTime_);
}

// Throwing leaves a wait at whatever depth it runs; without this call a handheld that fell silent
// would hold the server in it forever.
void Sbus::CheckStop() {
  if (stopCheck_ && stopCheck_()) throw LinkStopped();
}

void Sbus::WaitHskHigh() {
  while (HskLow(Status()))
    CheckStop();
}

// HSK is looked at before BAV in the same status byte, so a handshake still counts when BAV has
// gone by then.
bool Sbus::WaitHskLowWatched() {
  for (;;) {
    uint8_t s = Status();
    if (HskLow(s)) return true;
    if (!BavAsserted(s)) return false;
    CheckStop();
  }
}

uint8_t Sbus::PairBits(uint8_t status) const {
  return static_cast<uint8_t>(((status & map_.pairHigh) ? 2 : 0) |
                              ((status & map_.pairLow) ? 1 : 0));
}

// Does nothing when HSK is already high. Otherwise the low four bits of tmpXmit_ stay on the data
// lines throughout, while bit 0x10 goes off and on again: 0x1A is written as 0x0A, then 0x1A.
// Returns only once HSK is seen high.
void Sbus::HskRel() {
  if (!HskLow(Status())) return;
  port_.Write(map_.control, map_.pull);
  port_.Write(map_.data, static_cast<uint8_t>(tmpXmit_ & 0x0F));
  Loop(pacing_.ack);
  port_.Write(map_.data, static_cast<uint8_t>((tmpXmit_ & 0x0F) | 0x10));
  // Interrupts stay off from here to the next settling delay on the real-mode build.
  port_.Write(map_.control, map_.idle);
  WaitHskHigh();
}

// Differs from HskRel in that it runs its writes even when HSK is high, and leaves bit 0x10 off at
// the end.
void Sbus::HskIrel() {
  if (HskLow(Status())) port_.Write(map_.control, map_.pull);
  port_.Write(map_.data, static_cast<uint8_t>(tmpXmit_ & 0x0F));
  Loop(pacing_.keepOut);
  port_.Write(map_.control, map_.idle);
  WaitHskHigh();
}

void Sbus::InhibitHsk() {
  tmpXmit_ = 0;
  HskIrel();
}

void Sbus::InitBus() {
  tmpXmit_ = 0;
  port_.Write(map_.data, 0x10);
  port_.Write(map_.control, map_.idle);
  HskRel();
}

void Sbus::MonBav() {
  while (BavAsserted(Status()))
    CheckStop();
  port_.Write(map_.data, 0x10);
  HskRel();
}

void Sbus::WaitMsg() {
  port_.Write(map_.control, map_.idle);
  // The real-mode program spun here for as long as the handheld kept quiet. A shared machine gets
  // its processor back: between two looks at BAV the wait rests as the desktop server's idle
  // poll does, which the handhelds allow for; once BAV is asserted the handshake is followed
  // without rests.
  Clock& clock = port_.GetClock();
  uint64_t reads = 0;
  for (;;) {
    if (BavAsserted(Status())) break;
    ++reads;
    if (idleHook_) idleHook_(reads);
    CheckStop();
    clock.Idle(kIdlePoll);
  }
  // Returns with HSK seen low, so a RcvDev called next need not wait for its first half byte.
  while (!HskLow(Status()))
    CheckStop();
}

// Lets go of the handshake still pending before it waits for the next one; RcvDev alone takes up
// one that is already there.
int Sbus::Rcv() {
  tmpXmit_ = 0;
  HskRel();
  return RcvDev();
}

// A byte arrives as two halves, the low one first, each with its own handshake and read as two
// pairs of bits. Writing pair0 to the control register brings up the second pair, and the settle
// delays let the lines change before they are read.
int Sbus::RcvDev() {
  auto fail = [this] {
    tmpXmit_ = 0;
    HskIrel();
    port_.Write(map_.control, map_.idle);
    return kBavLost;
  };
  if (!WaitHskLowWatched()) return fail();
  Loop(pacing_.settle);
  uint8_t s1 = Status();
  port_.Write(map_.control, map_.pair0);
  Loop(pacing_.settle);
  uint8_t s2 = Status();
  HskRel();
  if (!WaitHskLowWatched()) return fail();
  Loop(pacing_.settle);
  uint8_t s3 = Status();
  port_.Write(map_.control, map_.pair0);
  Loop(pacing_.settle);
  uint8_t s4 = Status();
  // The lines carry the byte inverted. For 0xA5 they carry 0x5A: s1 and s2 both give 2, so low is
  // 10, s3 and s4 both give 1, so high is 5, and inverting 0x5A gives 0xA5.
  int low = PairBits(s1) << 2 | PairBits(s2);
  int high = PairBits(s3) << 2 | PairBits(s4);
  port_.Write(map_.control, map_.idle);
  return ~(high << 4 | low) & 0xFF;
}

int Sbus::Xmit(uint8_t byte) {
  auto fail = [this] {
    tmpXmit_ = 0;
    HskIrel();
    port_.Write(map_.control, map_.idle);
    return kXmitLost;
  };
  uint8_t n = static_cast<uint8_t>(~byte);
  HskRel();
  if (!BavAsserted(Status())) return fail();
  // Byte 0xA5 is inverted to 0x5A, so 0x1A goes out first and 0x15 second. Keeping the value in
  // tmpXmit_ lets the next HskRel hold the same half byte on the lines until HSK is high.
  tmpXmit_ = static_cast<uint16_t>((n & 0x0F) + 0x10);
  port_.Write(map_.data, static_cast<uint8_t>(tmpXmit_));
  XmitHsk();
  Loop(pacing_.ack);
  HskRel();
  // BAV is checked again because the handheld may have given up between the halves; the byte then
  // counts as lost although half of it went out.
  if (!BavAsserted(Status())) return fail();
  tmpXmit_ = static_cast<uint16_t>(((n >> 4) & 0x0F) + 0x10);
  port_.Write(map_.data, static_cast<uint8_t>(tmpXmit_));
  XmitHsk();
  Loop(pacing_.ack);
  port_.Write(map_.control, map_.idle);
  return 0;
}

void Sbus::XmitHsk() {
  if (HskLow(Status())) return;
  port_.Write(map_.control, map_.pull);
  // Waits until the status really shows HSK low, so that the hold time counts from then and not
  // from the write.
  while (!HskLow(Status()))
    CheckStop();
  Loop(pacing_.hold);
  port_.Write(map_.control, map_.pair0);
}

}  // namespace vexil::lbserv
