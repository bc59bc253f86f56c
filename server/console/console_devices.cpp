// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/console/console_devices.h"

#include "server/console/pr510_device.h"
#include "server/console/printer_device.h"
#include "server/console/screen_device.h"
#include "server/console/trace_device.h"
#include "server/timing/clock_device.h"
#include "server/timing/timer_device.h"

namespace vexil {

void AddConsoleDevices(DeviceTable& table, ServerContext& context,
                       std::shared_ptr<DeviceClock> clock) {
  auto screen = std::make_shared<Screen>(context);
  table.Add(std::make_unique<ScreenDevice>(context, screen, clock),
            {{device::kScreen, "Print text to screen"}});
  table.Add(std::make_unique<Pr510Device>(screen), {{device::kPr510, "PR-510 - substitute"}});
  table.Add(std::make_unique<PrinterDevice>(context), {{device::kPrinter, "Print to PC-printer"}});
  table.Add(std::make_unique<TraceDevice>(context, screen),
            {{device::kTrace, std::string("Print to file ") + TraceDevice::kFileName}});
  table.Add(std::make_unique<TimerDevice>(context, clock), {{device::kTimer, "Timer"}});
  table.Add(std::make_unique<ClockDevice>(clock), {{device::kClock, "System clock (read-only)"}});
}

}  // namespace vexil
