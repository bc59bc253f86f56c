// SPDX-License-Identifier: GPL-3.0-or-later
// Request lines from an outside client, answered by the socket peer over the simulated Slotbus:
// any text gets answers or error lines, never a crash.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <thread>

#include "link/sim_bus.h"
#include "link/socket_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  vexil::SimConfig config;
  config.recordHistory = false;
  vexil::SimBus sim(config);
  sim.Queue(vexil::SimExchange{});
  // The client writes every request and reads every answer, each on its own thread as a real
  // one would; a peer whose answers nobody reads would wait for the socket buffer forever.
  std::thread writer([&] {
    size_t sent = 0;
    while (sent < size) {
      ssize_t n = ::send(fds[0], data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(fds[0], SHUT_WR);
  });
  std::thread reader([&] {
    char buf[4096];
    while (::recv(fds[0], buf, sizeof buf, 0) > 0) {
    }
  });
  vexil::ServeConnection(fds[1], sim);
  ::shutdown(fds[1], SHUT_RDWR);
  writer.join();
  reader.join();
  ::close(fds[0]);
  ::close(fds[1]);
  return 0;
}
