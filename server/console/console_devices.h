// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Registers the devices that share the console and the start time: the screen (45) with the
// printer stand-in (12), the printer (14), the trace file (44), the timer (46) and the clock
// (230).

#include <memory>

#include "server/dispatch.h"
#include "server/timing/device_clock.h"

namespace vexil {

void AddConsoleDevices(DeviceTable& table, ServerContext& context,
                       std::shared_ptr<DeviceClock> clock = std::make_shared<DeviceClock>());

}  // namespace vexil
