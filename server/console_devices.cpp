/*
 * Registers the console's device handlers in the table under their device codes. The screen, PR510
 * and trace handlers share one Screen, and the screen, timer and clock handlers share the caller's
 * clock, so they work on the same state rather than on copies.
 */
#include "server/console_devices.h"

#include "server/clock_device.h"
#include "server/pr510_device.h"
#include "server/printer_device.h"
#include "server/screen_device.h"
#include "server/timer_device.h"
#include "server/trace_device.h"

namespace vexil {

void AddConsoleDevices(DeviceTable& table, ServerContext& context,
                       std::shared_ptr<DeviceClock> clock) {
  auto screen = std::make_shared<Screen>(context);
  table.Add(std::make_unique<ScreenDevice>(context, screen, clock), {device::kScreen});
  table.Add(std::make_unique<Pr510Device>(screen), {device::kPr510});
  table.Add(std::make_unique<PrinterDevice>(context), {device::kPrinter});
  table.Add(std::make_unique<TraceDevice>(context, screen), {device::kTrace});
  table.Add(std::make_unique<TimerDevice>(context, clock), {device::kTimer});
  table.Add(std::make_unique<ClockDevice>(clock), {device::kClock});
}

}  // namespace vexil
