// Request lines from an outside client, answered by the socket peer over the simulated Slotbus:
// any text gets answers or error lines, never a crash.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "link/sim_bus.h"
#include "link/socket_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;  // the answers must fit the socket buffer: nobody reads them here
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  vexil::SimConfig config;
  config.recordHistory = false;
  vexil::SimBus sim(config);
  sim.Queue(vexil::SimExchange{});
  if (::send(fds[0], data, size, 0) == static_cast<ssize_t>(size)) {
    ::shutdown(fds[0], SHUT_WR);
    vexil::ServeConnection(fds[1], sim);
  }
  ::close(fds[0]);
  ::close(fds[1]);
  return 0;
}
