#pragma once
// Message framing on the Slotbus: receiving the command message and its data, the reply forms,
// and the bus trace written while the log is open.

#include <cstdint>
#include <string>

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
