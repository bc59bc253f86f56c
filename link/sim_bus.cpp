// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/sim_bus.h"

#include <algorithm>
#include <cstdio>

namespace vexil {

namespace {

// Plays a handheld on a simulated bus in virtual time. Register accesses and clock calls move now_
// through Advance, which runs the handheld's due steps in order of time before the access sees or
// changes the lines. Update must follow a change of either side's lines: it works out HSK and its
// latch, notes breaches of the handshake and wakes a waiting handheld. HandheldStep plays the
// queued steps, sending a message nibble by nibble and then taking the answer. Accesses, clock
// calls and queueing take mutex_, and the stepping code relies on it being held.
constexpr SimTime kNever = SimTime::max();
constexpr size_t kHistoryCap = 4'000'000;

std::string Hex2(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
  return buf;
}

std::string Micros(SimTime t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3fus", static_cast<double>(t.count()) / 1000.0);
  return buf;
}

}  // namespace

// --- clock -------------------------------------------------------------------------------------

std::chrono::nanoseconds SimBus::SimClock::Now() {
  std::lock_guard lock(bus_.mutex_);
  // Asking for the time costs virtual time too, so with a positive timing.now a loop that polls
  // the clock still lets the handheld move.
  bus_.Advance(bus_.now_ + bus_.config_.timing.now);
  return bus_.now_;
}

void SimBus::SimClock::Sleep(std::chrono::nanoseconds d) {
  std::chrono::nanoseconds real{0};
  {
    std::lock_guard lock(bus_.mutex_);
    bus_.CheckFinished();
    if (d.count() > 0) bus_.Advance(bus_.Later(d));
    // While the handheld pauses, the PC's sleeps are real, so that its idle loop does not spin.
    if (bus_.state_ == Hh::pausing)
      real = std::min<std::chrono::nanoseconds>(
          d, bus_.pauseUntil_ - std::chrono::steady_clock::now());
  }
  if (real.count() > 0) std::this_thread::sleep_for(real);
}

void SimBus::SimClock::Spin(uint64_t n) {
  std::lock_guard lock(bus_.mutex_);
  if (n == 0) return;
  // At least 1 ns, so the division below cannot be by zero; limiting n then keeps the product
  // within range. With 5 ns a pass, 1000 passes advance 5000 ns.
  const int64_t pass = std::max<int64_t>(bus_.config_.timing.spinPass.count(), 1);
  const uint64_t limit = static_cast<uint64_t>(SimTime::max().count() / pass);
  bus_.Advance(bus_.Later(SimTime(static_cast<int64_t>(std::min(n, limit)) * pass)));
}

SimTime SimBus::Later(SimTime d) const {
  // Virtual time saturates far beyond any run instead of overflowing on an absurd wait.
  constexpr SimTime kEnd = SimTime::max() / 2;
  return d >= kEnd - now_ ? kEnd : now_ + d;
}

// --- set-up and queries ------------------------------------------------------------------------

SimBus::SimBus(SimConfig config) : config_(std::move(config)), clock_(*this) {
  // The run begins on a busy bus: BAV is up without an exchange, and the first StartStep lowers
  // it.
  if (config_.busyUntil.count() > 0) {
    hhBav_ = true;
    wake_ = config_.busyUntil;
  }
  Update(' ');
}

SimBus::~SimBus() = default;

void SimBus::Queue(SimExchange exchange) {
  std::lock_guard lock(mutex_);
  SimStep step;
  step.exchange = std::move(exchange);
  steps_.push_back(std::move(step));
  // A handheld that had finished its script comes back to life at the present moment, and the end
  // of the run is called off until the new steps are played.
  if (state_ == Hh::done) {
    state_ = Hh::start;
    wake_ = now_;
    finishedAt_ = throwAt_ = kNever;
  }
}

void SimBus::QueueWait(SimTime t) {
  SimStep step;
  step.kind = SimStep::Kind::wait;
  step.wait = t;
  QueueStep(std::move(step));
}

void SimBus::QueuePause(std::chrono::nanoseconds realTime) {
  SimStep step;
  step.kind = SimStep::Kind::pause;
  step.wait = realTime;
  QueueStep(std::move(step));
}

void SimBus::QueueStep(SimStep step) {
  std::lock_guard lock(mutex_);
  steps_.push_back(std::move(step));
  if (state_ == Hh::done) {
    state_ = Hh::start;
    wake_ = now_;
    finishedAt_ = throwAt_ = kNever;
  }
}

void SimBus::Load(const SimScript& script) {
  for (const SimStep& step : script.steps) {
    if (step.kind == SimStep::Kind::exchange) {
      Queue(step.exchange);
    } else {
      QueueStep(step);
    }
  }
}

std::vector<SimOutcome> SimBus::Outcomes() const {
  std::lock_guard lock(mutex_);
  return outcomes_;
}

std::vector<SimViolation> SimBus::Violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}

