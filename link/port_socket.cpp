// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/port_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

namespace vexil {

namespace {

// Turns port registers and a clock into requests over a stream socket: a register access, a clock
// reading or a delay sends one text line through Ask and waits for the line that answers it.
// Connect makes the socket; Open then asks for the port list before the port counts as open. fd_
// of -1 marks a missing connection, and buffer_ keeps received bytes that no answer has used yet.
// Failed requests end in Gone or Lost, which close the socket, set gone_ and throw.
bool IsLoopback(const sockaddr* addr) {
  if (addr->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (addr->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
  }
  return false;
}

// The whole text must be digits: "3F8" gives 0x3F8, while an empty string, "0x3F8" (which stops at
// the x) and a number too large for out all fail.
bool ParseHex(std::string_view s, unsigned long& out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 16);
  return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

char HexDigit(unsigned v) {
  return "0123456789ABCDEF"[v & 15];
}

// Digits are put in front, lowest first, so 0x378 becomes "378"; the do loop runs once even for 0,
// which gives "0" and not an empty text.
std::string Hex(unsigned v) {
  std::string s;
  do {
    s.insert(s.begin(), HexDigit(v));
    v >>= 4;
  } while (v);
  return s;
}

}  // namespace

std::string DeadlineText(std::chrono::milliseconds deadline) {
  const int64_t ms = deadline.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

SocketPortIo::SocketPortIo(Transport transport, std::string target,
                           std::chrono::milliseconds deadline)
    : transport_(transport), target_(std::move(target)), deadline_(deadline), clock_(*this) {
  // Connected at once: a program may ask the peer for its time (the delay calibration) before
  // anything opens the port.
  if (!Connect()) Disconnect();
}

void SocketPortIo::Disconnect() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}

SocketPortIo::~SocketPortIo() {
  Close();
}

// On failure reason_ tells why, but the Unix branch may leave fd_ open, so both callers follow a
// false result with Disconnect.
bool SocketPortIo::Connect() {
  if (transport_ == Transport::unixStream) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Equality is refused too, because sun_path must also hold the terminating zero that the copy
    // below brings along.
    if (target_.size() >= sizeof addr.sun_path) {
      reason_ = target_ + ": the socket path is too long";
      return false;
    }
    std::memcpy(addr.sun_path, target_.c_str(), target_.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      reason_ = target_ + ": " + std::strerror(errno);
      return false;
    }
    // Whoever listens there plays the handheld and drives the server's files: only a peer of
    // this program's own user.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
      reason_ = target_ + ": cannot tell who listens there: " + std::strerror(errno);
      return false;
    }
    if (peer.uid != ::geteuid()) {
      reason_ = target_ + ": the peer runs as another user (uid " + std::to_string(peer.uid) +
                "); refused";
      return false;
    }
    return true;
  }
  // IPv6 hosts contain colons themselves, so the split is at the last one; the brackets around
  // such a host are then taken off for getaddrinfo.
  const size_t colon = target_.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == target_.size()) {
    reason_ = target_ + ": expected HOST:PORT";
    return false;
  }
  std::string host = target_.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  const std::string service = target_.substr(colon + 1);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0) {
    reason_ = target_ + ": " + gai_strerror(rc);
    return false;
  }
  // Set in advance: it stands when the loop skips all results, and a failed connection attempt
  // replaces it with its own error.
  reason_ = target_ + ": " + host + " is not a loopback address";
  for (addrinfo* a = list; a; a = a->ai_next) {
    // The protocol has no authentication: the peer must be on this machine.
    if (!IsLoopback(a->ai_addr)) continue;
    fd_ = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && ::connect(fd_, a->ai_addr, a->ai_addrlen) == 0) {
      // Requests are tiny and the next step waits for the answer, so small segments must not be
      // held back for batching.
      int one = 1;
      ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ::freeaddrinfo(list);
      return true;
    }
    reason_ = target_ + ": " + std::strerror(errno);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  ::freeaddrinfo(list);
  return false;
}

std::string SocketPortIo::Warning() const {
  if (transport_ != Transport::tcp) return {};
  return "Warning: tcp:" + target_ +
         " does not tell who listens there; any user of this machine who listens on that port "
         "first plays the handheld. socket:PATH accepts only a peer of your own user.";
}

bool SocketPortIo::Open() {
  bases_.clear();
  gone_ = false;
  // The connection made at creation is kept; after a Close (or a failed first try) it is made anew.
  if (fd_ < 0) {
    reason_.clear();
    if (!Connect()) {
      Disconnect();
      return false;
    }
  }
  try {
    const std::string answer = Ask("l");
    size_t pos = 0;
    while (pos < answer.size()) {
      size_t end = answer.find(' ', pos);
      if (end == std::string::npos) end = answer.size();
      // Repeated blanks give empty pieces, which are skipped; "378  278" yields two bases, and an
      // empty answer is a valid list of none.
      if (end > pos) {
        unsigned long base = 0;
        if (!ParseHex(std::string_view(answer).substr(pos, end - pos), base) || base > 0xFFFF)
          Lost("the socket peer's port list \"" + answer + "\" is not hexadecimal");
        bases_.push_back(static_cast<uint16_t>(base));
      }
      pos = end + 1;
    }
  } catch (const PortGone& e) {
    // PortFailed derives from PortGone, so a lost peer and one that ended the run both turn into a
    // false result here. Close leaves reason_ and gone_ as they are.
    reason_ = e.what();
    Close();
    return false;
  }
  opened_ = true;
  return true;
}

