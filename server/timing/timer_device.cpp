// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/timing/timer_device.h"

namespace vexil {
namespace {

// Measures time on the shared DeviceClock: an open sets its start time, and a write, close or
// delete shows the time since then on the console. A write needs no open, while close and delete
// answer kNotOpen without one. Opening again restarts the measurement.
constexpr uint16_t kTimerRecordLength = 80;

}  // namespace

Served TimerDevice::Serve(MessageLink& msg) {
  switch (msg.Pab().CC) {
    case command::kOpen:
      msg.GetOpenInfo();
      clock_->StartTime();
      open_ = true;
      ReplyOpen(msg, kTimerRecordLength, status::kOk);
      return Served::reply;
    case command::kClose:
    case command::kDelete:
      msg.SkipData();
      if (!open_) {
        msg.ReplyStatus(status::kNotOpen);
        return Served::reply;
      }
      open_ = false;
      ShowElapsed(context_, *clock_);
      msg.ReplyOk();
      return Served::reply;
    case command::kWrite:
      msg.SkipData();
      ShowElapsed(context_, *clock_);
      msg.ReplyOk();
      return Served::reply;
    case command::kCloseAll:
      return Served::silent;
    default:
      return Served::unsupported;
  }
}

}  // namespace vexil
