// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "server/headless_host.h"
#include "server/service_session.h"
#include "server_rig.h"
#include "tests/support/support.h"

namespace vexil::test {
namespace {

// Linux lists one entry per live thread in this folder. Equal counts before Start and after Stop
// therefore show that no service thread was left behind.
size_t ThreadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

// Takes its data and answers it back; counts what it sees.
class EchoDevice final : public Device {
 public:
  explicit EchoDevice(SimBus* sim = nullptr) : sim_(sim) {}
  // Set on entry to Serve and cleared after the status byte has been sent. An exception from the
  // link skips the clearing, so a broken-off exchange leaves it true.
  std::atomic<bool> serving = false;
  std::atomic<uint64_t> accessesAtStart = 0;  // port accesses when the last message began
  std::atomic<uint64_t> accessesAtEnd = 0;    // and when its handler had answered
  std::atomic<int> closeAlls = 0;

  Served Serve(MessageLink& msg) override {
    serving = true;
    // A device made without a bus, as in the Stop test, leaves both marks at 0.
    if (sim_) accessesAtStart = sim_->Accesses();
    std::vector<uint8_t> data;
    for (unsigned i = 0; i < msg.Pab().DL; ++i)
      data.push_back(msg.ReceiveTraced());
    msg.SendWordTraced(static_cast<uint16_t>(data.size()));
    for (uint8_t b : data)
      msg.SendTraced(b);
    msg.SendTraced(0);
    if (sim_) accessesAtEnd = sim_->Accesses();
    serving = false;
    return Served::reply;
  }
  void CloseAll() override { ++closeAlls; }

 private:
  SimBus* sim_;
};

// A session over a simulated bus, with everything it refers to. Member order matters: host is
// constructed from the two streams and must follow them, and session comes last so that it is
// destroyed first, while the options, streams and host still exist.
struct SessionRig {
  explicit SessionRig(SimConfig config = ServerSimConfig()) : host(console, status) {
    auto bus = std::make_unique<SimBus>(config);
    // Taken before the bus moves into the handle; from then on this is a borrowed pointer.
    sim = bus.get();
    PortHandle handle;
    handle.sim = sim;
    handle.port = std::move(bus);
    session = std::make_unique<ServiceSession>(std::move(handle));
  }

  EchoDevice& Build() {
    EXPECT_TRUE(session->UseBase(0x378));
    ServerSetup setup;
    setup.loop.raisePriority = false;
    session->Build(host, options, setup);
    auto device = std::make_unique<EchoDevice>(sim);
    // The reference is taken before ownership passes to the session and stays usable after Stop,
    // when closeAlls is read.
    EchoDevice& d = *device;
    session->Devices().Add(std::move(device), {60});
    return d;
  }

  std::vector<std::string> Outcomes() const {
    std::vector<std::string> lines;
    for (const SimOutcome& o : sim->Outcomes())
      lines.push_back(FormatOutcome(o));
    return lines;
  }

  size_t Count(const std::string& text) const {
    const std::string s = status.str();
    size_t n = 0;
    for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1))
      ++n;
    return n;
  }

  ProgramOptions options;
  std::ostringstream console, status;
  HeadlessHost host;
  SimBus* sim = nullptr;
  std::unique_ptr<ServiceSession> session;
};

std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> v(n);
  // Values wrap after 255, so byte 256 is 0 again. The first eight read 0001020304050607 in an
  // outcome line.
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<uint8_t>(i);
  return v;
}

