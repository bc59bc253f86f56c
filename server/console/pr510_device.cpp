// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/console/pr510_device.h"

namespace vexil {

// Passes the commands it knows to the shared screen, which takes their data and replies itself, so
// open state and options are common to both devices; close-all is passed with replies off and puts
// nothing on the bus.
Served Pr510Device::Serve(MessageLink& msg) {
  switch (msg.Pab().CC) {
    case command::kOpen:
      screen_->Open(msg);
      return Served::reply;
    case command::kClose:
      screen_->Close(msg, true);
      return Served::reply;
    case command::kWrite:
      screen_->Write(msg);
      return Served::reply;
    case command::screen::kClear:
    case command::screen::kClearInPlace:
      screen_->ClearConsole(msg, msg.Pab().CC == command::screen::kClear);
      return Served::reply;
    case command::kCloseAll:
      screen_->Close(msg, false);
      return Served::silent;
    default:
      return Served::unsupported;
  }
}

}  // namespace vexil