std::string SimBus::ViolationText() const {
  std::lock_guard lock(mutex_);
  std::string s;
  for (const SimViolation& v : violations_)
    s += "t=" + Micros(v.time) + ": " + v.text + "\n";
  return s;
}

std::vector<SimLineEvent> SimBus::History() const {
  std::lock_guard lock(mutex_);
  return history_;
}

std::string SimBus::HistoryText() const {
  std::lock_guard lock(mutex_);
  std::string s;
  for (const SimLineEvent& e : history_) {
    s += Micros(e.time) + " " + e.cause + " data=" + Hex2(e.data) + " ctl=" + Hex2(e.control) +
         " bav=" + (e.bav ? "1" : "0") + " hsk=" + (e.hskLow ? "L" : "H") +
         " latch=" + (e.latch ? "1" : "0") + " lines=" + Hex2(e.lines) + "\n";
  }
  return s;
}

SimTime SimBus::Time() const {
  std::lock_guard lock(mutex_);
  return now_;
}

uint64_t SimBus::Accesses() const {
  std::lock_guard lock(mutex_);
  return accesses_;
}

SimBus::Lines SimBus::LinesNow() const {
  std::lock_guard lock(mutex_);
  return {hhBav_, hskLow_, latch_, data_, control_, DrivenLines()};
}

bool SimBus::PeerFinished() {
  std::lock_guard lock(mutex_);
  // Virtual time moves with accesses and clock calls, so this turns true after the PC has used up
  // the grace time that follows the last step.
  return now_ >= finishedAt_;
}

// --- PortIo ------------------------------------------------------------------------------------

bool SimBus::Open() {
  std::lock_guard lock(mutex_);
  open_ = true;
  return true;
}

bool SimBus::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void SimBus::Close() {
  std::lock_guard lock(mutex_);
  open_ = false;
}

uint16_t SimBus::NumPorts() {
  return static_cast<uint16_t>(config_.listedPorts.size());
}

void SimBus::SelectPort(uint16_t n) {
  selected_ = n;
}

uint16_t SimBus::SelectedBase() {
  if (selected_ < 1 || selected_ > config_.listedPorts.size()) return 0;
  return config_.listedPorts[selected_ - 1u];
}

void SimBus::AddNewLpt(uint16_t) {}

SimBus::Reg SimBus::LinkboxRegister(uint16_t port) const {
  if (config_.map == SimRegisterMap::maker) {
    switch (port) {
      case 1:
        return Reg::status;
      case 2:
        return Reg::data;
      case 3:
        return Reg::control;
      default:
        return Reg::none;
    }
  }
  // With the Linkbox at 0x378, data is 0x378, status 0x379 and control 0x37A; without one, no port
  // leads to it.
  if (!config_.linkbox) return Reg::none;
  const uint16_t base = *config_.linkbox;
  if (port == base) return Reg::data;
  if (port == base + 1) return Reg::status;
  if (port == base + 2) return Reg::control;
  return Reg::none;
}

bool SimBus::PortExists(uint16_t port) const {
  auto in = [port](const std::vector<uint16_t>& bases) {
    return std::any_of(bases.begin(), bases.end(),
                       [port](uint16_t b) { return port >= b && port < b + 3; });
  };
  return in(config_.listedPorts) || in(config_.otherPorts);
}