// Works in two passes. A clean run records at which port access the second handler begins and
// ends; each case then plays the same script on a port that fails at a place derived from those
// marks. This relies on equal scripts making equal accesses up to the failure.
TEST(ServiceSession, APortThatFailsEndsTheServiceAsLinkboxLostOnce) {
  auto queue = [](SimBus& sim) {
    sim.Queue(Msg(60, 4, 1, 64, Bytes(8)));
    sim.Queue(Msg(60, 4, 1, 64, Bytes(40)));
  };
  // Where the second message's handler begins and ends, counted in port accesses on a clean run.
  uint64_t secondStart = 0, secondEnd = 0;
  {
    SessionRig clean;
    EchoDevice& device = clean.Build();
    queue(*clean.sim);
    clean.session->Start();
    // Nothing stops this run from outside: it ends when the simulator has played its script.
    clean.session->AwaitEnd();
    ASSERT_EQ(clean.Outcomes().size(), 2u);
    secondStart = device.accessesAtStart;
    secondEnd = device.accessesAtEnd;
  }
  const std::string first = "status=0 len=8 data=0001020304050607";
  struct Case {
    const char* name;
    uint64_t failAfter;
    bool secondAnswered;
  };
  // If the second handler ran from access 1000 to 3000, the failures would come at 1030, with data
  // still arriving, and at 3500, after the answer was complete.
  const Case cases[] = {
      {"in the middle of an exchange", secondStart + 30, false},
      {"while the bus idles", secondEnd + 500, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimConfig config = ServerSimConfig();
    config.throwWhenFinished = false;  // only the failure ends the run
    config.failAfter = c.failAfter;
    SessionRig rig(config);
    EchoDevice& device = rig.Build();
    queue(*rig.sim);
    // Counted before Start, so the service thread is not part of the baseline.
    const size_t threads = ThreadCount();
    rig.session->Start();
    rig.session->AwaitEnd();
    EXPECT_FALSE(rig.session->Running());
    const std::string reason = rig.session->EndReason();
    // Whether the failing access is a read or a write depends on where the count runs out, so both
    // texts pass.
    EXPECT_TRUE(reason == "Linkbox lost: sim: read: No such device" ||
                reason == "Linkbox lost: sim: write: No such device")
        << reason;
    EXPECT_EQ(rig.Count("status: Linkbox lost: "), 1u) << rig.status.str();
    EXPECT_FALSE(rig.host.LedOn());

    rig.session->Stop();  // the normal close still runs in full
    EXPECT_EQ(device.closeAlls, 1);
    EXPECT_FALSE(rig.sim->IsOpen());
    EXPECT_EQ(ThreadCount(), threads);
    const auto out = rig.Outcomes();
    // The interrupted second message may or may not leave an outcome of its own, so only the first
    // is required here. The last check tells whether the second was fully answered.
    ASSERT_GE(out.size(), 1u);
    EXPECT_EQ(out[0], first);
    EXPECT_EQ(out.size() == 2 && out[1].starts_with("status=0 len=40"), c.secondAnswered);
  }
}

// A Linkbox whose handheld holds BAV and never moves HSK: every wait of the link would spin.
class StuckPort final : public PortIo {
 public:
  // Lets the test see that the link is really polling before it calls Stop.
  std::atomic<uint64_t> statusReads = 0;

  bool Open() override { return open_ = true; }
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  uint16_t NumPorts() override { return 1; }
  void SelectPort(uint16_t) override {}
  uint16_t SelectedBase() override { return 0x378; }
  void AddNewLpt(uint16_t) override {}
  uint8_t Read(uint16_t port) override {
    if (port == 0x379) {
      ++statusReads;
      // The answer is the same whatever has been written, so no handshake can ever complete.
      return 0x88;  // BAV asserted, HSK high
    }
    // Data and control read back as last written; a port that is neither data nor status reads as
    // control.
    return port == 0x378 ? data_ : control_;
  }
  void Write(uint16_t port, uint8_t value) override {
    if (port == 0x378) data_ = value;
    if (port == 0x37A) control_ = value;
  }
  std::string Name() const override { return "stuck"; }
  std::string Reason() const override { return {}; }
  Clock& GetClock() override { return clock_; }

 private:
  std::atomic<bool> open_ = false;
  std::atomic<uint8_t> data_ = 0, control_ = 0;
  SteadyClock clock_;
};

TEST(ServiceSession, StopEndsTheServiceWhateverTheBusIsDoing) {
  // The stop comes while the link waits: for a handheld that never answers, and in the middle
  // of a long reply to a handheld that does.
  for (const bool stuck : {true, false}) {
    SCOPED_TRACE(stuck ? "handheld holds the bus" : "in the middle of a reply");
    std::ostringstream console, status;
    HeadlessHost host(console, status);
    PortHandle handle;
    StuckPort* port = nullptr;
    SimBus* sim = nullptr;
    if (stuck) {
      auto p = std::make_unique<StuckPort>();
      port = p.get();
      handle.port = std::move(p);
    } else {
      auto s = std::make_unique<SimBus>(ServerSimConfig());
      sim = s.get();
      handle.sim = sim;
      handle.port = std::move(s);
      // The 60000 bytes fit the 16-bit length word and make the exchange long enough for Stop to
      // arrive well before its end.
      sim->Queue(Msg(60, 4, 1, 65000, Bytes(60000)));
    }
    ServiceSession session(std::move(handle));
    ASSERT_TRUE(session.UseBase(0x378));
    ServerSetup setup;
    setup.loop.raisePriority = false;
    session.Build(host, ProgramOptions{}, setup);
    auto device = std::make_unique<EchoDevice>();
    EchoDevice& echo = *device;
    session.Devices().Add(std::move(device), {60});
    const size_t threads = ThreadCount();
    session.Start();
    if (stuck) {
      // Many reads, not just one, so that the stop meets a link already caught in its wait.
      while (port->statusReads < 10000)
        std::this_thread::yield();
    } else {
      // serving turns true before the first data byte is taken, so the stop may also land while
      // data still arrives. In both cases the status byte has yet to be sent.
      while (!echo.serving)
        std::this_thread::yield();
    }
    session.Stop();
    EXPECT_FALSE(session.Running());
    EXPECT_EQ(session.EndReason(), "");  // stopped, not lost
    EXPECT_EQ(echo.closeAlls, 1);
    EXPECT_FALSE(session.Port().IsOpen());
    EXPECT_EQ(ThreadCount(), threads);
    if (sim) {
      // The reply was broken off: the handheld never got its status byte.
      for (const SimOutcome& o : sim->Outcomes())
        EXPECT_FALSE(FormatOutcome(o).starts_with("status=0"));
      EXPECT_EQ(sim->ViolationText(), "");
    }
  }
}

// Reads the options at the start and at the end of each message: all fields carry the same
// generation, and the generation does not move within the exchange.
class OptionsProbe final : public Device {
 public:
  explicit OptionsProbe(ServerContext& context) : context_(context) {}
  std::vector<int> generations;  // one per exchange, the service thread's until it has ended
  int torn = 0;
  // The generations published so far; the first exchange waits for two more than it saw, so that
  // a busy machine cannot serve every exchange before the first change is published.
  const std::atomic<int>* published = nullptr;

  Served Serve(MessageLink& msg) override {
    const int first = Generation();
    msg.SkipData();
    msg.ReplyOk();
    if (Generation() != first || first < 0) ++torn;
    if (generations.empty() && published) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (published->load() < first + 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    generations.push_back(first);
    return Served::reply;
  }
  void CloseAll() override {}

 private:
  // Gives the generation, or -1 when the fields do not match. Fields 7, 7 and "7" give 7, but 7, 7
  // and "6" give -1. The options are read anew at each call, so two calls can be compared.
  int Generation() const {
    const ProgramOptions& o = context_.options;
    if (o.tabWidth != o.autoSaveInt || o.comPort != std::to_string(o.tabWidth)) return -1;
    return o.tabWidth;
  }
  ServerContext& context_;
};

TEST(ServiceSession, OptionsChangedWhileExchangesRunReachEachExchangeAsOneSnapshot) {
  SessionRig rig;
  ASSERT_TRUE(rig.session->UseBase(0x378));
  ServerSetup setup;
  setup.loop.raisePriority = false;
  rig.options.tabWidth = rig.options.autoSaveInt = 0;
  rig.options.comPort = "0";
  rig.session->Build(rig.host, rig.options, setup);
  auto device = std::make_unique<OptionsProbe>(rig.session->Context());
  OptionsProbe& probe = *device;
  std::atomic<int> published = 0;
  probe.published = &published;
  rig.session->Devices().Add(std::move(device), {60});
  constexpr int kExchanges = 300;
  for (int i = 0; i < kExchanges; ++i)
    rig.sim->Queue(Msg(60, 4, 1, 8, Bytes(16)));
  rig.session->Start();
  ProgramOptions o = rig.options;
  for (int g = 1; rig.session->Running(); ++g) {
    o.tabWidth = o.autoSaveInt = g;
    o.comPort = std::to_string(g);
    rig.session->PublishOptions(o);
    published = g;
    std::this_thread::yield();
  }
  rig.session->Stop();
  EXPECT_EQ(probe.torn, 0);
  ASSERT_EQ(probe.generations.size(), static_cast<size_t>(kExchanges));
  // The changes did arrive while the handheld was served, in the order they were made.
  EXPECT_TRUE(std::is_sorted(probe.generations.begin(), probe.generations.end()));
  EXPECT_GT(probe.generations.back(), probe.generations.front());
}

// The window asks the session, never a device, what it serves and what is open.
TEST(ServiceSession, AnswersForItsServedFolderItsOpenFilesAndTheirReset) {
  TempDir program, served;
  WriteText(program / "Vexil2.red", "*.DAT = sub\n");
  std::filesystem::create_directory(served / "sub");
  WriteText(served / "sub" / "A.DAT", "x\r\n");

  SessionRig rig;
  EXPECT_EQ(rig.session->ServedFolder(), std::filesystem::current_path());
  EXPECT_EQ(rig.session->OpenFileCount(), 0);  // nothing built yet
  ASSERT_TRUE(rig.session->UseBase(0x378));
  ServerSetup setup = DefaultServerSetup(program.path());
  setup.dir = std::filesystem::relative(served.path());
  ASSERT_TRUE(setup.dir.is_relative());
  setup.loop.raisePriority = false;
  rig.session->Build(rig.host, rig.options, setup);
  EXPECT_TRUE(rig.session->ServedFolder().is_absolute());
  EXPECT_TRUE(std::filesystem::equivalent(rig.session->ServedFolder(), served.path()));

  // A.DAT is found through the program folder's redirection table.
  rig.sim->Queue(Msg(device::kData, command::kOpen, 1, 256,
                     WriteOpenInfo(TInfo{0, mode::kInputDisplay, "A.DAT"})));
  rig.sim->Queue(Msg(device::kData, command::kOpen, 2, 256,
                     WriteOpenInfo(TInfo{0, mode::kOutputDisplay, "B.DAT"})));
  rig.session->Start();
  rig.session->AwaitEnd();
  ASSERT_EQ(rig.Outcomes().size(), 2u);
  EXPECT_EQ(rig.Outcomes()[0].substr(0, 8), "status=0");
  EXPECT_TRUE(std::filesystem::exists(served / "sub" / "B.DAT"));
  EXPECT_EQ(rig.session->OpenFileCount(), 2);

  bool done = false;
  rig.session->ResetSlotbus([&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(rig.session->OpenFileCount(), 0);
}

}  // namespace
}  // namespace vexil::test
