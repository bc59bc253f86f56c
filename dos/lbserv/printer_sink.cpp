// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/lbserv/printer_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vexil::lbserv {

// Number 0 looks at VEXIL_PRN0 and falls back to /dev/lp0. An empty variable counts as unset, so
// the result is never empty and Ready may look at its first character.
std::string PrinterTarget(int number) {
  std::string var = "VEXIL_PRN" + std::to_string(number);
  if (const char* env = std::getenv(var.c_str()); env && *env) return env;
  return "/dev/lp" + std::to_string(number);
}

bool PrinterSink::Ready() {
  if (fd_ >= 0 || pipe_) return true;
  // Also turns away 255, the default printer number of PrinterSetup.
  if (number_ < 0 || number_ > 2) return false;
  std::string target = PrinterTarget(number_);
  if (target[0] == '|') {
    // The user's own setting names the command; the handheld never chooses it.
    pipe_ = popen(target.c_str() + 1, "w");
    return pipe_ != nullptr;
  }
  // A plain file is created; a device file has to exist.
  int flags = O_WRONLY | O_APPEND | O_CLOEXEC;
  // With O_CREAT a missing device would become an ordinary file under /dev.
  if (target.rfind("/dev/", 0) != 0) flags |= O_CREAT;
  fd_ = ::open(target.c_str(), flags, 0644);
  return fd_ >= 0;
}

bool PrinterSink::Write(std::string_view bytes) {
  if (!Ready()) return false;
  if (pipe_) {
    // Flushed on every call, so that the command gets each record at once and a failure shows in
    // this record's status.
    return std::fwrite(bytes.data(), 1, bytes.size(), pipe_) == bytes.size() &&
           std::fflush(pipe_) == 0;
  }
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// pclose waits until the command has ended. Resetting both members allows a second Close, and lets
// the next Ready open the printer again.
void PrinterSink::Close() {
  if (pipe_) pclose(pipe_);
  if (fd_ >= 0) ::close(fd_);
  pipe_ = nullptr;
  fd_ = -1;
}

}  // namespace vexil::lbserv
