// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Records a served session as a `vexil sim` script: each exchange as the handheld sent it, and
// after it, as a comment, what the PC answered in the form `vexil sim` prints
// ("# status=S len=N data=HEX", "# silent", "# broken"). Replaying the file with `vexil sim`
// plays the same messages to the server.
//
// It sees the bytes through the bus trace (it asks for the trace while it records) and the end
// of each exchange from the service loop. An exchange that failed is written with the bytes that
// did cross; when the handheld released BAV, after a "drop N" line, so that the replay breaks off
// where the session did.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "link/framing.h"
#include "server/command_proc.h"

namespace vexil {

class SessionRecorder final : public ExchangeObserver {
 public:
  explicit SessionRecorder(std::ostream& out);

  // One line of the bus trace ("R: ..." and "S: ..." carry a byte; "Getting Command-Message"
  // starts an exchange; others are ignored).
  void TraceLine(const std::string& line);
  void ExchangeEnded(const PAB& pab, End end, const std::string& failure) override;

  // The script line for a message: "DC CC LUN RN BL" and ": data" when there is any, printable
  // runs as quoted text, other bytes as hex pairs.
  static std::string ScriptLine(const std::vector<uint8_t>& received);
  // The answer as `vexil sim` prints it, from the bytes the PC sent; dropped: the handheld
  // released BAV in the middle of the exchange.
  static std::string AnswerLine(const std::vector<uint8_t>& sent, bool dropped);

 private:
  std::ostream& out_;
  std::vector<uint8_t> received_, sent_;
};

}  // namespace vexil
