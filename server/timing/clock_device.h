// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device 230: the PC's clock, read as the text "yyyy,mm,dd,hh,mm,ss"; read on LUN 255 it gives
// the program's name, version and copyright holder.

#include <memory>
#include <string>

#include "server/device.h"
#include "server/timing/device_clock.h"

namespace vexil {

// "Vexil2 v0.1.0, the Vexil2 authors", from the build.
std::string ProgramIdentification();
// The local date and time of t as the clock gives them.
std::string ClockText(std::chrono::system_clock::time_point t);

class ClockDevice final : public Device {
 public:
  explicit ClockDevice(std::shared_ptr<DeviceClock> clock) : clock_(std::move(clock)) {}

  Served Serve(MessageLink& msg) override;
  void CloseAll() override { open_ = false; }

 private:
  std::shared_ptr<DeviceClock> clock_;
  bool open_ = false;
};

}  // namespace vexil
