// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device 45, a teletype on the PC screen (and the PR-510 when it is redirected).

#include <cstdint>

#include "dos/lbserv/line_options.h"
#include "dos/lbserv/message.h"
#include "dos/lbserv/terminal.h"

namespace vexil::lbserv {

class ScreenDevice {
 public:
  // compact: lbmini's screen (no option text, screen control records, LF CR line ends).
  ScreenDevice(Display& display, Keyboard& keyboard, uint8_t& flags, bool compact)
      : display_(display), keyboard_(keyboard), flags_(flags), compact_(compact) {}

  void Handle(Message& m);
  // Close-all: the text screen set up again and cleared.
  void CloseAll();

 private:
  bool IsOpen() const { return (flags_ & kFlagScreenOpen) != 0; }
  void Open(Message& m);
  void WriteRecord(Message& m);

  Display& display_;
  Keyboard& keyboard_;
  uint8_t& flags_;
  bool compact_;
  LineOptions options_;
  int lines_ = 1;  // written since the last pause
  uint8_t openLun_ = 0;
};

}  // namespace vexil::lbserv