uint8_t SimBus::Read(uint16_t port) {
  std::lock_guard lock(mutex_);
  CheckFinished();
  CheckFailed("read");
  ++accesses_;
  // Time moves before the register is sampled, so the PC sees what the handheld has done by the
  // end of this access.
  Advance(now_ + config_.timing.access);
  switch (LinkboxRegister(port)) {
    case Reg::data:
      return data_;
    case Reg::status:
      return Status();
    case Reg::control:
      return config_.map == SimRegisterMap::maker ? control_
                                                  : static_cast<uint8_t>(control_ | 0xE0);
    case Reg::none:
      break;
  }
  if (!PortExists(port)) return 0xFF;
  auto it = plainRegisters_.find(port);
  uint8_t value = it == plainRegisters_.end() ? 0 : it->second;
  // A port with nothing attached: the status inputs float high, BUSY (inverted) reads 0.
  for (uint16_t b : config_.listedPorts)
    if (port == b + 1) return 0x7F;
  for (uint16_t b : config_.otherPorts)
    if (port == b + 1) return 0x7F;
  return value;
}

void SimBus::Write(uint16_t port, uint8_t value) {
  std::lock_guard lock(mutex_);
  CheckFinished();
  CheckFailed("write");
  ++accesses_;
  Advance(now_ + config_.timing.access);
  const Reg reg = LinkboxRegister(port);
  if (reg == Reg::none || reg == Reg::status) {
    if (reg == Reg::none && PortExists(port)) plainRegisters_[port] = value;
    return;
  }
  // A bad value is noted and still takes effect, so the run goes on.
  CheckWrite(reg, value);
  if (reg == Reg::data) {
    if (pcNibbleHeld_ && ((value ^ data_) & 0x0F))
      Violation("the PC changed the data lines from " + Hex2(data_ & 0x0F) + " to " +
                Hex2(value & 0x0F) + " while its nibble was held");
    data_ = value;
  } else {
    control_ = value;
  }
  Update('P');
  // Checked after Update, since this write may itself acknowledge the last nibble and so end the
  // sending.
  if (reg == Reg::data && handheldSending_ && (data_ & 0x0F))
    Violation("the PC drove the data lines (" + Hex2(data_ & 0x0F) +
              ") while the handheld was sending");
}

// `any` accepts what either convention writes. The dos control values are the desktop ones with
// bit 3 added (0, 1, 4 become 8, 9, 12), and 0x18 as data passes for dos but not for desktop.
void SimBus::CheckWrite(Reg reg, uint8_t value) {
  bool ok = false;
  if (reg == Reg::data) {
    const bool desktop = value <= 0x10;
    const bool dos = value <= 0x1F || value == 0xFF;
    if (config_.map == SimRegisterMap::maker) {
      ok = dos;
    } else {
      switch (config_.convention) {
        case SimConvention::any:
          ok = desktop || dos;
          break;
        case SimConvention::desktop:
          ok = desktop;
          break;
        case SimConvention::dos:
          ok = dos;
          break;
      }
    }
  } else {
    const bool desktop = value == 0 || value == 1 || value == 4;
    const bool dos = value == 8 || value == 9 || value == 12;
    if (config_.map == SimRegisterMap::maker) {
      ok = value == 0 || value == 0x20 || value == 0x60 || value == 0x40;
    } else {
      switch (config_.convention) {
        case SimConvention::any:
          ok = desktop || dos;
          break;
        case SimConvention::desktop:
          ok = desktop;
          break;
        case SimConvention::dos:
          ok = dos;
          break;
      }
    }
  }
  if (!ok)
    Violation("the PC wrote " + Hex2(value) + " to the " + (reg == Reg::data ? "data" : "control") +
              " register, a value the link never writes");
}

// --- lines -------------------------------------------------------------------------------------

bool SimBus::PcPull() const {
  return config_.map == SimRegisterMap::maker ? (control_ & 0x40) != 0 : (control_ & 0x04) != 0;
}

