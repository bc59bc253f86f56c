// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/session_recorder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ostream>

namespace vexil {
namespace {

// The command message among the bytes received; bytes the message did not get to are 0.
PAB HeaderOf(const std::vector<uint8_t>& received) {
  std::array<uint8_t, kPabSize> bytes{};
  std::copy_n(received.begin(), std::min(received.size(), kPabSize), bytes.begin());
  return ReadPab(bytes);
}

std::string HexPair(uint8_t b) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

bool Printable(uint8_t b) {
  return b >= 0x20 && b < 0x7F;
}

}  // namespace

SessionRecorder::SessionRecorder(std::ostream& out) : out_(out) {}

void SessionRecorder::TraceLine(const std::string& line) {
  uint8_t b = 0;
  if (line == "Getting Command-Message") {
    received_.clear();
    sent_.clear();
  } else if (ReadTraceLine(line, 'R', b)) {
    received_.push_back(b);
  } else if (ReadTraceLine(line, 'S', b)) {
    sent_.push_back(b);
  }
}

void SessionRecorder::ExchangeEnded(const PAB&, End end, const std::string& failure) {
  // The handheld went away here; a handler's own failure replays by itself.
  const bool dropped = end == End::failed && (failure == kBavLostData || failure == kBavLostWait);
  if (end == End::failed) {
    out_ << "# failed: " << failure << "\n";
    if (dropped) out_ << "drop " << received_.size() + sent_.size() << "\n";
  }
  const size_t dl = received_.size() >= kPabSize ? HeaderOf(received_).DL : 0;
  if (received_.size() >= kPabSize && received_.size() - kPabSize < dl) {
    out_ << "# the message announced " << dl << " data bytes; the PC took "
         << received_.size() - kPabSize << "\n";
  }
  out_ << ScriptLine(received_) << "\n# " << AnswerLine(sent_, dropped) << "\n" << std::flush;
  received_.clear();
  sent_.clear();
}

std::string SessionRecorder::ScriptLine(const std::vector<uint8_t>& received) {
  const PAB p = HeaderOf(received);
  std::string line = std::to_string(p.DC) + " " + std::to_string(p.CC) + " " +
                     std::to_string(p.LUN) + " " + std::to_string(p.RN) + " " +
                     std::to_string(p.BL);
  if (received.size() <= kPabSize) return line;
  line += " :";
  size_t i = kPabSize;
  while (i < received.size()) {
    size_t run = i;
    while (run < received.size() && Printable(received[run]))
      ++run;
    if (run - i >= 3) {
      line += " \"";
      for (; i < run; ++i) {
        if (received[i] == '"') line += '"';
        line += static_cast<char>(received[i]);
      }
      line += '"';
    } else {
      line += " " + HexPair(received[i]);
      ++i;
    }
  }
  return line;
}

std::string SessionRecorder::AnswerLine(const std::vector<uint8_t>& sent, bool dropped) {
  if (dropped) return "broken";
  // A failed handler that sent nothing leaves the handheld waiting in vain, as a silent one does;
  // one that stopped in the middle of its reply leaves it with a part.
  if (sent.empty()) return "silent";
  const size_t len = sent.size() >= 2 ? static_cast<size_t>(sent[0] | sent[1] << 8) : 0;
  if (sent.size() != len + 3) return "broken";
  std::string line =
      "status=" + std::to_string(sent.back()) + " len=" + std::to_string(len) + " data=";
  for (size_t i = 2; i < 2 + len; ++i)
    line += HexPair(sent[i]);
  return line;
}

}  // namespace vexil
