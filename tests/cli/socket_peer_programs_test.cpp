// SPDX-License-Identifier: GPL-3.0-or-later
// Every kind of program that honours VEXIL_PORT serves a handheld behind an outside bus peer.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

#include "tests/support/sim_socket_peer.h"
#include "tests/support/support.h"

namespace vexil::test {
namespace {

TEST(SocketPeerPrograms, VexilServeFindsTheLinkboxAndServesUntilThePeerHangsUp) {
  TempDir dir;
  SimSocketPeer peer((dir / "bus.sock").string(), "253 0 0 0 0\n", SimConvention::desktop);
  const RunResult r =
      RunProgram("vexil", {"serve"}, dir.path(), "", {"VEXIL_PORT=socket:" + peer.Path()});
  peer.Join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Linkbox found at Baseport 0378h\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Service ended: socket peer " + peer.Path() + ": "), std::string::npos)
      << r.out;
  EXPECT_EQ(r.err.find("not connected"), std::string::npos) << r.err;
  EXPECT_EQ(peer.Outcomes(), std::vector<std::string>{"status=0 len=0 data="});
  EXPECT_EQ(peer.Violations(), "");
}

// A simulated handheld behind a socket that fails once its first exchange is played: the peer
// stops answering, or hangs up without ending the run.
class FailingPeer {
 public:
  enum class Failure { silence, hangUp };
  // exchange: the one the handheld plays before the failure.
  FailingPeer(std::string path, Failure failure, const std::string& exchange,
              SimConvention convention)
      : path_(std::move(path)), failure_(failure) {
    SimConfig c;
    c.convention = convention;
    sim_ = std::make_unique<SimBus>(c);
    // The wait keeps the script from ending before the failure comes.
    sim_->Load(ParseSimScript(exchange + "\nwait 600000\n" + exchange + "\n"));
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 1) != 0)
      throw std::runtime_error("cannot listen on " + path_);
    thread_ = std::thread([this] {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      Failing port(*sim_, [this, client] {
        if (failure_ == Failure::hangUp) {
          ::shutdown(client, SHUT_RDWR);
        } else {
          // Longer than the program's deadline; it has hung up by then.
          std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
      });
      ServeConnection(client, port);
      ::close(client);
    });
  }
  ~FailingPeer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    ::unlink(path_.c_str());
  }
  std::vector<std::string> Outcomes() const {
    std::vector<std::string> lines;
    for (const SimOutcome& o : sim_->Outcomes())
      lines.push_back(FormatOutcome(o));
    return lines;
  }

 private:
  class Failing final : public ForwardingPortIo {
   public:
    Failing(SimBus& sim, std::function<void()> fail)
        : ForwardingPortIo(sim), sim_(sim), fail_(std::move(fail)) {}
    uint8_t Read(uint16_t port) override {
      if (!failed_ && !sim_.Outcomes().empty()) {
        failed_ = true;
        fail_();
      }
      return inner_.Read(port);
    }

   private:
    SimBus& sim_;
    std::function<void()> fail_;
    bool failed_ = false;
  };

  std::string path_;
  Failure failure_;
  std::unique_ptr<SimBus> sim_;
  int listener_ = -1;
  std::thread thread_;
};

// A peer that stops answering, or hangs up, in the middle of the service ends it as a lost
// Linkbox, and vexil serve says so and fails; the text-mode server says so too.
TEST(SocketPeerPrograms, APeerThatFailsLosesTheLinkbox) {
  struct Case {
    FailingPeer::Failure failure;
    std::string reason;
  };
  const Case cases[] = {
      {FailingPeer::Failure::silence, "the socket peer did not answer within 300 ms"},
      {FailingPeer::Failure::hangUp, "the socket peer closed the connection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    TempDir dir;
    const std::string path = (dir / "bus.sock").string();
    {
      FailingPeer peer(path, c.failure, "253 0 0 0 0", SimConvention::desktop);
      const RunResult r = RunProgram("vexil", {"serve"}, dir.path(), "",
                                     {"VEXIL_PORT=socket,deadline=300:" + path});
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_EQ(r.out.rfind("Linkbox found at Baseport 0378h\n", 0), 0u) << r.out;
      EXPECT_NE(r.out.find("Service ended: Linkbox lost: " + c.reason + "\n"), std::string::npos)
          << r.out;
      EXPECT_EQ(peer.Outcomes().at(0), "status=0 len=0 data=");
    }
    {
      // A close of the screen that is not open (253 would end the program).
      FailingPeer peer(path, c.failure, "45 1 1 0 0", SimConvention::dos);
      const RunResult r =
          RunProgram("lbserv", {}, dir.path(), "", {"VEXIL_PORT=socket,deadline=300:" + path});
      EXPECT_EQ(r.status, 2) << r.out << r.err;
      EXPECT_NE(r.err.find("LBSERV: Linkbox lost: " + c.reason + "\n"), std::string::npos) << r.err;
      EXPECT_EQ(peer.Outcomes().at(0), "status=4 len=0 data=");
    }
  }
}

TEST(SocketPeerPrograms, ATextModeServerServesUntilTheHandheldEndsIt) {
  TempDir dir;
  // Open the screen, write a line, end the server (whose answer the handheld gets after the
  // program has gone, so it is not counted here).
  SimSocketPeer peer((dir / "bus.sock").string(),
                     "45 0 1 0 4: 00 00 80 \"\"\n45 4 1 0 0: \"HI\"\n253 0 0 0 0\n",
                     SimConvention::dos);
  const RunResult r =
      RunProgram("lbserv", {}, dir.path(), "", {"VEXIL_PORT=socket:" + peer.Path()});
  peer.Join();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("HI"), std::string::npos) << r.out;
  const std::vector<std::string> out = peer.Outcomes();
  ASSERT_GE(out.size(), 2u) << r.out << r.err;
  EXPECT_EQ(out[0], "status=0 len=4 data=50000000");
  EXPECT_EQ(out[1], "status=0 len=0 data=");
  EXPECT_EQ(peer.Violations(), "");
}

}  // namespace
}  // namespace vexil::test