uint8_t SimBus::Status() const {
  const uint8_t lines = DrivenLines();
  if (config_.map == SimRegisterMap::maker) {
    uint8_t s = 0x0F;
    if (hhBav_) s |= 0x80;
    if (hskLow_) s |= 0x10;
    // Bit 5 carries the odd line of the pair, bit 6 the even one.
    const int shift = (control_ & 0x20) ? 0 : 2;
    if (lines & (2 << shift)) s |= 0x20;
    if (lines & (1 << shift)) s |= 0x40;
    return s;
  }
  uint8_t s = 0x47;  // unused inputs float high
  if (hhBav_) s |= 0x08;
  if (!hskLow_) s |= 0x80;
  const uint8_t pair = (control_ & 1) ? (lines >> 2) & 3 : lines & 3;
  s |= static_cast<uint8_t>(pair << 4);
  return s;
}

bool SimBus::LinesIdle() const {
  return D4() && (data_ & 0x0F) == 0 && !PcPull() && !latch_;
}

void SimBus::Update(char cause) {
  const bool prevLow = hskLow_;
  const bool prevLatch = latch_;
  if (!D4()) latch_ = false;
  bool low = RawLow() || latch_;
  // With D4 on, the fall of HSK sets the latch, and HSK then stays low after the puller lets go
  // until D4 goes off. Clearing comes first above, so a write that drops D4 can free HSK in this
  // same call.
  if (low && !prevLow && D4()) latch_ = true;
  hskLow_ = low;

  const bool hold = PcPull() || latch_;
  if (pcHold_ && !hold && handheldSending_) {
    // The PC's side let HSK go: it has taken the nibble the handheld presents.
    if (presented_ < 0) {
      Violation("the PC acknowledged a nibble before the handheld presented one");
    } else if (presentedTaken_ || holdSince_ != presentations_) {
      // Taken again, or acknowledged with HSK held since before the nibble was presented.
      Violation("the PC took nibble " + std::to_string(presented_) +
                " of the message without waiting for it (a nibble taken twice)");
      presentedTaken_ = true;
    } else {
      presentedTaken_ = true;
      // The PC may drive the lines as soon as it has taken the last nibble, so sending ends here
      // and not when the handheld notices.
      if (static_cast<size_t>(presented_) + 1 == nibbles_.size()) handheldSending_ = false;
    }
  }
  // Remembers which presentation this hold began with. A hold begun at count 3 and released at
  // count 4 did not wait for the fourth nibble, and the test above reports it.
  if (hold && !pcHold_) holdSince_ = presentations_;
  pcHold_ = hold;

  // When the handheld is not sending, a fall of HSK offers the PC's nibble, and Write reports
  // changes to it until HSK rises.
  if (exchangeOpen_ && !handheldSending_ && hskLow_ && !prevLow) pcNibbleHeld_ = true;
  if (!hskLow_) pcNibbleHeld_ = false;

  // The handheld looks again when HSK changes; before an exchange also when the PC's lines do.
  const bool readyWait = state_ == Hh::waitReady || state_ == Hh::settleReady;
  // min can bring the wake forward but not put it off, so an earlier deadline stands.
  if ((hskLow_ != prevLow || (readyWait && cause == 'P')) && Waiting())
    wake_ = std::min(wake_, now_ + config_.timing.reaction);

  // RZ-20: an outside pull of HSK on the idle bus is answered by holding HSK a while; a new
  // pull by the PC starts that while again.
  const bool pull = PcPull();
  if (config_.handheld && config_.model == Model::RZ20 && !hhBav_) {
    // echoAt_ is when the echo next starts or ends: a new pull by the PC during it postpones its
    // end, and a first fall of HSK sets its start.
    if (echoPull_ && pull && !pcPull_) {
      echoAt_ = now_ + config_.timing.rzEcho;
    } else if (hskLow_ && !prevLow && !echoPull_ && echoAt_ == kNever) {
      echoAt_ = now_ + config_.timing.reaction;
    }
  }
  pcPull_ = pull;

  if (config_.recordHistory && history_.size() < kHistoryCap) {
    const bool changed = history_.empty() || cause == 'P' || hskLow_ != prevLow ||
                         latch_ != prevLatch || history_.back().bav != hhBav_ ||
                         history_.back().lines != DrivenLines();
    if (changed)
      history_.push_back({now_, latch_ != prevLatch && cause != 'P' ? 'L' : cause, data_, control_,
                          hhBav_, hskLow_, latch_, DrivenLines()});
  }
}

