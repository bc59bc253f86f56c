// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device 46: a stopwatch. Opening it starts the watch; a write or the close shows the time
// since then (or since the screen device last stored its start time) on the console.

#include <memory>

#include "server/device.h"
#include "server/timing/device_clock.h"

namespace vexil {

class TimerDevice final : public Device {
 public:
  TimerDevice(ServerContext& context, std::shared_ptr<DeviceClock> clock)
      : context_(context), clock_(std::move(clock)) {}

  Served Serve(MessageLink& msg) override;
  void CloseAll() override {}  // the watch holds nothing

 private:
  ServerContext& context_;
  std::shared_ptr<DeviceClock> clock_;
  bool open_ = false;
};

}  // namespace vexil
