// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated Slotbus: a PortIo backend that models the Linkbox and a handheld at register
// level, in virtual time, and watches the PC's side of the protocol.
//
// Time: every port access advances the virtual clock by a fixed cost, and the link's waits advance
// it through GetClock(). The handheld's actions run inside those accesses and waits (there is no
// thread), so a run depends only on the script and on what the PC does: the same script gives the
// same line history on any machine. The simulator is safe to use from several threads (one lock),
// but one thread drives the bus at a time, as on the real link.
//
// Lines: BAV (handheld), HSK (low while any party pulls it: the PC's control bit, the handheld,
// the Linkbox latch) and four data lines (driven when the PC's data bit or the handheld drives
// them; the status register shows the driven lines as 1). The Linkbox latches HSK low on a falling
// edge while data bit 4 (D4) is 1 and lets go while D4 is 0. That one rule makes the desktop
// server's sequences (control 0/1/4, D4 low while driving) and the text-mode server's (control
// 8/9/12, D4 high while driving, D4 pulses as acknowledge) work, on the standard register map
// (data B, status B+1, control B+2) and on the maker's-PC map (status 1, data 2, control 3).
//
// The handheld is the bus master. It plays a queue of exchanges: it waits for the PC's idle lines,
// asserts BAV, sends the PAB and its data nibble by nibble (drive, pull HSK, hold, release, wait
// until HSK is high again: the nibble was taken), then receives the answer (length, data, status)
// while it fits its buffer length, and releases BAV. It gives up when the PC keeps it waiting
// longer than its patience, and drops BAV where a fault is injected. An RZ-20 answers the model
// probe by holding HSK low for a while after someone else pulled it while the bus was idle.
//
// The monitor reports what a correct PC never does: changing the data lines while a nibble it sent
// is held, driving the data lines while the handheld sends, writing a register value the protocol
// never writes, taking a nibble twice (or one never presented), answering beyond the buffer
// length, and leaving the lines other than idle after an exchange.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/vexil/options.h"
#include "link/port_io.h"
#include "link/sim_script.h"

namespace vexil {

using SimTime = std::chrono::nanoseconds;

struct SimTiming {
  SimTime access{1000};        // one register access
  SimTime now{50};             // one reading of the clock
  SimTime spinPass{5};         // one pass of a counted busy loop
  SimTime reaction{1000};      // the handheld notices a change of HSK
  SimTime setup{1000};         // data lines settle before the handheld pulls HSK
  SimTime sendHold{2000};      // the handheld holds HSK low for a nibble it sends
  SimTime receiveHold{2000};   // the handheld holds HSK low while it samples a nibble
  SimTime firstNibble{10000};  // from BAV asserted to the first nibble
  SimTime release{5000};       // from the status byte to BAV released
  SimTime gap{std::chrono::milliseconds(5)};         // between two exchanges
  SimTime settle{std::chrono::milliseconds(1)};      // idle lines seen this long before a start
  SimTime patience{std::chrono::seconds(1)};         // longest wait for the PC inside an exchange
  SimTime readyPatience{std::chrono::seconds(10)};   // longest wait for idle lines before a start
  SimTime grace{std::chrono::milliseconds(20)};      // after the script, before the run ends
  SimTime rzEcho{std::chrono::milliseconds(50)};     // RZ-20: HSK held after an outside pull
  SimTime pauseCheck{std::chrono::milliseconds(1)};  // a pausing handheld reads the real clock
};

enum class SimRegisterMap { standard, maker };

// Which register values the monitor accepts.
enum class SimConvention {
  any,      // both servers' values
  desktop,  // control 0, 1, 4; data 0..15 and 0x10
  dos,      // control 8, 9, 12; data 0..0x1F and 0xFF (the hold tool)
};

struct SimConfig {
  std::vector<uint16_t> listedPorts{0x378};  // parallel ports the system lists, in its order
  std::vector<uint16_t> otherPorts;          // ports that exist but are not listed
  // Where the Linkbox sits on the standard map (empty: on no port); ignored on the maker's map.
  std::optional<uint16_t> linkbox = 0x378;
  SimRegisterMap map = SimRegisterMap::standard;
  SimConvention convention = SimConvention::any;
  bool handheld = true;  // a handheld is on the Linkbox
  Model model = Model::QX60;
  SimTime busyUntil{0};  // BAV asserted from power-on until then (a busy bus)
  // After this many port accesses every further one fails with PortFailed, as when an adapter
  // is pulled out; 0: never.
  uint64_t failAfter = 0;
  // When the script has been played (and the grace time has passed), PeerFinished() turns
  // true; with this set, the next access or sleep also throws PortGone (once per grace time).
  bool throwWhenFinished = false;
  bool recordHistory = true;
  SimTiming timing;
};

struct SimLineEvent {
  SimTime time{0};
  char cause = ' ';  // 'P' the PC wrote a register, 'H' the handheld, 'L' the Linkbox latch
  uint8_t data = 0, control = 0;
  bool bav = false, hskLow = false, latch = false;
  uint8_t lines = 0;  // driven data lines, bit k = line k
};

struct SimViolation {
  SimTime time{0};
  std::string text;
};

class SimBus final : public PortIo {
 public:
  explicit SimBus(SimConfig config = {});
  ~SimBus() override;

