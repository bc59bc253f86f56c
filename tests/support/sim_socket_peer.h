// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A simulated handheld behind the socket backend's peer: a program under test connects to PATH
// (VEXIL_PORT=socket:PATH) and serves the script; the peer hangs up once the script is played.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/sim_bus.h"
#include "link/sim_script.h"
#include "link/socket_peer.h"

namespace vexil::test {

class SimSocketPeer {
 public:
  SimSocketPeer(std::string path, const std::string& script,
                SimConvention convention = SimConvention::any)
      : path_(std::move(path)), sim_(Config(convention)), peer_(SocketPeer::ListenUnix(path_)) {
    sim_.Load(ParseSimScript(script));
    thread_ = std::thread([this] {
      try {
        peer_->ServeOne(sim_);
      } catch (const std::exception&) {
      }
      served_ = true;
    });
  }
  ~SimSocketPeer() { Join(); }

  // Waits until the client has gone; a client that never came is stood in for.
  void Join() {
    if (!thread_.joinable()) return;
    for (int i = 0; i < 200 && !served_; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!served_) Knock();
    thread_.join();
  }
  // The exchanges the handheld played, one line each (after Join).
  std::vector<std::string> Outcomes() const {
    std::vector<std::string> lines;
    for (const SimOutcome& o : sim_.Outcomes())
      lines.push_back(FormatOutcome(o));
    return lines;
  }
  std::string Violations() const { return sim_.ViolationText(); }
  const std::string& Path() const { return path_; }

 private:
  static SimConfig Config(SimConvention convention) {
    SimConfig c;
    c.convention = convention;
    c.throwWhenFinished = true;
    return c;
  }
  void Knock() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path_.c_str(), std::min(path_.size() + 1, sizeof addr.sun_path));
    if (fd >= 0) {
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      ::close(fd);
    }
  }

  std::string path_;
  SimBus sim_;
  std::unique_ptr<SocketPeer> peer_;
  std::atomic<bool> served_ = false;
  std::thread thread_;
};

}  // namespace vexil::test