void SimBus::Violation(std::string text) {
  violations_.push_back({now_, std::move(text)});
}

// --- the handheld --------------------------------------------------------------------------------

bool SimBus::Waiting() const {
  // In these states a line change can wake the handheld early; the others run on their own timing
  // and look at the lines when that is over.
  switch (state_) {
    case Hh::waitReady:
    case Hh::settleReady:
    case Hh::sendWaitTaken:
    case Hh::recvWaitLow:
    case Hh::recvWaitHigh:
      return true;
    default:
      return false;
  }
}

void SimBus::CheckFinished() {
  if (config_.throwWhenFinished && now_ >= throwAt_) {
    // The next throw is put off by the grace time, so that accesses made while the PC cleans up
    // get through; finishedAt_ stays, and PeerFinished with it.
    throwAt_ = now_ + config_.timing.grace;
    throw PortGone("the simulated handheld has played its script");
  }
}

void SimBus::CheckFailed(const char* access) {
  // With failAfter 3, three accesses succeed and the fourth throws; refused ones are not counted,
  // so later ones go on failing. 0 turns this off.
  if (config_.failAfter != 0 && accesses_ >= config_.failAfter)
    throw PortFailed(std::string("sim: ") + access + ": No such device");
}

void SimBus::Advance(SimTime to) {
  for (;;) {
    const SimTime t = std::min(wake_, echoAt_);
    if (t > to) break;
    // An event is played at its own time, not at the end of the access, and an overdue one does
    // not turn time back. A state must move wake_ or change, or this loop would not end.
    if (t > now_) now_ = t;
    // At a tie the echo goes first. A due echo starts if HSK is still low, runs for rzEcho and
    // ends at its next turn.
    if (echoAt_ <= wake_) {
      if (!echoPull_ && hskLow_) {
        echoPull_ = true;
        echoAt_ = now_ + config_.timing.rzEcho;
      } else {
        echoPull_ = false;
        echoAt_ = kNever;
      }
      Update('H');
    } else {
      HandheldStep();
    }
  }
  if (to > now_) now_ = to;
}

void SimBus::At(Hh state, SimTime t) {
  state_ = state;
  wake_ = t;
}

void SimBus::WaitFor(Hh state, SimTime deadline) {
  state_ = state;
  deadline_ = deadline;
  // The first look comes after the reaction time even without a change of HSK, because the awaited
  // level may be there already; if it is not, the state sleeps until Update or the deadline wakes
  // it.
  wake_ = std::min(deadline, now_ + config_.timing.reaction);
}

bool SimBus::DropDue() const {
  // crossed_ counts nibbles of both directions. This covers a drop between nibbles; one in the
  // middle of a hold is tested in sendHold and recvHold.
  return current_.dropAfterNibbles && !current_.dropWhileHolding &&
         crossed_ >= *current_.dropAfterNibbles;
}

void SimBus::StartStep() {
  if (hhBav_ && !exchangeOpen_) {  // the end of a busy bus
    hhBav_ = false;
    Update('H');
  }
  if (!config_.handheld || next_ >= steps_.size()) {
    if (!everReady_) {
      // Nothing to play: the run still lasts until the PC has set up its lines, so that a
      // program's start (detection, probes) is not cut short.
      endWait_ = true;
      WaitFor(Hh::waitReady, now_ + config_.timing.readyPatience);
      wake_ = now_;
      return;
    }
    state_ = Hh::done;
    wake_ = kNever;
    finishedAt_ = throwAt_ = now_ + config_.timing.grace;
    return;
  }
  const SimStep& step = steps_[next_++];
  if (step.kind == SimStep::Kind::wait) {
    At(Hh::start, now_ + step.wait);
    return;
  }
  if (step.kind == SimStep::Kind::pause) {
    pauseUntil_ = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(step.wait);
    At(Hh::pausing, now_ + config_.timing.pauseCheck);
    return;
  }
  current_ = step.exchange;
  WaitFor(Hh::waitReady, now_ + config_.timing.readyPatience);
  wake_ = now_;
}