  void Queue(SimExchange exchange);
  void QueueWait(SimTime t);
  // The handheld idles for this long of real time; the PC's sleeps meanwhile take real time.
  void QueuePause(std::chrono::nanoseconds realTime);
  void Load(const SimScript& script);

  // One outcome per exchange played, in order.
  std::vector<SimOutcome> Outcomes() const;
  std::vector<SimViolation> Violations() const;
  std::string ViolationText() const;  // one line each: "t=...us: text"; empty when none
  std::vector<SimLineEvent> History() const;
  std::string HistoryText() const;
  SimTime Time() const;
  uint64_t Accesses() const;

  // The Linkbox's lines right now.
  struct Lines {
    bool bav, hskLow, latch;
    uint8_t data, control, lines;
  };
  Lines LinesNow() const;

  // PortIo
  bool Open() override;
  bool IsOpen() const override;
  void Close() override;
  uint16_t NumPorts() override;
  void SelectPort(uint16_t n) override;
  uint16_t SelectedBase() override;
  void AddNewLpt(uint16_t base) override;
  uint8_t Read(uint16_t port) override;
  void Write(uint16_t port, uint8_t value) override;
  std::string Name() const override { return "sim"; }
  std::string Reason() const override { return {}; }
  Clock& GetClock() override { return clock_; }
  bool PeerFinished() override;

 private:
  class SimClock final : public Clock {
   public:
    explicit SimClock(SimBus& bus) : bus_(bus) {}
    std::chrono::nanoseconds Now() override;
    void Sleep(std::chrono::nanoseconds d) override;
    void Spin(uint64_t n) override;

   private:
    SimBus& bus_;
  };

  // Taken on every register access and hardly ever contended: a flag costs far less than a mutex.
  class Lock {
   public:
    void lock() {
      while (taken_.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    }
    void unlock() { taken_.store(false, std::memory_order_release); }

   private:
    std::atomic<bool> taken_{false};
  };

  enum class Hh {
    start,          // waiting for the time of the next step
    pausing,        // waiting for a moment of real time
    waitReady,      // waiting for idle lines before an exchange
    settleReady,    // idle lines seen; starting when they are still idle after the settle time
    firstNibble,    // BAV asserted; the first nibble comes
    sendSetup,      // data driven; HSK is pulled next
    sendHold,       // HSK pulled
    sendWaitTaken,  // HSK released; waiting for it to be high
    recvWaitLow,    // waiting for the PC to pull HSK for the next nibble
    recvHold,       // sampled; holding HSK
    recvWaitHigh,   // released; waiting for the PC to release HSK
    releasing,      // answer complete; BAV is released next
    done,
  };

