// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device 14 on the PC printer, with the top-of-form skip and the test that the printer does
// not sit on the Linkbox's own port.

#include <cstdint>
#include <memory>
#include <vector>

#include "dos/lbserv/line_options.h"
#include "dos/lbserv/message.h"
#include "dos/lbserv/printer_sink.h"

namespace vexil::lbserv {

struct PrinterSetup {
  uint8_t prnNum = 255;             // the PC printer number printed on
  uint16_t linkBase = 0x378;        // the Linkbox's port, which no printer may share
  std::vector<uint16_t> portTable;  // base address of each printer port, printer 0 first
  bool noPrinter = false;           // lbmini with its link on the first port
};

class PrinterDevice {
 public:
  PrinterDevice(uint8_t& flags, PrinterSetup setup)
      : flags_(flags), setup_(std::move(setup)), sink_(setup_.prnNum) {}

  void Handle(Message& m);
  void CloseAll();

 private:
  bool IsOpen() const { return (flags_ & kFlagPrinterOpen) != 0; }
  void Open(Message& m);
  void PrintRecord(Message& m);
  // 0 when the printer may be used, else the status.
  uint8_t Init();

  uint8_t& flags_;
  PrinterSetup setup_;
  PrinterSink sink_;
  LineOptions options_;
  int lineFeeds_ = 0;  // since the last form feed
};

}  // namespace vexil::lbserv