void SocketPortIo::Close() {
  opened_ = false;
  Disconnect();
  bases_.clear();
}

uint16_t SocketPortIo::SelectedBase() {
  if (selected_ < 1 || selected_ > bases_.size()) return 0;
  return bases_[selected_ - 1u];
}

void SocketPortIo::Gone(const std::string& why) {
  gone_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  reason_ = "socket peer " + target_ + ": " + why;
  throw PortGone(reason_);
}

void SocketPortIo::Lost(const std::string& why) {
  gone_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  reason_ = why;  // what a detection that fails on it tells
  throw PortFailed(why);
}

std::string SocketPortIo::Ask(const std::string& request, std::chrono::nanoseconds extra) {
  // No attempt to reconnect is made here; that is left to Open.
  if (fd_ < 0) Lost("the socket peer " + target_ + " is not connected");
  // Real time, whatever the peer's clock: a peer that stopped answering stops its clock too.
  const auto until = std::chrono::steady_clock::now() + deadline_ + extra;
  const std::string line = request + "\n";
  size_t done = 0;
  while (done < line.size()) {
    // send may take part of the line, hence the loop, and MSG_NOSIGNAL turns a closed peer into
    // EPIPE instead of a SIGPIPE that would end the program.
    ssize_t n = ::send(fd_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EPIPE || errno == ECONNRESET))
      Lost("the socket peer closed the connection");
    if (n <= 0) Lost(std::string("the socket peer cannot be reached: ") + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  for (;;) {
    // Looked at before waiting, since an earlier recv may already have brought this line.
    const size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string answer = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      if (!answer.empty() && answer.back() == '\r') answer.pop_back();
      // Tested for any request, so `end` may come in place of any answer; the blank keeps a word
      // like "ending" from matching.
      if (answer == "end" || answer.rfind("end ", 0) == 0)
        Gone(answer.size() > 4 ? answer.substr(4) : "the peer ended the run");
      return answer;
    }
    if (buffer_.size() > 4096) Lost("the socket peer sent an answer line that is too long");
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    // The time left is worked out anew in each round, so interrupted polls and partial lines do
    // not extend the deadline. The cap keeps the count within poll's int.
    const int ready =
        left.count() > 0 ? ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1 << 30)))
                         : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) Lost("the socket peer did not answer within " + DeadlineText(deadline_));
    char chunk[512];
    // poll can report data that is not there after all; MSG_DONTWAIT then gives EAGAIN and the
    // loop returns to the timed wait instead of blocking.
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n == 0 || (n < 0 && errno == ECONNRESET)) Lost("the socket peer closed the connection");
    if (n < 0) Lost(std::string("the socket peer cannot be read: ") + std::strerror(errno));
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

uint8_t SocketPortIo::Read(uint16_t port) {
  const std::string answer = Ask("r " + Hex(port));
  unsigned long value = 0;
  if (!ParseHex(answer, value) || value > 0xFF)
    Lost("the socket peer answered \"" + answer + "\" to a register read");
  return static_cast<uint8_t>(value);
}

void SocketPortIo::Write(uint16_t port, uint8_t value) {
  const std::string answer = Ask("w " + Hex(port) + " " + Hex(value));
  if (answer != "ok") Lost("the socket peer answered \"" + answer + "\" to a register write");
}

std::chrono::nanoseconds SocketPortIo::PeerClock::Now() {
  const std::string answer = port_.Ask("t");
  long long ns = 0;
  auto [end, ec] = std::from_chars(answer.data(), answer.data() + answer.size(), ns);
  if (answer.empty() || ec != std::errc() || end != answer.data() + answer.size())
    port_.Lost("the socket peer answered \"" + answer + "\" to a time request");
  return std::chrono::nanoseconds(ns);
}

void SocketPortIo::PeerClock::Sleep(std::chrono::nanoseconds d) {
  if (d.count() <= 0) return;
  // The delay is added to the time allowed, since a peer on real time answers that much later: 3 s
  // with a 2 s deadline may take 5 s.
  const std::string answer = port_.Ask("d " + std::to_string(d.count()), d);
  if (answer != "ok") port_.Lost("the socket peer answered \"" + answer + "\" to a delay");
}

// Zero passes send nothing; 1000 passes ask for a delay of 5000 ns.
void SocketPortIo::PeerClock::Spin(uint64_t n) {
  if (n > 0) Sleep(std::chrono::nanoseconds(static_cast<int64_t>(n) * kSocketSpinPassNs));
}

}  // namespace vexil
