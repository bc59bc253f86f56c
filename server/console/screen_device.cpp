// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/console/screen_device.h"

#include <algorithm>

namespace vexil {
namespace {

using namespace command::screen;

// Answers the screen's commands in two steps. Open, close, write and clearing go to the shared
// screen, which replies itself; the others are handled here and share one reply at the end, either
// a plain OK or a number sent as the status byte. Since that is a single byte, this helper limits
// the number to 0 to 255, so 300 columns are reported as 255.
uint8_t Byte(int v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

ScreenDevice::ScreenDevice(ServerContext& context, std::shared_ptr<Screen> screen,
                           std::shared_ptr<DeviceClock> clock)
    : context_(context), screen_(std::move(screen)), clock_(std::move(clock)) {}

Served ScreenDevice::Serve(MessageLink& msg) {
  WindowRole& window = context_.window;
  ConsoleRole& console = context_.console;
  const uint8_t cc = msg.Pab().CC;
  switch (cc) {
    case command::kOpen:
      screen_->Open(msg);
      return Served::reply;
    case command::kClose:
    case command::kDelete:
      screen_->Close(msg, true);
      return Served::reply;
    case command::kWrite:
      screen_->Write(msg);
      return Served::reply;
    case kClear:
    case kClearInPlace:
      screen_->ClearConsole(msg, cc == kClear);
      return Served::reply;
    case command::kCloseAll:
      screen_->Close(msg, false);
      return Served::silent;
    default:
      break;
  }
  // The rest answer after their data, if any, has been taken.
  int value = -1;
  switch (cc) {
    case kStartTime:
      msg.SkipData();
      clock_->StartTime();
      break;
    case kShowElapsed:
      msg.SkipData();
      ShowElapsed(context_, *clock_);
      break;
    case kColumns:
      value = console.ScreenSizeX();
      break;
    case kRows:
      value = console.ScreenSizeY();
      break;
    case kWidthHigh:
    case kWidthLow:
    case kHeightHigh:
    case kHeightLow: {
      // Reports the highest pixel index, split over two commands: a width of 1024 gives 1023, or
      // 0x3FF, so the high byte is 3 and the low byte 255. The comparison relies on both width
      // codes being no greater than kWidthLow and both height codes being above it.
      const int extent = (cc <= kWidthLow ? console.PixelWidth() : console.PixelHeight()) - 1;
      const int v = std::clamp(extent, 0, 0xFFFF);
      value = (cc == kWidthHigh || cc == kHeightHigh) ? v >> 8 : v & 0xFF;
      break;
    }
    case kShell:
      msg.SkipData();
      window.StartCommandShell();
      break;
    case kStopwatchStart:
      msg.SkipData();
      clock_->StartStopwatch();
      break;
    case kStopwatchShow:
      msg.SkipData();
      ShowStopwatch(console, *clock_);
      break;
    default:
      return Served::unsupported;
  }
  if (value >= 0) {
    msg.SkipData();
    msg.ReplyStatus(Byte(value));
  } else {
    msg.ReplyOk();
  }
  return Served::reply;
}

}  // namespace vexil
