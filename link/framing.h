#pragma once
// Message framing on the Slotbus: the command message PAB and its data, the open information,
// the reply forms, and the bus trace written while the log is open.

#include <cstdint>
#include <string>

#include "link/bus_link.h"

namespace vexil {

// The 9-byte command message (16-bit fields little-endian on the bus).
struct PAB {
  uint8_t DC = 0;
  uint8_t CC = 0;
  uint8_t LUN = 0;
  uint16_t RN = 0;
  uint16_t BL = 0;
  uint16_t DL = 0;
};

// The data of an open command.
struct TInfo {
  uint16_t RecLen = 0;
  uint8_t Mode = 0;
  std::string s;  // one byte per character
};

// Where the trace goes: the service thread's bridge to the log file.
class BusLog {
 public:
  virtual ~BusLog() = default;
  virtual bool LogOpen() = 0;
  virtual void AddLog(const std::string& line) = 0;
};

// "R: %4.3d - %2.2xH - %1s" and "S: ..." for one byte; the third field is the byte itself.
std::string TraceLine(char direction, uint8_t byte);
// "DC = %3d  CC = %3d  LUN = %3d  RN = %5d  BL = %5d  DL = %5d"
std::string CommandLine(const PAB& pab);

class MessageLink {
 public:
  explicit MessageLink(BusLink& link, BusLog* log = nullptr) : link_(link), log_(log) {}

  void SetLog(BusLog* log) { log_ = log; }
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

  BusLink& link_;
  BusLog* log_;
  PAB pab_;
  TInfo info_;
};

}  // namespace vexil