void SimBus::StartExchange() {
  const std::vector<uint8_t> bytes = current_.Bytes();
  nibbles_.clear();
  for (uint8_t b : bytes) {
    // Bytes travel inverted, low nibble first: 0x2D becomes 0xD2 and is sent as 2, then D.
    const uint8_t c = static_cast<uint8_t>(~b);
    nibbles_.push_back(c & 0x0F);
    nibbles_.push_back(static_cast<uint8_t>(c >> 4));
  }
  sent_ = 0;
  crossed_ = 0;
  received_.clear();
  haveLowNibble_ = false;
  presented_ = -1;
  presentedTaken_ = false;
  presentations_ = 0;
  hhBav_ = true;
  exchangeOpen_ = true;
  handheldSending_ = true;
  firstExchange_ = false;
  everReady_ = true;
  Update('H');
  At(Hh::firstNibble, now_ + config_.timing.firstNibble);
}

void SimBus::PresentNibble() {
  // After the last nibble the lines are released and the roles change: the handheld waits for the
  // PC's first pull of HSK.
  if (sent_ == nibbles_.size()) {
    hhDrive_ = 0;
    handheldSending_ = false;
    Update('H');
    WaitFor(Hh::recvWaitLow, now_ + config_.timing.patience);
    return;
  }
  // The lines settle for the setup time before sendSetup pulls HSK, which tells the PC that they
  // are valid.
  hhDrive_ = nibbles_[sent_];
  Update('H');
  At(Hh::sendSetup, now_ + config_.timing.setup);
}

void SimBus::Abort(SimOutcome::Kind kind) {
  SimOutcome outcome;
  outcome.kind = kind;
  Finish(std::move(outcome));
}

void SimBus::Finish(SimOutcome outcome) {
  outcome.line = current_.line;
  outcomes_.push_back(std::move(outcome));
  hhBav_ = false;
  hhPull_ = false;
  hhDrive_ = 0;
  exchangeOpen_ = false;
  handheldSending_ = false;
  pcNibbleHeld_ = false;
  Update('H');
  // The gap gives the PC time to restore the idle lines; the check runs when start wakes.
  At(Hh::start, now_ + config_.timing.gap);
  checkIdle_ = true;
}

