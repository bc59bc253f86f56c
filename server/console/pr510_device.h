// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device 12, in place of the maker's PR-510 printer: what the handheld prints appears on the
// PC's console, through the screen of device 45. The server answers it only while the PR510
// option is on.

#include <memory>

#include "server/console/screen.h"
#include "server/device.h"

namespace vexil {

class Pr510Device final : public Device {
 public:
  explicit Pr510Device(std::shared_ptr<Screen> screen) : screen_(std::move(screen)) {}

  Served Serve(MessageLink& msg) override;
  void CloseAll() override { screen_->CloseAll(); }

 private:
  std::shared_ptr<Screen> screen_;
};

}  // namespace vexil
