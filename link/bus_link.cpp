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

void BusLink::SetBase(uint16_t base) {
  data_ = base;
  status_ = static_cast<uint16_t>(base + 1);
  control_ = static_cast<uint16_t>(base + 2);
}

void BusLink::CalibrateDelay() {
  using std::chrono::milliseconds;
  auto tick = [this] { return std::chrono::duration_cast<milliseconds>(clock_.Now()).count(); };
  const auto start = tick();
  while (tick() == start) {
  }
  // The clock is read once per 16 passes: reading it costs far more than the old tick counter
  // did, and counting it in would make every fallback delay a fraction of what it asks for.
  constexpr uint64_t kBatch = 16;
  uint64_t count = 0;
  const auto edge = tick();
  while (tick() == edge) {
    clock_.Spin(kBatch);
    count += kBatch;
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

void BusLink::LostData() {
  bavWatch_ = false;
  throw Error(kBavLostData);
}

void BusLink::ReleaseLines() {
  ackPending_ = false;
  port_.Write(data_, 0);
  while (port_.Read(data_) != 0)
    WatchBav();
  port_.Write(control_, 1);
  while ((port_.Read(control_) & 0x1F) != 1)
    WatchBav();
}

void BusLink::WaitHskLow() {
  while (HskHigh())
    WatchBav();
}

void BusLink::WaitHskHigh() {
  while (!HskHigh())
    WatchBav();
}

void BusLink::AssertHsk() {
  port_.Write(control_, kHskDrive);
  WaitHskLow();
}

void BusLink::ReleaseHsk() {
  port_.Write(control_, 0);
  WaitHskHigh();
}

void BusLink::StrobeD4() {
  port_.Write(data_, 0);
  while (port_.Read(data_) & kD4)
    WatchBav();
  port_.Write(data_, kD4);
  while (!(port_.Read(data_) & kD4))
    WatchBav();
}

void BusLink::AckNibble() {
  AssertHsk();
  StrobeD4();
  port_.Write(control_, 0);
  while (port_.Read(control_) & kHskDrive)
    WatchBav();
  WaitHskLow();
}

void BusLink::SendNibble(uint8_t v) {
  v &= 0x0F;
  if (BusFree()) LostData();
  port_.Write(data_, v);
  // The receiver is ready once HSK is high.
  while ((port_.Read(data_) & 0x1F) != v || !HskHigh())
    WatchBav();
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
  port_.Write(control_, s);
  while ((port_.Read(control_) & kPairSelect) != s)
    WatchBav();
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
  port_.Write(data_, kD4);
  while (!(port_.Read(data_) & kD4))
    WatchBav();
  while (!BusFree()) {
  }
}

void BusLink::EndSilent() {
  ReleaseLines();
  while (!BusFree())
    clock_.Idle(std::chrono::milliseconds(1));
  StrobeD4();
}

void BusLink::ResetSlotbus() {
  ReleaseLines();
  WaitHskHigh();
  while (!BusFree())
    clock_.Idle(std::chrono::milliseconds(1));
  StrobeD4();
}

}  // namespace vexil