  // Which register a port address is, for the Linkbox.
  enum class Reg { none, data, status, control };
  Reg LinkboxRegister(uint16_t port) const;
  bool PortExists(uint16_t port) const;

  void Advance(SimTime to);  // runs the handheld up to `to`
  SimTime Later(SimTime d) const;
  void CheckFinished();
  void CheckFailed(const char* access);
  void HandheldStep();
  bool Waiting() const;
  void Update(char cause);  // recomputes the lines after a change at now_
  void Violation(std::string text);
  bool PcPull() const;
  bool D4() const { return (data_ & 0x10) != 0; }
  bool RawLow() const { return PcPull() || hhPull_ || echoPull_; }
  uint8_t DrivenLines() const { return static_cast<uint8_t>((data_ & 0x0F) | hhDrive_); }
  uint8_t Status() const;
  bool LinesIdle() const;
  void CheckWrite(Reg reg, uint8_t value);
  void QueueStep(SimStep step);
  void StartStep();
  void StartExchange();
  void PresentNibble();
  bool DropDue() const;
  void Abort(SimOutcome::Kind kind);
  void Finish(SimOutcome outcome);
  void WaitFor(Hh state, SimTime deadline);
  void At(Hh state, SimTime t);

  SimConfig config_;
  SimClock clock_;
  mutable Lock mutex_;
  bool open_ = false;
  uint16_t selected_ = 0;
  std::map<uint16_t, uint8_t> plainRegisters_;  // ports without the Linkbox

  SimTime now_{0};
  uint64_t accesses_ = 0;

  // The PC's registers at the Linkbox and the Linkbox's latch.
  uint8_t data_ = 0, control_ = 0;
  bool latch_ = false;
  bool hskLow_ = false;
  bool pcHold_ = false;  // the PC's side (its pull or the latch) holds HSK
  bool pcPull_ = false;  // the PC pulled HSK at the last update

  // The handheld.
  std::vector<SimStep> steps_;
  size_t next_ = 0;  // next step to play
  Hh state_ = Hh::start;
  SimTime wake_{0};
  SimTime deadline_{SimTime::max()};
  std::chrono::steady_clock::time_point pauseUntil_{};
  SimTime readySince_{0};
  bool firstExchange_ = true;
  bool checkIdle_ = false;
  bool everReady_ = false;  // the PC has set idle lines once
  bool endWait_ = false;    // waiting for idle lines only to end an empty script  // the next start
                            // checks that the PC left idle lines
  bool hhBav_ = false, hhPull_ = false;
  uint8_t hhDrive_ = 0;
  bool echoPull_ = false;
  SimTime echoAt_{SimTime::max()};  // the echo starts (not pulling) or ends (pulling) then
  SimExchange current_;
  std::vector<uint8_t> nibbles_;  // what the handheld sends, complemented, low nibble first
  size_t sent_ = 0;               // nibbles the handheld has presented
  uint32_t crossed_ = 0;          // nibbles that crossed the bus in either direction
  std::vector<uint8_t> received_;
  uint8_t sample_ = 0;
  bool haveLowNibble_ = false;
  uint8_t lowNibble_ = 0;
  std::vector<SimOutcome> outcomes_;
  SimTime finishedAt_{SimTime::max()};
  SimTime throwAt_{SimTime::max()};

  // The monitor.
  bool exchangeOpen_ = false;     // BAV asserted by the script's handheld
  bool handheldSending_ = false;  // its last nibble not yet taken
  long presented_ = -1;           // index of the nibble the handheld presents
  bool presentedTaken_ = false;
  size_t presentations_ = 0;   // nibbles presented in this exchange
  size_t holdSince_ = 0;       // presentations when the PC's side began to hold HSK
  bool pcNibbleHeld_ = false;  // a nibble the PC sends is held (HSK low)
  std::vector<SimViolation> violations_;
  std::vector<SimLineEvent> history_;
};

}  // namespace vexil
