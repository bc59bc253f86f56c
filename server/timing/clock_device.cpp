// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/timing/clock_device.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#ifndef VEXIL_PRODUCT
#error "VEXIL_PRODUCT, VEXIL_VERSION and VEXIL_HOLDER come from the build"
#endif

namespace vexil {
namespace {

// Answers reads with the PC's local date and time, or with the program's identification on unit
// 255. One open flag serves all units: an accepted open sets it, a read needs it, and a close or
// close-all clears it. Open, close and read take in the message's data before they send their
// reply.
constexpr uint16_t kDefaultRecordLength = 255;
constexpr uint8_t kIdentificationUnit = 255;

}  // namespace

std::string ProgramIdentification() {
  return std::string(VEXIL_PRODUCT) + " v" + VEXIL_VERSION + ", " + VEXIL_HOLDER;
}

std::string ClockText(std::chrono::system_clock::time_point t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&tt, &local);
  char buf[96];
  // tm_year counts from 1900 and tm_mon from 0, so 7 March 2025, 09:05:00 has 125 and 2 there and
  // gives "2025,03,07,09,05,00".
  std::snprintf(buf, sizeof buf, "%04d,%02d,%02d,%02d,%02d,%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

Served ClockDevice::Serve(MessageLink& msg) {
  const PAB& p = msg.Pab();
  switch (p.CC) {
    case command::kOpen: {
      msg.GetOpenInfo();
      const TInfo& info = msg.Info();
      uint16_t recLen = info.RecLen;
      uint8_t st = status::kBadMode;
      // Only the kind bits decide. A refused open leaves open_ as it was and replies with the
      // requested length unchanged, even 0.
      if ((info.Mode & mode::kKindMask) == mode::kInputDisplay) {
        open_ = true;
        if (recLen == 0) recLen = kDefaultRecordLength;
        st = status::kOk;
      }
      ReplyOpen(msg, recLen, st);
      return Served::reply;
    }
    case command::kClose:
      msg.SkipData();
      msg.ReplyStatus(open_ ? status::kOk : status::kNotOpen);
      open_ = false;
      return Served::reply;
    case command::kRead: {
      msg.SkipData();
      if (!open_) {
        msg.ReplyStatus(status::kNotOpen);
        return Served::reply;
      }
      const std::string text =
          p.LUN == kIdentificationUnit ? ProgramIdentification() : ClockText(clock_->Now());
      // Cut to the handheld's buffer: with BL 10, the 19 characters of a time shrink to
      // "2025,03,07", still with status kOk.
      const size_t n = std::min<size_t>(text.size(), p.BL);
      msg.SendWordTraced(static_cast<uint16_t>(n));
      for (size_t i = 0; i < n; ++i)
        msg.SendTraced(static_cast<uint8_t>(text[i]));
      msg.SendTraced(status::kOk);
      return Served::reply;
    }
    case command::kCloseAll:
      open_ = false;
      return Served::silent;
    default:
      return Served::unsupported;
  }
}

}  // namespace vexil
