// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The other end of the socket backend: serves any port layer (typically the simulated Slotbus)
// to one client at a time with the line protocol of link/port_socket.h.

#include <cstdint>
#include <memory>
#include <string>

#include "link/port_io.h"

namespace vexil {

class SocketPeer {
 public:
  ~SocketPeer();
  SocketPeer(const SocketPeer&) = delete;
  SocketPeer& operator=(const SocketPeer&) = delete;

  // Listen on a Unix socket path (replacing a stale socket file) or on a loopback TCP port (0
  // picks a free one). Throw vexil::Error when that is impossible.
  static std::unique_ptr<SocketPeer> ListenUnix(const std::string& path);
  static std::unique_ptr<SocketPeer> ListenTcp(uint16_t port);

  uint16_t TcpPort() const { return tcpPort_; }
  // Accepts one client and answers it until it hangs up, or until the port is gone (the
  // simulated handheld ended the run), which closes the connection.
  void ServeOne(PortIo& port);

 private:
  SocketPeer() = default;
  int fd_ = -1;
  uint16_t tcpPort_ = 0;
  std::string path_;
};

// Answers the requests arriving on a connected socket until the client hangs up, or until the
// port is gone, which is answered `end` and the reason before the connection closes.
void ServeConnection(int fd, PortIo& port);

}  // namespace vexil
