// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/socket_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "common/vexil/error.h"

namespace vexil {

namespace {

// Serves a port layer to one client at a time over a stream socket. ListenUnix or ListenTcp makes
// the listening socket, ServeOne accepts a client, and ServeConnection cuts the received bytes
// into lines and passes each to Answer, which parses it, acts on the port and returns the reply
// text. An empty reply stands for a request that was not understood; ServeConnection turns it into
// an error line. PortGone, thrown while a request is carried out, ends the connection after a last
// `end` line.
bool SendAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    // MSG_NOSIGNAL makes a client that has hung up show as an error here; without it SIGPIPE could
    // end the whole program. send may take only part of the text, so the loop goes on from done.
    ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

template <class T>
bool Number(std::string_view s, T& out, int base) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  // The whole text must be the number: from_chars stops at the first character it cannot use, so
  // in base 16 "3F8" passes while "0x3F8" and "3F8 " are refused.
  return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

std::string Hex(unsigned v) {
  char buf[8];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string s(buf, end);
  for (char& c : s)
    if (c >= 'a') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// One answer; empty when the request is not understood.
std::string Answer(std::string_view req, PortIo& port) {
  if (req == "l") {
    std::string s;
    const uint16_t n = port.NumPorts();
    for (uint16_t i = 1; i <= n; ++i) {
      // The base is read through the selection, so the last port stays selected after the list.
      port.SelectPort(i);
      if (!s.empty()) s += ' ';
      s += Hex(port.SelectedBase());
    }
    // A port layer without ports still gives a blank, because an empty answer would be reported as
    // a request not understood.
    return s.empty() ? " " : s;
  }
  if (req == "t") return std::to_string(port.GetClock().Now().count());
  const std::string_view args = req.size() > 2 ? req.substr(2) : std::string_view{};
  if (req.rfind("r ", 0) == 0) {
    unsigned addr = 0;
    if (!Number(args, addr, 16) || addr > 0xFFFF) return {};
    return Hex(port.Read(static_cast<uint16_t>(addr)));
  }
  if (req.rfind("w ", 0) == 0) {
    const size_t blank = args.find(' ');
    unsigned addr = 0, value = 0;
    // "w 378 FF" splits at the first blank into address 0x378 and value 0xFF; a second blank would
    // end up in the value and make Number refuse it.
    if (blank == std::string_view::npos || !Number(args.substr(0, blank), addr, 16) ||
        !Number(args.substr(blank + 1), value, 16) || addr > 0xFFFF || value > 0xFF)
      return {};
    port.Write(static_cast<uint16_t>(addr), static_cast<uint8_t>(value));
    return "ok";
  }
  if (req.rfind("d ", 0) == 0) {
    long long ns = 0;
    if (!Number(args, ns, 10) || ns < 0) return {};
    port.GetClock().Sleep(std::chrono::nanoseconds(ns));
    return "ok";
  }
  return {};
}

}  // namespace

void ServeConnection(int fd, PortIo& port) {
  std::string buffer;
  char chunk[4096];
  for (;;) {
    size_t nl;
    // One recv can bring several requests or a part of one: the complete lines are answered in
    // order, the rest waits in buffer for more bytes.
    while ((nl = buffer.find('\n')) != std::string::npos) {
      std::string req = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      if (!req.empty() && req.back() == '\r') req.pop_back();
      std::string answer;
      try {
        answer = Answer(req, port);
      } catch (const PortGone& e) {
        // The run has ended: the client hears so before the hang-up, which alone means a loss.
        SendAll(fd, "end " + std::string(e.what()) + "\n");
        return;
      }
      if (answer.empty()) answer = "error: cannot understand \"" + req.substr(0, 40) + "\"";
      if (!SendAll(fd, answer + "\n")) return;
    }
    // No line end is left in buffer here, so it holds a single unfinished request; hanging up
    // bounds its size.
    if (buffer.size() > 4096) return;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

SocketPeer::~SocketPeer() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::unique_ptr<SocketPeer> SocketPeer::ListenUnix(const std::string& path) {
  std::unique_ptr<SocketPeer> peer(new SocketPeer);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) throw Error(path + ": the socket path is too long");
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // Replace only a stale socket, never another kind of file.
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link does not count as a socket and stays.
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
  peer->fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (peer->fd_ < 0 || ::bind(peer->fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(peer->fd_, 1) != 0)
    throw Error(path + ": " + std::strerror(errno));
  // Set only once the socket listens, so that the destructor of a peer that could not bind does
  // not unlink a file it did not make.
  peer->path_ = path;
  return peer;
}

std::unique_ptr<SocketPeer> SocketPeer::ListenTcp(uint16_t port) {
  std::unique_ptr<SocketPeer> peer(new SocketPeer);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  peer->fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  // Lets a new run bind the port while old connections linger in TIME_WAIT.
  if (peer->fd_ >= 0) ::setsockopt(peer->fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  socklen_t len = sizeof addr;
  if (peer->fd_ < 0 || ::bind(peer->fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(peer->fd_, 1) != 0 ||
      ::getsockname(peer->fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw Error("127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno));
  // For port 0 the system chose the number, which getsockname has put into addr.
  peer->tcpPort_ = ntohs(addr.sin_port);
  return peer;
}

void SocketPeer::ServeOne(PortIo& port) {
  int client = -1;
  do {
    client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  } while (client < 0 && errno == EINTR);
  if (client < 0) throw Error(std::string("accept: ") + std::strerror(errno));
  // Requests and answers are short lines, which Nagle's algorithm could hold back. On a Unix
  // socket the option fails, and the result is ignored.
  int one = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ServeConnection(client, port);
  ::close(client);
}

}  // namespace vexil
