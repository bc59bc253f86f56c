// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <thread>

#include "common/vexil/error.h"
#include "link/detection.h"
#include "link/framing.h"
#include "link/port_socket.h"
#include "link/socket_peer.h"
#include "tests/link/link_rig.h"
#include "tests/support/support.h"

namespace vexil::test {
namespace {

// Queues one message for each way ServeSession can end an exchange: an open answered with data, a
// write cut off, a query answered with one byte, and a device that stays silent. The in-process
// bus and the remote ones get the same script, which is what makes their histories comparable.
void Script(SimBus& sim) {
  sim.Queue(Message(100, 0, 1, 0, 64, {0, 0, 0x40, 'P', 'R', 'O', 'G'}));
  SimExchange cut = Message(101, 4, 1, 0, 0, {'A', 'B'});
  // The command message is 18 nibbles, so the cut comes after half of the first data byte. The
  // server has the whole command by then and fails in the data.
  cut.dropAfterNibbles = 19;
  sim.Queue(cut);
  sim.Queue(Message(45, 12, 0, 0, 2));
  sim.Queue(Message(77, 0));
}

// What a server does on whatever port layer it is given: detection, then the exchanges.
std::vector<std::string> ServeSession(PortIo& port) {
  // Collects the detection result, a line for each command and the text of each error, so two
  // sessions can be compared as lists.
  std::vector<std::string> seen;
  BusLink link(port);
  InterfaceFinder finder(link);
  seen.push_back("found " + std::to_string(finder.FindInterface(0)));
  MessageLink msg(link);
  // Puts the bus at rest before the first poll. Without the strobe after the release D4 would stay
  // low, and the lines would not be idle.
  link.ReleaseLines();
  link.StrobeD4();
  try {
    // The loop has no exit of its own. The session ends when the port throws PortGone, which the
    // outer handler takes as the normal end.
    for (;;) {
      while (link.BusFree())
        link.GetClock().Sleep(std::chrono::milliseconds(2));
      link.SetBavWatch(true);
      try {
        msg.GetCommandMessage();
        // Recorded before the data is taken, so the message that is cut off leaves two entries:
        // its command line and then the error.
        seen.push_back(CommandLine(msg.Pab()));
        bool silent = false;
        // The open is answered with its own file name: a length word, the bytes and status 0. For
        // "PROG" that is length 4 and 50 52 4F 47, which the caller checks in the outcomes.
        if (msg.Pab().DC == 100) {
          msg.GetOpenInfo();
          msg.SendWordTraced(static_cast<uint16_t>(msg.Info().s.size()));
          for (char c : msg.Info().s)
            msg.SendTraced(static_cast<uint8_t>(c));
          msg.SendTraced(0);
        } else if (msg.Pab().DC == 45) {
          // The data has to be taken off the bus before the reply starts, even where it is not
          // used.
          msg.SkipData();
          msg.SendWordTraced(1);
          msg.SendTraced(80);
          msg.SendTraced(0);
        } else if (msg.Pab().DC == 101) {
          msg.SkipData();
          msg.ReplyOk();
        } else {
          // The data is taken here as well, although no answer follows.
          msg.SkipData();
          silent = true;
        }
        // The watch covers the exchange itself and is turned off before the lines are released.
        link.SetBavWatch(false);
        silent ? link.EndSilent() : link.EndReply();
      } catch (const Error& e) {
        // The text becomes part of the comparison, so an error has to read the same over a socket
        // as in process.
        seen.push_back(e.what());
        // Releases the bus after a broken exchange, so that the loop can wait for the next
        // message.
        link.EndSilent();
      }
    }
  } catch (const PortGone&) {
  }
  return seen;
}

// Runs the session once on an in-process bus and takes that as the yardstick, then repeats it over
// a Unix socket and over TCP with a new remote bus each time.
TEST(SocketBackend, SameRepliesAndLineHistoryAsInProcess) {
  SimBus local(TestConfig());
  Script(local);
  const std::vector<std::string> localSeen = ServeSession(local);

  for (bool tcp : {false, true}) {
    TempDir dir;
    SimBus remote(TestConfig());
    Script(remote);
    // Port 0 lets the system choose a free TCP port, which TcpPort then tells the client. The Unix
    // socket lives in the temporary directory instead.
    std::unique_ptr<SocketPeer> peer =
        tcp ? SocketPeer::ListenTcp(0) : SocketPeer::ListenUnix((dir / "bus.sock").string());
    // The thread uses peer and remote by reference, so it has to be joined before either goes out
    // of scope.
    std::thread server([&] { peer->ServeOne(remote); });
    // Declared outside the block because it is compared after the port is gone.
    std::vector<std::string> remoteSeen;
    {
      // The block limits the port's life: the client end is destroyed before the join below, so
      // the server thread is not left waiting on it.
      SocketPortIo port(
          tcp ? SocketPortIo::Transport::tcp : SocketPortIo::Transport::unixStream,
          tcp ? "localhost:" + std::to_string(peer->TcpPort()) : (dir / "bus.sock").string());
      remoteSeen = ServeSession(port);
      EXPECT_TRUE(port.PeerFinished());
      // Nothing tells who listens on a TCP port: the user is warned beside the found line.
      const std::string note = DescribeDetection(0x378, {0x378}, port).note;
      // Compares two booleans: the warning must be there for TCP and must be absent for the Unix
      // socket.
      EXPECT_EQ(note.find("any user of this machine") != std::string::npos, tcp) << note;
    }
    // The remote bus belongs to the server thread until here, so its outcomes and history are read
    // after the join.
    server.join();
    EXPECT_EQ(remoteSeen, localSeen);
    ASSERT_EQ(remote.Outcomes().size(), 4u);
    std::vector<std::string> outcomes;
    for (const SimOutcome& o : remote.Outcomes())
      outcomes.push_back(FormatOutcome(o));
    // The four outcomes follow the order of the script. 80 columns is 0x50, hence data=50.
    EXPECT_EQ(outcomes, (std::vector<std::string>{"status=0 len=4 data=50524F47", "broken",
                                                  "status=0 len=1 data=50", "silent"}));
    // Equal replies are not enough: the socket must leave the same history of the lines, entry for
    // entry.
    EXPECT_EQ(remote.HistoryText(), local.HistoryText());
    EXPECT_EQ(remote.ViolationText(), "");
  }
  // The finder returns the base address as a number, and 0x378 is 888.
  EXPECT_EQ(localSeen.at(0), "found 888");
}

// Covers two refusals: a path where nothing listens, which the system reports, and a TCP address
// outside this machine, which the port turns down by its own rule.
TEST(SocketBackend, RefusesWhatItCannotReach) {
  TempDir dir;
  SocketPortIo missing(SocketPortIo::Transport::unixStream, (dir / "none.sock").string());
  BusLink link(missing);
  InterfaceFinder finder(link);
  // Detection does not throw when the port cannot be opened; it returns -1, and the reason is
  // fetched through DescribeDetection.
  EXPECT_EQ(finder.FindInterface(0), -1);
  DetectionText text = DescribeDetection(-1, finder.Tried(), missing);
  // The first line is the headline and the second carries the system's own error text. The size is
  // asserted because both are indexed next.
  ASSERT_EQ(text.lines.size(), 2u);
  EXPECT_EQ(text.lines[0], "Cannot open socket driver!");
  EXPECT_NE(text.lines[1].find("No such file or directory"), std::string::npos);

  SocketPortIo remote(SocketPortIo::Transport::tcp, "192.0.2.7:7000");
  EXPECT_FALSE(remote.Open());
  EXPECT_NE(remote.Reason().find("is not a loopback address"), std::string::npos)
      << remote.Reason();
}

// A socket whose listener runs as another user is refused before a word is exchanged: that
// user would play the handheld and drive this user's server.
TEST(SocketBackend, RefusesAPeerOfAnotherUser) {
  // The child has to give up its user and group, which takes root, so the test is skipped for
  // anyone else.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can start a listener of another user";
  TempDir dir;
  const std::string path = (dir / "other.sock").string();
  // The child writes one byte to this pipe once it listens. The read in the parent waits for it,
  // so the connection cannot come too early.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child must not return into gtest: it leaves through _exit when the setup fails, or stays
  // in the accept loop until it is killed.
  if (child == 0) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path stays terminated even if it is
    // cut.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // The credentials a connecting client sees are those of the listen() call.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), 0777) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
        ::listen(fd, 1) != 0)
      _exit(1);
    (void)!::write(ready[1], "r", 1);
    for (;;) {  // every client is taken, and let go when it hangs up
      const int client = ::accept(fd, nullptr, nullptr);
      char byte;
      while (::read(client, &byte, 1) > 0) {
      }
      ::close(client);
    }
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  SocketPortIo port(SocketPortIo::Transport::unixStream, path);
  EXPECT_FALSE(port.Open());
  // 65534 is the user the child switched to before it called listen.
  EXPECT_NE(port.Reason().find("the peer runs as another user (uid 65534)"), std::string::npos)
      << port.Reason();
  port.Close();
  ::kill(child, SIGKILL);
  // The child's loop has no end, so it is killed first; waitpid then reaps it and no zombie is
  // left behind.
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

// Plays a peer that gives a proper port list and then a reply that is no number, and checks that
// the port treats this as the end of the connection and not as a value.
TEST(SocketBackend, PeerThatAnswersNonsenseEndsTheRun) {
  TempDir dir;
  const std::string path = (dir / "odd.sock").string();
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The socket listens before the thread starts, so Open can connect through the backlog even if
  // accept has not been reached yet.
  ASSERT_EQ(::listen(listener, 1), 0);
  std::thread peer([listener] {
    int fd = ::accept(listener, nullptr, nullptr);
    char buf[64];
    // The first answer lists two ports for the opening request; the second goes to the register
    // read.
    const char* answers[] = {"378 278\n", "zz\n"};
    for (const char* a : answers) {
      if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
      ::send(fd, a, std::strlen(a), 0);
    }
    ::recv(fd, buf, sizeof buf, 0);
    ::close(fd);
  });
  SocketPortIo port(SocketPortIo::Transport::unixStream, path);
  ASSERT_TRUE(port.Open()) << port.Reason();
  EXPECT_EQ(port.NumPorts(), 2);
  // Ports count from 1, so 2 selects the second base in the list.
  port.SelectPort(2);
  EXPECT_EQ(port.SelectedBase(), 0x278);
  try {
    port.Read(0x379);
    ADD_FAILURE();
  } catch (const PortGone& e) {
    // The message quotes the odd answer and names the kind of request, so the user can see what
    // the peer said.
    EXPECT_NE(std::string(e.what()).find("answered \"zz\" to a register read"), std::string::npos);
  }
  EXPECT_TRUE(port.PeerFinished());
  // The end is lasting: after the bad answer a write throws as well.
  EXPECT_THROW(port.Write(0x378, 0), PortGone);
  peer.join();
  ::close(listener);
}

// How a peer leaves tells a lost Linkbox from a finished run: silence past the deadline and a
// hang-up without a word are failures of the port; `end` is the peer's part played.
TEST(SocketBackend, ASilentOrHangingUpPeerIsLostAndAnEndingOneFinishes) {
  struct Case {
    const char* name;
    // A null pointer keeps the connection open without a word, an empty string closes it at once,
    // and other text is sent before closing.
    const char* reply;  // what the peer does with the request after the port list
    // Selects the expected exception: PortFailed for a lost peer, PortGone for one that has
    // finished.
    bool lost;
    // The complete text expected. PATH stands for the socket's path, which is known only once the
    // temporary directory exists.
    std::string what;
  };
  const Case cases[] = {
      {"silent", nullptr, true, "the socket peer did not answer within 150 ms"},
      {"hangs up", "", true, "the socket peer closed the connection"},
      {"ends", "end the script is played\n", false, "socket peer PATH: the script is played"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = (dir / "peer.sock").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // Holds the silent peer's connection open until the read has timed out. If the thread simply
    // returned, the client would see a hang-up and not silence.
    int hangUp[2];
    ASSERT_EQ(::pipe(hangUp), 0);
    std::thread peer([&] {
      const int fd = ::accept(listener, nullptr, nullptr);
      char buf[64];
      // The first request is the one for the port list, and it is answered properly in every case,
      // so Open succeeds and the difference shows in the read.
      if (::recv(fd, buf, sizeof buf, 0) > 0) ::send(fd, "378\n", 4, 0);
      if (::recv(fd, buf, sizeof buf, 0) > 0 && c.reply && *c.reply)
        ::send(fd, c.reply, std::strlen(c.reply), 0);
      if (!c.reply) {
        char byte;  // silent until the test is done
        (void)!::read(hangUp[0], &byte, 1);
      }
      ::close(fd);
    });
    // The short deadline keeps the silent case quick, and its value appears in that case's
    // expected text.
    SocketPortIo port(SocketPortIo::Transport::unixStream, path, std::chrono::milliseconds(150));
    ASSERT_TRUE(port.Open()) << port.Reason();
    // PortFailed has its own handler ahead of PortGone, so a lost peer is told apart from a
    // finished one by type as well as by text.
    try {
      port.Read(0x379);
      ADD_FAILURE() << "the read returned";
    } catch (const PortFailed& e) {
      EXPECT_TRUE(c.lost);
      EXPECT_EQ(e.what(), c.what);
    } catch (const PortGone& e) {
      EXPECT_FALSE(c.lost);
      std::string what = c.what;
      what.replace(what.find("PATH"), 4, path);
      EXPECT_EQ(e.what(), what);
    }
    // Lost or finished, the port is done with its peer in all three cases.
    EXPECT_TRUE(port.PeerFinished());
    (void)!::write(hangUp[1], "x", 1);
    // The byte written just before frees the silent peer. The other two do not read it and end by
    // themselves.
    peer.join();
    ::close(hangUp[0]);
    ::close(hangUp[1]);
    ::close(listener);
  }
}

// Drives ServeConnection over a socket pair, without a listener or a SocketPortIo, and checks the
// raw answers as one text.
TEST(SocketPeerServer, AnswersTheLineProtocol) {
  SimBus sim(TestConfig());
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::thread server([&] {
    ServeConnection(fds[1], sim);
    ::close(fds[1]);
  });
  // Nine requests in one piece, which also shows that the server splits its input at line ends.
  // The two t requests stand around the delay so that its effect can be read: 4100 - 3050 = 1050,
  // of which d accounts for 1000. Values are hexadecimal, so 100 does not fit a byte and is
  // refused.
  const std::string requests = "l\nw 378 10\nr 378\nr 37A\nt\nd 1000\nt\nw 378 100\nbogus\n";
  ASSERT_EQ(::send(fds[0], requests.data(), requests.size(), 0),
            static_cast<ssize_t>(requests.size()));
  ::shutdown(fds[0], SHUT_WR);
  std::string got;
  char buf[256];
  // The answers may arrive in several pieces. The loop ends when the server thread closes its end,
  // which it does once ServeConnection has seen the end of the input.
  for (ssize_t n; (n = ::recv(fds[0], buf, sizeof buf, 0)) > 0;)
    got.append(buf, static_cast<size_t>(n));
  server.join();
  ::close(fds[0]);
  // One answer line for each request, in order. A line that is not understood gets an error and
  // the session goes on, as the answer to the last request shows.
  EXPECT_EQ(got,
            "378\nok\n10\nE0\n3050\nok\n4100\n"
            "error: cannot understand \"w 378 100\"\nerror: cannot understand \"bogus\"\n");
}

}  // namespace
}  // namespace vexil::test
