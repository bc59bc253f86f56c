// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device 45: the handheld's screen on the PC's console, its graphics page, the console's size,
// measured times and a terminal on the PC. Shares the screen with device 12 and the start time
// with the timer.

#include <memory>

#include "server/console/screen.h"
#include "server/device.h"
#include "server/timing/device_clock.h"

namespace vexil {

class ScreenDevice final : public Device {
 public:
  ScreenDevice(ServerContext& context, std::shared_ptr<Screen> screen,
               std::shared_ptr<DeviceClock> clock);

  Served Serve(MessageLink& msg) override;
  void CloseAll() override { screen_->CloseAll(); }

 private:
  ServerContext& context_;
  std::shared_ptr<Screen> screen_;
  std::shared_ptr<DeviceClock> clock_;
};

}  // namespace vexil
