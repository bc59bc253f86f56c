// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/bus_link.h"

#include "common/vexil/error.h"

namespace vexil {

namespace {
constexpr uint8_t kBav = 0x08;
constexpr uint8_t kHsk = 0x80;
constexpr uint8_t kD4 = 0x10;
constexpr uint8_t kPairSelect = 0x01;
constexpr uint8_t kHskDrive = 0x04;
}  // namespace

BusLink::BusLink(PortIo& port) : port_(port), clock_(port.GetClock()) {}

void BusLink::WriteData(uint8_t v) {
  lastData_ = v;
  port_.Write(data_, v);
}

void BusLink::WriteControl(uint8_t v) {
  lastControl_ = v;
  port_.Write(control_, v);
}

void BusLink::SetBase(uint16_t base) {
  lastData_ = lastControl_ = -1;
  data_ = base;
  status_ = static_cast<uint16_t>(base + 1);
  control_ = static_cast<uint16_t>(base + 2);
}

void BusLink::CalibrateDelay() {
  using std::chrono::milliseconds;
  auto tick = [this] { return std::chrono::duration_cast<milliseconds>(clock_.Now()).count(); };
  // A clock that does not move (a peer that lets no time pass) keeps the factor it has.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  auto stuck = [&] { return std::chrono::steady_clock::now() > until; };
  const auto start = tick();
  while (tick() == start) {
    if (stuck()) return;
  }
  // The clock is read once per 16 passes: reading it costs far more than the old tick counter
  // did, and counting it in would make every fallback delay a fraction of what it asks for.
  constexpr uint64_t kBatch = 16;
  uint64_t count = 0;
  const auto edge = tick();
  while (tick() == edge) {
    clock_.Spin(kBatch);
    count += kBatch;
    if ((count & 0xFFFF) == 0 && stuck()) return;
  }
  delayFactor_ = static_cast<uint32_t>(count / 800 + 1);
}

void BusLink::DelayMicroseconds(uint32_t n) {
  if (timing_.useTimer) {
    if (n > 0) clock_.Sleep(std::chrono::microseconds(n));
    return;
  }
  clock_.Spin(static_cast<uint64_t>(n) * delayFactor_);
}

bool BusLink::BusFree() {
  return (Status() & kBav) == 0;
}

bool BusLink::HskHigh() {
  return (Status() & kHsk) != 0;
}

bool BusLink::WatchBav() {
  if (bavWatch_ && BusFree()) {
    bavWatch_ = false;
    throw Error(kBavLostWait);
  }
  return false;
}

void BusLink::CheckWait() {
  WatchBav();
  if (stop_.stop_requested()) throw LinkStopped();
}

void BusLink::LostData() {
  bavWatch_ = false;
  throw Error(kBavLostData);
}

template <typename Ready>
void BusLink::Await(Ready ready, std::chrono::nanoseconds limit, const char* timeout) {
  // Tested before the first look too: against a quick handheld most waits never loop.
  if (stop_.stop_requested()) throw LinkStopped();
  if (ready()) return;
  // Real time, read only now and then: the port's clock may be virtual or a peer's, and reading
  // it would cost an access.
  const auto until = std::chrono::steady_clock::now() + limit;
  for (unsigned n = 1;; ++n) {
    CheckWait();
    if ((n & 63) == 0 && std::chrono::steady_clock::now() > until) {
      bavWatch_ = false;
      throw Error(timeout);
    }
    if (ready()) return;
  }
}

void BusLink::ReleaseLines() {
  ackPending_ = false;
  WriteData(0);
  Await([this] { return port_.Read(data_) == 0; }, limits_.handshake, kHandshakeTimeout);
  WriteControl(1);
  Await([this] { return (port_.Read(control_) & 0x1F) == 1; }, limits_.handshake,
        kHandshakeTimeout);
}

void BusLink::WaitHskLow() {
  Await([this] { return !HskHigh(); }, limits_.handshake, kHandshakeTimeout);
}

void BusLink::WaitHskHigh() {
  Await([this] { return HskHigh(); }, limits_.handshake, kHandshakeTimeout);
}

void BusLink::AssertHsk() {
  WriteControl(kHskDrive);
  WaitHskLow();
}

void BusLink::ReleaseHsk() {
  WriteControl(0);
  WaitHskHigh();
}

void BusLink::StrobeD4() {
  WriteData(0);
  Await([this] { return (port_.Read(data_) & kD4) == 0; }, limits_.handshake, kHandshakeTimeout);
  WriteData(kD4);
  Await([this] { return (port_.Read(data_) & kD4) != 0; }, limits_.handshake, kHandshakeTimeout);
}

void BusLink::AckNibble() {
  AssertHsk();
  StrobeD4();
  WriteControl(0);
  Await([this] { return (port_.Read(control_) & kHskDrive) == 0; }, limits_.handshake,
        kHandshakeTimeout);
  WaitHskLow();
}

void BusLink::SendNibble(uint8_t v) {
  v &= 0x0F;
  if (BusFree()) LostData();
  WriteData(v);
  // The receiver is ready once HSK is high.
  Await([this, v] { return (port_.Read(data_) & 0x1F) == v && HskHigh(); }, limits_.handshake,
        kHandshakeTimeout);
  AssertHsk();
  DelayMicroseconds(static_cast<uint32_t>(timing_.waitTmt));
  ReleaseHsk();
}

void BusLink::SendByte(uint8_t b) {
  const uint8_t c = static_cast<uint8_t>(~b);
  SendNibble(c & 0x0F);
  SendNibble(static_cast<uint8_t>(c >> 4));
}

void BusLink::SendWord(uint16_t w) {
  SendByte(static_cast<uint8_t>(w & 0xFF));
  SendByte(static_cast<uint8_t>(w >> 8));
}

uint8_t BusLink::ReadPair(int select) {
  if (BusFree()) LostData();
  const uint8_t s = select ? kPairSelect : 0;
  WriteControl(s);
  Await([this, s] { return (port_.Read(control_) & kPairSelect) == s; }, limits_.handshake,
        kHandshakeTimeout);
  return Status() & 0x30;
}

uint8_t BusLink::ReceiveByte() {
  if (ackPending_) {
    AckNibble();
  } else {
    ackPending_ = true;
    WaitHskLow();
  }
  DelayMicroseconds(static_cast<uint32_t>(timing_.waitRcv));
  unsigned value = ReadPair(0) >> 4;
  value += ReadPair(1) >> 2;
  AckNibble();
  DelayMicroseconds(static_cast<uint32_t>(timing_.waitRcv));
  value += ReadPair(0);
  value += static_cast<unsigned>(ReadPair(1)) << 2;
  return static_cast<uint8_t>(~value);
}

void BusLink::EndReply() {
  ReleaseLines();
  WaitHskHigh();
  WriteData(kD4);
  Await([this] { return (port_.Read(data_) & kD4) != 0; }, limits_.handshake, kHandshakeTimeout);
  Await([this] { return BusFree(); }, limits_.handshake, kBavHeld);
}

void BusLink::AwaitRelease() {
  Await(
      [this] {
        if (BusFree()) return true;
        clock_.Idle(std::chrono::milliseconds(1));
        return false;
      },
      limits_.release, kBavHeld);
}

void BusLink::EndSilent() {
  ReleaseLines();
  AwaitRelease();
  StrobeD4();
}

void BusLink::ResetSlotbus() {
  // With the PC's own lines at rest there is nothing to free unless HSK is latched low on an idle
  // bus: a handheld that holds BAV is starting an exchange (and would take changing lines for a
  // PC still busy) or is stuck, and the loop's next pass serves or waits for it either way.
  if (lastData_ == kD4 && lastControl_ == 1 && (!BusFree() || HskHigh())) return;
  ReleaseLines();
  WaitHskHigh();
  AwaitRelease();
  StrobeD4();
}

}  // namespace vexil
