// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port on a POSIX terminal device (termios): raw bytes, no modem control of its own,
// non-blocking descriptor with poll() for the time-outs.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "server/serial/serial_speed.h"
#include "server/serial/serial_termios.h"

namespace vexil {

std::chrono::milliseconds CharacterTime(int baud) {
  if (baud <= 0) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds((12 * 1000 + baud - 1) / baud);
}

namespace {

struct RateConstant {
  int baud;
  speed_t constant;
};

constexpr RateConstant kRates[] = {
    {110, B110},     {300, B300},     {600, B600},       {1200, B1200},
    {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200},
};

// A driver that can only come this close to the asked rate (in thousandths) still serves it:
// a receiver on the other end keeps in step within a few per cent.
constexpr long kRateTolerance = 30;

std::string SystemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

bool MakeTermios(const LineSettings& s, termios& t, bool& customRate,
                 [[maybe_unused]] std::string& reason) {
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
#ifdef CMSPAR
  t.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  switch (s.dataBits) {
    case 5:
      t.c_cflag |= CS5;
      break;
    case 6:
      t.c_cflag |= CS6;
      break;
    case 7:
      t.c_cflag |= CS7;
      break;
    default:
      t.c_cflag |= CS8;
      break;
  }
  // With five data bits a UART sends one and a half stop bits for CSTOPB; with more there is no
  // 1.5 and two (which a receiver expecting 1.5 reads just as well) are sent.
  if (s.stopBits != StopBits::one) t.c_cflag |= CSTOPB;
  switch (s.parity) {
    case Parity::none:
      break;
    case Parity::even:
      t.c_cflag |= PARENB;
      break;
    case Parity::odd:
      t.c_cflag |= PARENB | PARODD;
      break;
    case Parity::mark:
    case Parity::space:
#ifdef CMSPAR
      t.c_cflag |= PARENB | CMSPAR | (s.parity == Parity::mark ? PARODD : 0);
      break;
#else
      reason = "mark and space parity are not available on this system";
      return false;
#endif
  }
  if (s.flow == FlowControl::hardware) t.c_cflag |= CRTSCTS;
  if (s.flow == FlowControl::software) t.c_iflag |= IXON | IXOFF;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  const RateConstant* rate = nullptr;
  for (const RateConstant& r : kRates)
    if (r.baud == s.baud) rate = &r;
  customRate = rate == nullptr;
  // A rate without a constant is set afterwards; the table's fastest stands in until then.
  const speed_t constant = rate ? rate->constant : B38400;
  ::cfsetispeed(&t, constant);
  ::cfsetospeed(&t, constant);
  return true;
}

std::string DescribeSetting(const LineSettings& s, LineSetting which) {
  switch (which) {
    case LineSetting::dataBits:
      return std::to_string(s.dataBits) + " data bits";
    case LineSetting::parity:
      switch (s.parity) {
        case Parity::even:
          return "even parity";
        case Parity::odd:
          return "odd parity";
        case Parity::mark:
          return "mark parity";
        case Parity::space:
          return "space parity";
        case Parity::none:
          break;
      }
      return "no parity";
    case LineSetting::stopBits:
      return s.stopBits == StopBits::one            ? "1 stop bit"
             : s.stopBits == StopBits::onePointFive ? "1.5 stop bits"
                                                    : "2 stop bits";
    case LineSetting::flow:
      return s.flow == FlowControl::hardware   ? "RTS/CTS flow control"
             : s.flow == FlowControl::software ? "XON/XOFF flow control"
                                               : "no flow control";
  }
  return {};
}

std::string DescribeSettings(const LineSettings& s, const std::vector<LineSetting>& which) {
  std::string text;
  for (size_t i = 0; i < which.size(); ++i) {
    if (i > 0) text += i + 1 == which.size() ? " and " : ", ";
    text += DescribeSetting(s, which[i]);
  }
  return text;
}

namespace {

// The flags a setting is carried by.
struct SettingFlags {
  tcflag_t cflag = 0;
  tcflag_t iflag = 0;
};

SettingFlags FlagsOf(LineSetting which) {
  switch (which) {
    case LineSetting::dataBits:
      return {CSIZE, 0};
    case LineSetting::parity:
#ifdef CMSPAR
      return {PARENB | PARODD | CMSPAR, 0};
#else
      return {PARENB | PARODD, 0};
#endif
    case LineSetting::stopBits:
      return {CSTOPB, 0};
    case LineSetting::flow:
      return {CRTSCTS, IXON | IXOFF};
  }
  return {};
}

bool Carries(const termios& asked, const termios& got, LineSetting which) {
  const SettingFlags f = FlagsOf(which);
  return (asked.c_cflag & f.cflag) == (got.c_cflag & f.cflag) &&
         (asked.c_iflag & f.iflag) == (got.c_iflag & f.iflag);
}

// The settings of s beyond what every port carries (8 data bits, no parity, 1 stop bit, no flow
// control), in the order they are tried.
std::vector<LineSetting> Extras(const LineSettings& s) {
  std::vector<LineSetting> extras;
  if (s.dataBits != 8) extras.push_back(LineSetting::dataBits);
  if (s.parity != Parity::none) extras.push_back(LineSetting::parity);
  if (s.stopBits != StopBits::one) extras.push_back(LineSetting::stopBits);
  if (s.flow != FlowControl::none) extras.push_back(LineSetting::flow);
  return extras;
}

void Take(LineSettings& into, const LineSettings& from, LineSetting which) {
  switch (which) {
    case LineSetting::dataBits:
      into.dataBits = from.dataBits;
      break;
    case LineSetting::parity:
      into.parity = from.parity;
      break;
    case LineSetting::stopBits:
      into.stopBits = from.stopBits;
      break;
    case LineSetting::flow:
      into.flow = from.flow;
      break;
  }
}

class TermiosPort final : public SerialPort {
 public:
  ~TermiosPort() override { Close(); }

