// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/console/printer_device.h"

#include "server/console/screen.h"
#include "server/disk/disk_commands.h"

namespace vexil {
namespace {

// Collects written records as lines of a job, whose existence is the device's open state, and
// prints them together at the end. Open creates the job, Write extends it, and Finish takes it
// away and prints it. A close and a close-all both end in Finish, but only the close replies.
constexpr uint16_t kDefaultRecordLength = 150;

}  // namespace

Served PrinterDevice::Serve(MessageLink& msg) {
  switch (msg.Pab().CC) {
    case command::kOpen:
      Open(msg);
      return Served::reply;
    case command::kClose: {
      msg.SkipData();
      if (!job_) {
        msg.ReplyStatus(status::kNotOpen);
        return Served::reply;
      }
      if (Finish()) context_.window.WriteStatusBar("Printing complete", true);
      msg.ReplyOk();
      return Served::reply;
    }
    case command::kWrite:
      Write(msg);
      return Served::reply;
    case command::kCloseAll:
      CloseAll();
      return Served::silent;
    default:
      return Served::unsupported;
  }
}

void PrinterDevice::Open(MessageLink& msg) {
  msg.GetOpenInfo();
  const TInfo info = msg.Info();
  uint16_t recLen = info.RecLen;
  const uint8_t st = OutputOpenStatus(info, job_.has_value());
  // The line-ending options and the job change only on an accepted open, so a refused one leaves a
  // running job as it was.
  if (st == status::kOk) {
    const std::string s = UpperAscii(info.s);
    carriageReturn_ = s.find("R=C") != std::string::npos;
    noNewLine_ = s.find("R=N") != std::string::npos;
    if (recLen == 0) recLen = kDefaultRecordLength;
    job_.emplace();
  }
  ReplyOpen(msg, recLen, st);
}

void PrinterDevice::Write(MessageLink& msg) {
  if (!job_) {
    msg.SkipData();
    msg.ReplyStatus(status::kNotOpen);
    return;
  }
  const PAB& p = msg.Pab();
  job_->WrStr(ReceiveDisplayText(msg));
  if (carriageReturn_) {
    job_->WrChar('\r');
  } else if (!noNewLine_ && p.DL < p.BL) {
    job_->WrLn();  // a record that fills the buffer goes on with the next write
  }
  // Counts a started line as well: two ended lines and a begun third show 3.
  const size_t lines = job_->Count() + (job_->GetLength() > 0 ? 1 : 0);
  context_.window.WriteStatusBar("Printed line: " + std::to_string(lines), false);
  msg.ReplyOk();
}

bool PrinterDevice::Finish() {
  if (!job_) return false;
  TIOStrings job = std::move(*job_);
  // A moved-from optional still holds a value, so this reset is what marks the device closed.
  // Coming before the print, it also holds if Print throws.
  job_.reset();
  // The line under construction belongs to the job too, whatever ended (or did not end) it.
  if (job.GetLength() > 0) job.WrLn();
  if (job.Count() == 0) return false;
  return context_.window.Print(job);
}

void PrinterDevice::CloseAll() {
  Finish();
}

}  // namespace vexil
