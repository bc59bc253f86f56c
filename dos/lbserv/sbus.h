// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text-mode servers' own drive of the Linkbox. It keeps the register values and the step
// order of the real-mode link (control 8/9/12, D4 high while a nibble is driven, an acknowledge
// pulse on D4) and paces with counted loops turned into timed waits. Disabling interrupts has no
// counterpart here and is left out at the call sites.

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "link/port_io.h"

namespace vexil::lbserv {

// Loop passes of each pacing step of one build.
struct Pacing {
  int settle = 30;  // before each sample in a receive
  int ack = 22;     // in the acknowledge and after each sent nibble
  int hold = 14;    // HSK held low by the PC for a sent nibble
  int keepOut = 8;  // keep-out step
};

inline constexpr Pacing kLbservPacing{30, 22, 14, 8};
inline constexpr Pacing kLbservFastPacing{15, 11, 7, 4};
inline constexpr Pacing kLbservQxPacing{15, 11, 7, 4};
inline constexpr Pacing kLbminiPacing{225, 165, 150, 100};

// Which register layout the Linkbox sits on.
enum class LinkKind {
  standard,  // data B, status B+1, control B+2
  maker,     // the maker's own PC: status 1, data 2, control 3, other bit positions
};

inline constexpr uint16_t kMakerStatusPort = 1;
inline constexpr uint16_t kMakerDataPort = 2;
inline constexpr uint16_t kMakerControlPort = 3;

// The port addresses and line bits of one layout.
struct RegisterMap {
  uint16_t data, status, control;
  uint8_t bavBit;      // status bit set while BAV is asserted
  uint8_t hskBit;      // status bit that shows HSK
  bool hskLowWhenSet;  // HSK is low when hskBit is 1 (maker's) or 0 (standard)
  uint8_t pairHigh;    // status bit giving the higher bit of a pair
  uint8_t pairLow;     // status bit giving the lower bit of a pair
  uint8_t idle;        // pair giving nibble bits 2-3, HSK released
  uint8_t pair0;       // pair giving nibble bits 0-1, HSK released
  uint8_t pull;        // the PC pulls HSK low

  static RegisterMap For(LinkKind kind, uint16_t base);
};

// Thrown out of a wait when the stop check says the program has to end (the simulated handheld
// has played its script, or the user interrupted the program).
class LinkStopped : public std::runtime_error {
 public:
  LinkStopped() : std::runtime_error("link stopped") {}
};

class Sbus {
 public:
  static constexpr int kBavLost = 0xFF00;   // Rcv result when BAV went away
  static constexpr int kXmitLost = 0xFFFF;  // Xmit result when BAV went away

  Sbus(PortIo& port, LinkKind kind, uint16_t base, Pacing pacing,
       std::chrono::nanoseconds passTime);

  // Polled on every pass of every wait; returning true ends the wait with LinkStopped.
  void SetStopCheck(std::function<bool()> check) { stopCheck_ = std::move(check); }
  // Called on every pass of the wait for BAV in WaitMsg with the number of reads so far.
  void SetIdleHook(std::function<void(uint64_t)> hook) { idleHook_ = std::move(hook); }

  void HskRel();
  void HskIrel();
  void InhibitHsk();
  void InitBus();
  void MonBav();
  void WaitMsg();
  int Rcv();
  int RcvDev();
  int Xmit(uint8_t byte);
  void XmitHsk();

 private:
  uint8_t Status();
  bool BavAsserted(uint8_t status) const { return (status & map_.bavBit) != 0; }
  bool HskLow(uint8_t status) const { return ((status & map_.hskBit) != 0) == map_.hskLowWhenSet; }
  void Loop(int passes);
  void CheckStop();
  void WaitHskHigh();
  // Waits for HSK low; false when BAV went away first.
  bool WaitHskLowWatched();
  uint8_t PairBits(uint8_t status) const;

  PortIo& port_;
  RegisterMap map_;
  Pacing pacing_;
  std::chrono::nanoseconds passTime_;
  uint16_t tmpXmit_ = 0;
  std::function<bool()> stopCheck_;
  std::function<void(uint64_t)> idleHook_;
};

// Nanoseconds one pass of a counted pacing loop stands for: VEXIL_LOOP_NS, else 500, which makes
// lbserv's 30-pass settle before a sample the desktop server's default 15 µs.
std::chrono::nanoseconds LoopPassTime();

}  // namespace vexil::lbserv