  bool Open(const std::string& path, const LineSettings& settings) override {
    Close();
    reason_.clear();
    ignored_.clear();
    hungUp_ = false;
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      reason_ = SystemError(path);
      return false;
    }
    if (!::isatty(fd_)) {
      reason_ = path + ": not a serial port";
      Close();
      return false;
    }
    // Another program that locks the port the same way has it: busy.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      reason_ = errno == EWOULDBLOCK ? path + ": in use by another program" : SystemError(path);
      Close();
      return false;
    }
    if (!Configure(settings)) {
      reason_ = path + ": " + reason_;
      Close();
      return false;
    }
    ::ioctl(fd_, TIOCEXCL);
    baud_ = settings.baud;
    return true;
  }

  bool IsOpen() const override { return fd_ >= 0; }

  void Close() override {
    if (fd_ < 0) return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
  }

  std::string Ignored() const override { return ignored_; }
  bool HungUp() const override { return hungUp_; }

  void ClearBuffers() override {
    if (fd_ < 0) return;
    ::tcflush(fd_, TCIFLUSH);
    // Only output still queued here (a write that timed out): on a pseudo-terminal the flush
    // would also take back what already reached the other end.
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) ::tcflush(fd_, TCOFLUSH);
  }

  bool Write(std::span<const uint8_t> bytes) override {
    if (fd_ < 0) return false;
    const auto until = std::chrono::steady_clock::now() + WriteTimeout(baud_, bytes.size());
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        if (errno == EIO || errno == ENXIO || errno == ENODEV) hungUp_ = true;
        reason_ = SystemError("write");
        return false;
      }
      const int left = MillisecondsUntil(until);
      if (left <= 0) return TimedOut();
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, left);
    }
    // The kernel holds what it accepted; a clear before the next write must not drop it.
    for (;;) {
      int queued = 0;
      if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return true;
      if (MillisecondsUntil(until) <= 0) return TimedOut();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::optional<uint8_t> ReadByte(std::chrono::milliseconds timeout) override {
    if (fd_ < 0 || hungUp_) return std::nullopt;
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      uint8_t b = 0;
      const ssize_t n = ::read(fd_, &b, 1);
      if (n == 1) return b;
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        if (errno == EIO || errno == ENXIO || errno == ENODEV) hungUp_ = true;
        reason_ = SystemError("read");
        return std::nullopt;
      }
      // A read finds nothing both on a quiet line and on one whose other side is gone; the
      // poll tells them apart (a hung-up terminal reports POLLHUP, even with no time left).
      const int left = MillisecondsUntil(until);
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, left);
      if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        hungUp_ = true;
        return std::nullopt;
      }
      if (left <= 0 || ready == 0) return std::nullopt;
    }
  }

  std::string Reason() const override { return reason_; }

 private:
  static int MillisecondsUntil(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
  }

  bool TimedOut() {
    reason_ = "write: not sent within its time-out (flow control holding it back?)";
    return false;
  }

  // Applies what the port takes of s. A setting the port refuses, or drops while it answers
  // success, fails the open, named in the reason; a pseudo-terminal carries bytes, not bits, and
  // opens without the settings it cannot carry, named in ignored_.
  bool Configure(const LineSettings& s) {
    termios current{};
    if (::tcgetattr(fd_, &current) != 0) {
      reason_ = std::strerror(errno);
      return false;
    }
    bool customRate = false;
    termios whole = current;
    if (!MakeTermios(s, whole, customRate, reason_)) return false;
    const std::vector<LineSetting> extras = Extras(s);
    std::vector<LineSetting> refused;
    if (Apply(whole)) {
      for (LineSetting which : extras)
        if (!CarriesAll(whole, {which})) refused.push_back(which);
    } else {
      // Setting by setting from what every port carries, to learn which ones it refuses.
      LineSettings taken = s;
      taken.dataBits = 8;
      taken.parity = Parity::none;
      taken.stopBits = StopBits::one;
      taken.flow = FlowControl::none;
      termios t = current;
      if (!MakeTermios(taken, t, customRate, reason_)) return false;
      if (!Apply(t)) {
        reason_ = std::strerror(errno);
        return false;
      }
      for (LineSetting which : extras) {
        LineSettings trial = taken;
        Take(trial, s, which);
        termios tt = current;
        if (MakeTermios(trial, tt, customRate, reason_) && Apply(tt) && CarriesAll(tt, {which})) {
          taken = trial;
        } else {
          refused.push_back(which);
        }
      }
      termios last = current;
      if (!MakeTermios(taken, last, customRate, reason_) || !Apply(last)) {
        reason_ = std::strerror(errno);
        return false;
      }
    }
    if (!refused.empty()) {
      if (!PseudoTerminal()) {
        reason_ = "the port does not take " + DescribeSettings(s, refused);
        return false;
      }
      ignored_ = DescribeSettings(s, refused);
    }
    if (customRate) {
      const int got = SetAnySpeed(fd_, s.baud);
      if (got <= 0 || std::labs(static_cast<long>(got) - s.baud) * 1000 > kRateTolerance * s.baud) {
        reason_ = "the system has no baud rate " + std::to_string(s.baud) + " for this port";
        return false;
      }
    }
    return true;
  }

  bool Apply(const termios& t) { return ::tcsetattr(fd_, TCSANOW, &t) == 0; }

  // A driver may drop what it cannot do instead of refusing it: read back what it kept.
  bool CarriesAll(const termios& asked, const std::vector<LineSetting>& which) {
    termios back{};
    if (::tcgetattr(fd_, &back) != 0) return false;
    for (LineSetting w : which)
      if (!Carries(asked, back, w)) return false;
    return true;
  }

  bool PseudoTerminal() const {
#ifdef __linux__
    struct stat st {};
    // The kernel's pseudo-terminal slaves have majors 136 to 143.
    return ::fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 &&
           major(st.st_rdev) <= 143;
#else
    return false;
#endif
  }

  int fd_ = -1;
  int baud_ = 19200;
  std::string reason_;
  std::string ignored_;
  bool hungUp_ = false;
};

}  // namespace

std::unique_ptr<SerialPort> MakeSerialPort() {
  return std::make_unique<TermiosPort>();
}

}  // namespace vexil
