// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The script a simulated handheld plays, in the text form `vexil sim` and VEXIL_PORT=sim:SCRIPT
// read, and the outcome of each exchange in the form they print.
//
//   # comment                       blank lines and lines starting with '#' are ignored
//   DC CC LUN RN BL [: data...]     one exchange; data are hex pairs or "quoted text" ("" = ")
//   drop N                          the next exchange loses BAV after N bytes crossed the bus
//   wait MS                         the handheld stays idle for MS ms of virtual time
//   pause MS                        the handheld stays idle for MS ms of real time, for a person
//                                   watching the PC's side

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexil {

// One command message the handheld sends as bus master, and how it behaves while doing so.
struct SimExchange {
  uint8_t dc = 0, cc = 0, lun = 0;
  uint16_t rn = 0, bl = 0;
  std::vector<uint8_t> data;
  // The DL the PAB announces; empty: data.size(). Lets a test send a lying or cut-short message.
  std::optional<uint16_t> dl;
  // Fault injection: the handheld releases BAV once this many nibbles have crossed the bus in
  // either direction (the PAB's 18 nibbles count first).
  std::optional<uint32_t> dropAfterNibbles;
  // With dropAfterNibbles: release BAV while holding the next nibble instead of between nibbles.
  bool dropWhileHolding = false;
  int line = 0;  // script line, 0 when queued by code

  uint16_t Dl() const;
  std::vector<uint8_t> Bytes() const;  // PAB (9 bytes, little-endian fields) then data
};

struct SimStep {
  enum class Kind { exchange, wait, pause } kind = Kind::exchange;
  SimExchange exchange;
  std::chrono::nanoseconds wait{0};  // wait: virtual time; pause: real time
};

struct SimScript {
  std::vector<SimStep> steps;
};

class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, const std::string& message);
  int line() const { return line_; }

 private:
  int line_;
};

// Throws ScriptError ("line N: ...") for the first line that does not parse.
SimScript ParseSimScript(std::string_view text);
SimScript LoadSimScript(const std::string& path);  // ScriptError with line 0 when unreadable

struct SimOutcome {
  enum class Kind {
    reply,   // the PC answered completely
    silent,  // the PC never started an answer
    broken,  // the exchange was cut: a drop, or an answer that stopped or overflowed
  } kind = Kind::silent;
  uint8_t status = 0;
  std::vector<uint8_t> data;
  int line = 0;
};

// "status=S len=N data=HEX", "silent" or "broken".
std::string FormatOutcome(const SimOutcome& outcome);

}  // namespace vexil