void SimBus::HandheldStep() {
  const SimTiming& tm = config_.timing;
  switch (state_) {
    case Hh::start:
      if (checkIdle_) {
        checkIdle_ = false;
        if (!LinesIdle())
          Violation("the lines were not idle after the exchange (data " + Hex2(data_) +
                    ", control " + Hex2(control_) + (latch_ ? ", HSK latched" : "") + ")");
      }
      StartStep();
      return;
    case Hh::pausing:
      if (std::chrono::steady_clock::now() >= pauseUntil_)
        StartStep();
      else
        wake_ = now_ + tm.pauseCheck;
      return;
    case Hh::waitReady:
    case Hh::settleReady: {
      const bool ready = LinesIdle() && !hskLow_;
      // The idle lines must hold for the whole settle time; a disturbance seen on the way goes
      // back to waitReady and the time starts again.
      if (ready && state_ == Hh::waitReady) {
        state_ = Hh::settleReady;
        readySince_ = now_;
        wake_ = now_ + tm.settle;
      } else if (ready && now_ >= readySince_ + tm.settle) {
        everReady_ = true;
        // No exchange was pending: StartStep now finds everReady_ set and takes a newly queued
        // step or ends the run.
        if (endWait_) {
          endWait_ = false;
          StartStep();
          return;
        }
        StartExchange();
      } else if (ready) {
        wake_ = readySince_ + tm.settle;
      } else if (now_ >= deadline_ && endWait_) {
        endWait_ = false;
        everReady_ = true;
        StartStep();
      } else if (now_ >= deadline_) {
        Violation("the PC did not set the idle lines (data " + Hex2(data_) + ", control " +
                  Hex2(control_) + ") before the exchange of line " +
                  std::to_string(current_.line));
        StartExchange();
      } else {
        state_ = Hh::waitReady;
        wake_ = deadline_;
      }
      return;
    }
    case Hh::firstNibble:
      // Catches a drop after 0 nibbles, with BAV up and nothing sent.
      if (DropDue()) return Abort(SimOutcome::Kind::broken);
      PresentNibble();
      return;
    case Hh::sendSetup:
      hhPull_ = true;
      presented_ = static_cast<long>(sent_);
      presentedTaken_ = false;
      // Counted before Update, so a hold that starts with this very pull is credited to this
      // nibble.
      ++presentations_;
      Update('H');
      At(Hh::sendHold, now_ + tm.sendHold);
      return;
    case Hh::sendHold:
      if (current_.dropWhileHolding && current_.dropAfterNibbles &&
          crossed_ == *current_.dropAfterNibbles)
        return Abort(SimOutcome::Kind::broken);
      // With the latch set, HSK stays low after this release, and the rise awaited next is the
      // PC's acknowledgement.
      hhPull_ = false;
      Update('H');
      WaitFor(Hh::sendWaitTaken, now_ + tm.patience);
      return;
    case Hh::sendWaitTaken:
      if (!hskLow_) {
        ++sent_;
        ++crossed_;
        if (DropDue()) return Abort(SimOutcome::Kind::broken);
        PresentNibble();
      } else if (now_ >= deadline_) {
        Abort(SimOutcome::Kind::silent);
      } else {
        wake_ = deadline_;
      }
      return;
    case Hh::recvWaitLow:
      if (hskLow_) {
        hhPull_ = true;
        // Taken once, while the PC holds its nibble; what the lines do later does not change the
        // byte.
        sample_ = DrivenLines() & 0x0F;
        Update('H');
        At(Hh::recvHold, now_ + tm.receiveHold);
      } else if (now_ >= deadline_) {
        // No answer at all counts as silent, one that stops part-way as broken.
        Abort(received_.empty() && !haveLowNibble_ ? SimOutcome::Kind::silent
                                                   : SimOutcome::Kind::broken);
      } else {
        wake_ = deadline_;
      }
      return;
    case Hh::recvHold:
      if (current_.dropWhileHolding && current_.dropAfterNibbles &&
          crossed_ == *current_.dropAfterNibbles)
        return Abort(SimOutcome::Kind::broken);
      hhPull_ = false;
      Update('H');
      WaitFor(Hh::recvWaitHigh, now_ + tm.patience);
      return;
    case Hh::recvWaitHigh:
      if (hskLow_) {
        if (now_ >= deadline_) return Abort(SimOutcome::Kind::broken);
        wake_ = deadline_;
        return;
      }
      ++crossed_;
      if (!haveLowNibble_) {
        haveLowNibble_ = true;
        lowNibble_ = sample_;
      } else {
        haveLowNibble_ = false;
        // The reverse of sending: low nibble 2 and then D make 0xD2, inverted 0x2D.
        received_.push_back(static_cast<uint8_t>(~((sample_ << 4) | lowNibble_)));
        if (received_.size() == 2) {
          // The first two bytes are the length, low byte first: 05 00 announces five data bytes.
          // It is checked as soon as it is complete, before any data is taken.
          const unsigned len = received_[0] | (received_[1] << 8u);
          if (len > current_.bl) {
            Violation("the PC announced " + std::to_string(len) +
                      " bytes of answer for a buffer length of " + std::to_string(current_.bl));
            return Abort(SimOutcome::Kind::broken);
          }
        }
        // Two length bytes, the data and a status byte: length 5 ends the answer at 8 bytes,
        // length 0 at 3.
        if (received_.size() >= 3 &&
            received_.size() == 3u + (received_[0] | (received_[1] << 8u))) {
          At(Hh::releasing, now_ + tm.release);
          return;
        }
      }
      if (DropDue()) return Abort(SimOutcome::Kind::broken);
      WaitFor(Hh::recvWaitLow, now_ + tm.patience);
      return;
    case Hh::releasing: {
      SimOutcome outcome;
      outcome.kind = SimOutcome::Kind::reply;
      outcome.status = received_.back();
      outcome.data.assign(received_.begin() + 2, received_.end() - 1);
      Finish(std::move(outcome));
      return;
    }
    case Hh::done:
      wake_ = kNever;
      return;
  }
}

}  // namespace vexil
