// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/lbserv/video.h"

#include <algorithm>

namespace vexil::lbserv {

// Each path leaves a status in the message for SendReply; kNoReplyStatus makes it send nothing.
void ScreenDevice::Handle(Message& m) {
  switch (m.Cc()) {
    case command::kOpen:
      return Open(m);
    case command::kClose:
      if (!IsOpen()) return m.Status(status::kNotOpen);
      flags_ &= static_cast<uint8_t>(~kFlagScreenOpen);
      return m.Status(status::kOk);
    case command::kWrite:
      return WriteRecord(m);
    case command::kEcho:
      return m.Status(status::kEcho);
    case command::kNoReply:
      return m.Status(kNoReplyStatus);
    case command::kCloseAll:
      CloseAll();
      return m.Status(kNoReplyStatus);
    default:
      return m.Status(status::kNotSupported);
  }
}

void ScreenDevice::CloseAll() {
  display_.SetTextMode();
  display_.Clear();
  flags_ &= static_cast<uint8_t>(~kFlagScreenOpen);
}

void ScreenDevice::Open(Message& m) {
  if (uint8_t st = CheckDeviceOpen(m, IsOpen())) return m.Status(st);
  if (compact_) {
    options_ = LineOptions{};
  } else {
    // Options are checked before anything changes, so a bad list leaves the screen closed and its
    // text in place.
    std::optional<LineOptions> options = ParseLineOptions(m.OpenInfo().s, true);
    if (!options) return m.Status(status::kBadOptions);
    options_ = *options;
  }
  display_.Clear();
  lines_ = 1;
  openLun_ = m.Lun();
  flags_ |= kFlagScreenOpen;
  uint16_t recLen = m.OpenInfo().RecLen;
  // A record length of 0 asks for the default, the current screen width, such as 80.
  m.OpenReply(recLen ? recLen : static_cast<uint16_t>(display_.Model().Cols()));
}

void ScreenDevice::WriteRecord(Message& m) {
  if (!IsOpen()) return m.Status(status::kNotOpen);
  if (!compact_) {
    display_.Out(m.CText() + options_.lineEnd);
    if (options_.pause) {
      // The count starts at 1, so the pause comes after the 24th record and again after each
      // further 24. It counts records, not screen rows, so wrapped lines are not allowed for.
      if (lines_ >= 24) {
        keyboard_.WaitChar();
        lines_ = 1;
      } else {
        ++lines_;
      }
    }
    return m.Status(status::kOk);
  }
  size_t textFrom = 0;
  // Bytes up to index 9 are read below, hence the minimum of 10. A shorter record is shown as
  // plain text.
  if (m.Dl() >= 10 && m.dataBuf[0] == 0x1B && m.dataBuf[1] == '$') {
    const uint8_t* d = m.dataBuf.data();
    Display::Registers r;
    r.bh = d[3];
    r.ch = d[4];
    r.cl = d[5];
    r.dh = d[6];
    r.dl = d[7];
    r.ah = d[8] & 7;
    r.al = d[9];
    display_.VideoService(r);
    textFrom = 10;
  }
  // Whatever follows the ten control bytes is still printed. A screen opened with unit number 2
  // gets no line end.
  display_.Out(m.CText(textFrom) + (openLun_ == 2 ? "" : "\n\r"));
  m.Status(status::kOk);
}

}  // namespace vexil::lbserv
