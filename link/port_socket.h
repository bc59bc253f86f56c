// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The registers of an outside bus peer (a handheld emulator, someone else's test bench) over a
// Unix stream socket or TCP on a loopback address. One text line per request, one per answer:
//
//   l          -> the peer's port base addresses, hexadecimal, separated by blanks
//   r ADDR     -> VALUE
//   w ADDR V   -> ok
//   t          -> the peer's time in nanoseconds (decimal)
//   d NS       -> ok, once NS nanoseconds (decimal) of the peer's time have passed
//
// The backend connects when it is created (and again at an Open after a Close), so that the clock
// works before the port is opened. ADDR and VALUE are hexadecimal. The peer owns the clock: every
// wait of the link becomes a `d` (a pass of a counted busy loop stands for 5 ns), every reading of
// the time a `t`.
//
// A peer whose part is played (a simulated handheld at the end of its script) answers `end` and
// a reason, then hangs up: the run ends with PortGone. A peer that hangs up without it, answers
// out of turn, or leaves a request unanswered past the deadline is lost: PortFailed.

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "link/port_io.h"

namespace vexil {

inline constexpr int64_t kSocketSpinPassNs = 5;
inline constexpr std::chrono::milliseconds kSocketDeadline{2000};

// "2 s", or "500 ms" for a deadline of no whole seconds.
std::string DeadlineText(std::chrono::milliseconds deadline);

class SocketPortIo final : public PortIo {
 public:
  enum class Transport { unixStream, tcp };
  // target: the socket's path, or HOST:PORT (HOST must be a loopback address).
  // deadline: how long each request may wait for its answer (a delay request its delay more).
  SocketPortIo(Transport transport, std::string target,
               std::chrono::milliseconds deadline = kSocketDeadline);
  ~SocketPortIo() override;

  bool Open() override;
  bool IsOpen() const override { return opened_ && fd_ >= 0; }
  void Close() override;
  uint16_t NumPorts() override { return static_cast<uint16_t>(bases_.size()); }
  void SelectPort(uint16_t n) override { selected_ = n; }
  uint16_t SelectedBase() override;
  void AddNewLpt(uint16_t) override {}
  uint8_t Read(uint16_t port) override;
  void Write(uint16_t port, uint8_t value) override;
  std::string Name() const override { return "socket"; }
  std::string Reason() const override { return reason_; }
  // TCP tells nothing about who listens: any local user who listens on the port first becomes
  // the handheld.
  std::string Warning() const override;
  Clock& GetClock() override { return clock_; }
  bool PeerFinished() override { return gone_; }

 private:
  class PeerClock final : public Clock {
   public:
    explicit PeerClock(SocketPortIo& port) : port_(port) {}
    std::chrono::nanoseconds Now() override;
    void Sleep(std::chrono::nanoseconds d) override;
    void Spin(uint64_t n) override;

   private:
    SocketPortIo& port_;
  };

  bool Connect();
  void Disconnect();
  // The answer line, waiting at most the deadline and extra for it.
  std::string Ask(const std::string& request,
                  std::chrono::nanoseconds extra = std::chrono::nanoseconds(0));
  [[noreturn]] void Gone(const std::string& why);  // the peer ended the run
  [[noreturn]] void Lost(const std::string& why);  // the peer failed

  Transport transport_;
  std::string target_;
  std::chrono::milliseconds deadline_;
  int fd_ = -1;
  std::string buffer_;
  std::vector<uint16_t> bases_;
  uint16_t selected_ = 0;
  std::string reason_;
  bool opened_ = false;             // Open succeeded and no Close since
  std::atomic<bool> gone_ = false;  // read by the program's main thread
  PeerClock clock_;
};

}  // namespace vexil
