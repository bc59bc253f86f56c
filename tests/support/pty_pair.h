// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A pseudo-terminal pair standing in for a serial line: the program opens the terminal side by
// its path; the test plays the other end of the line on the controlling side.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace vexil::test {

class PtyPair {
 public:
  PtyPair() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty failed");
    path_ = ::ttyname(slave_);
    // Raw from the start: the bytes a test puts on the line before the program opens the
    // port are neither echoed back nor held for a line end.
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
  }
  ~PtyPair() {
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& Path() const { return path_; }
  int Slave() const { return slave_; }

  // The line settings as the program left them.
  termios Settings() const {
    termios t{};
    ::tcgetattr(master_, &t);
    return t;
  }
  // Puts bytes on the line towards the program.
  void Send(const std::string& bytes) const {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("pty write failed");
  }
  // What the program sent, until the line has been quiet for quiet.
  std::string Received(std::chrono::milliseconds quiet = std::chrono::milliseconds(100)) const {
    std::string got;
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0 || !(p.revents & POLLIN)) return got;
      char buf[256];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return got;
      got.append(buf, static_cast<size_t>(n));
    }
  }

  // The other side of the line goes away, as when the program behind a virtual port ends: the
  // terminal side is hung up for good.
  void HangUp() {
    ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string path_;
};

}  // namespace vexil::test
