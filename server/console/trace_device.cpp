// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/console/trace_device.h"

#include "common/vexil/error.h"
#include "server/console/screen.h"
#include "server/file_names.h"

namespace vexil {
namespace {

// Copies each written line to the console and to a file while the device is open. Open creates the
// file and takes a hold on the console through the shared screen; Close ends both, and does
// nothing when the device is not open, so a close-all may come at any time.
constexpr uint16_t kDefaultRecordLength = 150;

}  // namespace

Served TraceDevice::Serve(MessageLink& msg) {
  switch (msg.Pab().CC) {
    case command::kOpen:
      Open(msg);
      return Served::reply;
    case command::kClose:
    case command::kDelete:
      msg.SkipData();
      if (!open_) {
        msg.ReplyStatus(status::kNotOpen);
      } else {
        Close();
        msg.ReplyOk();
      }
      return Served::reply;
    case command::kWrite: {
      if (!open_) {
        msg.SkipData();
        msg.ReplyStatus(status::kNotOpen);
        return Served::reply;
      }
      const std::string line = ReceiveDisplayText(msg);
      // A console error is caught inside this call, so the line still reaches the file.
      ShowConsoleText(context_, line, true);
      file_ << line << "\r\n" << std::flush;
      // Thrown before the reply, so a line that could not be written is not acknowledged with OK.
      if (!file_) throw Error("Cannot write " + path_);
      msg.ReplyOk();
      return Served::reply;
    }
    case command::kCloseAll:
      Close();
      return Served::silent;
    default:
      return Served::unsupported;
  }
}

void TraceDevice::Open(MessageLink& msg) {
  msg.GetOpenInfo();
  const TInfo info = msg.Info();
  uint16_t recLen = info.RecLen;
  const uint8_t st = OutputOpenStatus(info, open_);
  if (st == status::kOk) {
    const std::string path = TargetPath(kFileName, context_.redirection, context_.dir);
    // Empties a trace left by an earlier open. The stream stays local until the console is set up;
    // if creation fails, the throw comes before the console or any member is touched.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) throw Error("Cannot create " + path);
    WindowRole& window = context_.window;
    ConsoleRole& console = context_.console;
    window.ShowConsole();
    screen_->TakeForTrace();
    console.LockScreen();
    console.SetFont(console.ConsoleFont());
    window.EnableFontMenu(false);
    console.ResetColors();
    console.ClrScr();
    file_ = std::move(file);
    path_ = path;
    open_ = true;
    if (recLen == 0) recLen = kDefaultRecordLength;
  }
  ReplyOpen(msg, recLen, st);
}

void TraceDevice::Close() {
  if (!open_) return;
  open_ = false;
  file_.close();
  // Gives up the trace's hold; the console stays locked if the screen is still open.
  screen_->ReleaseFromTrace();
}

}  // namespace vexil
