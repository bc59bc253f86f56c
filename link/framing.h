// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Message framing on the Slotbus: receiving the command message and its data, the reply forms,
// and the bus trace written while the log is open.

#include <cstdint>
#include <string>
#include <string_view>

#include "link/bus_link.h"
#include "link/protocol.h"

namespace vexil {

// Where the trace goes: the service thread's bridge to the log file.
class BusLog {
 public:
  virtual ~BusLog() = default;
  virtual bool LogOpen() = 0;
  virtual void AddLog(const std::string& line) = 0;
};

// Every byte of the exchanges as it crosses the bus, for whoever watches the bus live (the
// monitor). Called on the service thread; an implementation must not block.
class BusTap {
 public:
  virtual ~BusTap() = default;
  virtual void MessageBegins() = 0;
  virtual void Received(uint8_t b) = 0;
  virtual void Sent(uint8_t b) = 0;  // before the byte is sent, as the trace logs it
};

// "R: %4.3d - %2.2xH - %1s" and "S: ..." for one byte; the third field is the byte itself.
std::string TraceLine(char direction, uint8_t byte);
// The byte of a line TraceLine wrote for direction ('R' or 'S'), read from its decimal field;
// false for any other line.
bool ReadTraceLine(std::string_view line, char direction, uint8_t& byte);
// "DC = %3d  CC = %3d  LUN = %3d  RN = %5d  BL = %5d  DL = %5d"
std::string CommandLine(const PAB& pab);

// Every reply leaves through SendTraced and SendWordTraced, which follow its shape (the data
// length, that many data bytes, the status byte) and cut it to the buffer length of the command
// message: whatever a handler announces, the handheld never receives more data bytes than BL.
class MessageLink {
 public:
  explicit MessageLink(BusLink& link, BusLog* log = nullptr) : link_(link), log_(log) {}

  void SetLog(BusLog* log) { log_ = log; }
  void SetTap(BusTap* tap) { tap_ = tap; }
  BusLink& Link() { return link_; }
  PAB& Pab() { return pab_; }
  TInfo& Info() { return info_; }

  void GetCommandMessage();
  void LogCommandMessage();
  uint8_t ReceiveTraced();
  void SkipData();
  void GetOpenInfo();
  void SendTraced(uint8_t b);
  void SendWordTraced(uint16_t w);
  void ReplyOk();
  void ReplyStatus(uint8_t status);

 private:
  bool Logging() { return log_ && log_->LogOpen(); }
  void Log(const std::string& line) {
    if (Logging()) log_->AddLog(line);
  }

  // The bytes of the reply in their order; `after` once the status byte has gone (bytes beyond
  // it pass unchanged).
  enum class ReplyPart { lengthLow, lengthHigh, data, status, after };
  void SendReplyByte(uint8_t b);
  void SendOne(uint8_t b);

  BusLink& link_;
  BusLog* log_;
  BusTap* tap_ = nullptr;
  PAB pab_;
  TInfo info_;
  ReplyPart part_ = ReplyPart::after;
  uint8_t lengthLow_ = 0;
  uint16_t announced_ = 0;  // the data length the handler gave
  uint16_t passed_ = 0;     // the data length sent: announced_, at most BL
  uint16_t dataSeen_ = 0;
};

}  // namespace vexil
