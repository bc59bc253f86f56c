// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The byte layer of the Slotbus link: single nibbles, bytes and words moved through the Linkbox's
// three registers on the BAV/HSK handshake, with the desktop server's register values (control
// 0/1/4, D4 low while the PC drives a nibble). One object per link; the service thread uses it
// alone once it runs.
//
// Every wait is a tight polling loop on the port. While the BAV watch is set (the service loop
// sets it while it serves a message) each of them ends with "BAV lost! (Wait)" as soon as the
// handheld releases BAV, so a handheld that goes away never blocks the link. Every wait also ends
// when the stop token is set (LinkStopped) and once its time limit has passed in real time (an
// Error), so neither a stuck handheld nor a dead port keeps the service thread.

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <stop_token>

#include "link/port_io.h"

namespace vexil {

inline constexpr const char* kBavLostData = "BAV lost! (Data)";
inline constexpr const char* kBavLostWait = "BAV lost! (Wait)";
inline constexpr const char* kHandshakeTimeout = "Slotbus timeout (Wait)";
inline constexpr const char* kBavHeld = "BAV held! (Wait)";

// A wait of the link gave up because its stop token was set. Not a vexil::Error: the service
// loop's recovery must not swallow it.
class LinkStopped : public std::runtime_error {
 public:
  LinkStopped() : std::runtime_error("service stopped") {}
};

// How long the waits may take, in real time, whatever the port's clock does.
struct WaitLimits {
  // Each handshake step: the handheld answers these within microseconds when it is there.
  std::chrono::nanoseconds handshake = std::chrono::seconds(5);
  // The handheld releasing BAV after an exchange the PC did not answer (its own time-out).
  std::chrono::nanoseconds release = std::chrono::seconds(15);
};

struct LinkTiming {
  int waitRcv = 15;      // µs between seeing HSK low and sampling a received nibble (WaitRcv)
  int waitTmt = 8;       // µs the PC holds HSK low for each nibble it sends (WaitTmt)
  bool useTimer = true;  // time the waits with the clock, else with the calibrated busy loop
};

class BusLink {
 public:
  explicit BusLink(PortIo& port);

  PortIo& Port() { return port_; }
  Clock& GetClock() { return clock_; }

  // The registers of base B: data B, status B+1, control B+2.
  void SetBase(uint16_t base);
  uint16_t DataPort() const { return data_; }
  uint16_t StatusPort() const { return status_; }
  uint16_t ControlPort() const { return control_; }

  void SetTiming(const LinkTiming& timing) { timing_ = timing; }
  const LinkTiming& Timing() const { return timing_; }
  void SetWaitLimits(const WaitLimits& limits) { limits_ = limits; }
  const WaitLimits& Limits() const { return limits_; }
  // Every wait from now on ends with LinkStopped once stop is requested; a default token (no
  // stop state) makes them wait for their limits only.
  void SetStopToken(std::stop_token stop) { stop_ = std::move(stop); }
  void SetBavWatch(bool on) { bavWatch_ = on; }
  bool BavWatch() const { return bavWatch_; }
  bool AckPending() const { return ackPending_; }

  // Busy-loop passes per microsecond, measured on the clock's millisecond tick.
  void CalibrateDelay();
  uint32_t DelayFactor() const { return delayFactor_; }
  void DelayMicroseconds(uint32_t n);

  bool BusFree();
  bool HskHigh();
  bool WatchBav();  // throws "BAV lost! (Wait)" when watching and BAV is released
  // What each pass of every wait checks: the BAV watch, then the stop request (LinkStopped). For
  // a handler's own wait that only the handheld (or a stop) may end.
  void CheckWait();
  void ReleaseLines();
  void AssertHsk();
  void ReleaseHsk();
  void WaitHskLow();
  void WaitHskHigh();
  void StrobeD4();
  void AckNibble();
  void SendNibble(uint8_t v);  // v already complemented, 0..15
  void SendByte(uint8_t b);
  void SendWord(uint16_t w);
  uint8_t ReadPair(int select);  // status & 0x30 with pair select 0 or 1
  uint8_t ReceiveByte();
  // Ends an exchange the PC answered; returns once the handheld has released BAV.
  void EndReply();
  // Ends an exchange the PC did not answer, or one that failed: release the lines, wait (sleeping
  // a millisecond at a time) until the handheld releases BAV, strobe D4. The lines are idle after.
  void EndSilent();
  // "Reset Slotbus": release the lines, wait for HSK high and for BAV released, strobe D4. With
  // the PC's own lines at rest already (D4 set, control 1) nothing changes, unless HSK is latched
  // low on an idle bus.
  void ResetSlotbus();

 private:
  // Polls until ready() holds: the BAV watch, the stop token and the limit end it early.
  template <typename Ready>
  void Await(Ready ready, std::chrono::nanoseconds limit, const char* timeout);
  void AwaitRelease();  // BAV released, sleeping a millisecond at a time
  void WriteData(uint8_t v);
  void WriteControl(uint8_t v);
  uint8_t Status() { return port_.Read(status_); }
  [[noreturn]] void LostData();

  PortIo& port_;
  Clock& clock_;
  uint16_t data_ = 0x378, status_ = 0x379, control_ = 0x37A;
  bool ackPending_ = false;
  bool bavWatch_ = false;
  uint32_t delayFactor_ = 1;
  int lastData_ = -1, lastControl_ = -1;  // what the PC last wrote; -1: nothing yet
  LinkTiming timing_;
  WaitLimits limits_;
  std::stop_token stop_;
};

}  // namespace vexil
