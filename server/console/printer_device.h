// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device 14: the PC's printer. The lines the handheld prints are collected into one job, which
// is printed at the close (or when every device is closed: a pending job is never lost).

#include <optional>

#include "console/io_strings.h"
#include "server/device.h"

namespace vexil {

class PrinterDevice final : public Device {
 public:
  explicit PrinterDevice(ServerContext& context) : context_(context) {}

  Served Serve(MessageLink& msg) override;
  void CloseAll() override;

 private:
  void Open(MessageLink& msg);
  void Write(MessageLink& msg);
  // Prints the job and forgets it; true when it was printed.
  bool Finish();

  ServerContext& context_;
  std::optional<TIOStrings> job_;  // open while it exists
  bool carriageReturn_ = false;    // R=C: each write ends with CR
  bool noNewLine_ = false;         // R=N: writes are not ended
};

}  // namespace vexil
