#pragma once
// The byte layer of the Slotbus link: single nibbles, bytes and words moved through the Linkbox's
// three registers on the BAV/HSK handshake, with the desktop server's register values (control
// 0/1/4, D4 low while the PC drives a nibble). One object per link; the service thread uses it
// alone once it runs.
//
// Every wait is a tight polling loop on the port. While the BAV watch is set (the service loop
// sets it while it serves a message) each of them ends with "BAV lost! (Wait)" as soon as the
// handheld releases BAV, so a handheld that goes away never blocks the link.

#include <chrono>
#include <cstdint>

#include "link/port_io.h"

namespace vexil {

inline constexpr const char* kBavLostData = "BAV lost! (Data)";
inline constexpr const char* kBavLostWait = "BAV lost! (Wait)";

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
  // "Reset Slotbus": release the lines, wait for HSK high and for BAV released, strobe D4.
  void ResetSlotbus();

 private:
  uint8_t Status() { return port_.Read(status_); }
  [[noreturn]] void LostData();

  PortIo& port_;
  Clock& clock_;
  uint16_t data_ = 0x378, status_ = 0x379, control_ = 0x37A;
  bool ackPending_ = false;
  bool bavWatch_ = false;
  uint32_t delayFactor_ = 1;
  LinkTiming timing_;
};

}  // namespace vexil
