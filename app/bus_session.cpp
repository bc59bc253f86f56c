// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/bus_session.h"

#include <chrono>
#include <thread>

#include "common/vexil/error.h"
#include "link/port_factory.h"
#include "server/file_names.h"
#include "server/server_setup.h"
#include "server/service_session.h"

namespace vexil::app {
namespace {

// The simulated Slotbus runs in virtual time, which would let the idle service loop spin a core
// in a program meant to be watched. This port passes everything to the simulator and lets the
// longer waits (the idle poll, detection's settling times) take their real time as well, while
// a transfer's microsecond waits stay virtual.
class PacedPort final : public ForwardingPortIo {
 public:
  // The base keeps a reference to the simulator, which owned_ then holds.
  explicit PacedPort(std::unique_ptr<PortIo> inner)
      : ForwardingPortIo(*inner), owned_(std::move(inner)), clock_(inner_) {}

  // Code that takes its clock from this port gets the paced one, which is how its waits come to
  // last in real time.
  Clock& GetClock() override { return clock_; }

 private:
  class PacedClock final : public Clock {
   public:
    explicit PacedClock(PortIo& port) : inner_(port.GetClock()) {}
    std::chrono::nanoseconds Now() override { return inner_.Now(); }
    // Virtual time advances first, then the thread really sleeps for the same span.
    void Sleep(std::chrono::nanoseconds d) override {
      inner_.Sleep(d);
      Pace(d);
    }
    void Idle(std::chrono::nanoseconds d) override {
      inner_.Idle(d);
      Pace(d);
    }
    void Spin(uint64_t n) override { inner_.Spin(n); }

   private:
    // The threshold is 1 ms: a 500 microsecond wait returns at once, a 20 ms wait blocks for about
    // 20 ms.
    static void Pace(std::chrono::nanoseconds d) {
      if (d >= std::chrono::milliseconds(1)) std::this_thread::sleep_for(d);
    }

    Clock& inner_;
  };

  // Declared before clock_, so it is destroyed after it: clock_ refers to a clock obtained from
  // the port held here.
  std::unique_ptr<PortIo> owned_;
  PacedClock clock_;
};

class LinkBusSession final : public BusSession {
 public:
  LinkBusSession(PortHandle handle, std::filesystem::path serverDir)
      : serverDir_(std::move(serverDir)), session_(std::move(handle)) {}

  int FindInterface(int basePort) override {
    // A negative base is raised to 0 first; cast directly, -1 would become 4294967295.
    return session_.FindInterface(static_cast<uint32_t>(std::max(basePort, 0)));
  }
  DetectionText Describe(int found) const override { return session_.Describe(found); }
  bool ProbeModel() override { return session_.ProbeModel(); }

  void PrepareService(Host& host, const ProgramOptions& options) override {
    if (session_.Built()) return;
    ServerSetup setup = DefaultServerSetup(ProgramFolder());
    setup.dir = serverDir_.empty() ? offeredDir_ : serverDir_;
    setup.loop.raisePriority = session_.Simulator() == nullptr;  // pointless against it
    session_.Build(host, options, std::move(setup));
    session_.OnEnded(onEnded_);
    if (feed_) session_.SetFeed(feed_);
    if (onServerBuilt_) onServerBuilt_(session_.Devices());
    // Taken before the service thread exists: the window reads the copy, never the table.
    outline_.devices = session_.Devices().Entries();
    outline_.folder = session_.ServedFolder();
  }
  ServerOutline Outline() const override {
    return session_.Built() ? outline_ : BusSession::Outline();
  }
  void StartService(Host& host, const ProgramOptions& options) override {
    if (session_.Running()) return;
    PrepareService(host, options);
    session_.PublishOptions(options);
    session_.Start();
  }
  bool ServiceRunning() const override { return session_.Running(); }
  void PublishOptions(const ProgramOptions& options) override { session_.PublishOptions(options); }
  void OnServiceEnded(std::function<void(const std::string&)> f) override {
    onEnded_ = std::move(f);
  }
  void StopService() override { session_.Stop(); }
  void AskServiceToStop() override { session_.RequestStop(); }
  int OpenFileCount() const override { return session_.OpenFileCount(); }
  void ResetSlotbus(std::function<void()> done) override { session_.ResetSlotbus(std::move(done)); }
  uint32_t SDelay() const override { return session_.Link().DelayFactor(); }
  void ReloadRedirection(const std::string& file) override {
    if (!session_.Built()) return;
    session_.Post([this, file] { session_.Context().redirection.LoadRedirection(file); });
  }
  void OfferServedFolder(const std::filesystem::path& dir) override { offeredDir_ = dir; }
  SimBus* Simulator() override { return session_.Simulator(); }
  void SetExchangeFeed(ExchangeFeed* feed) override { feed_ = feed; }
  void OnServerBuilt(std::function<void(DeviceTable&)> f) override {
    onServerBuilt_ = std::move(f);
  }

 private:
  std::filesystem::path serverDir_;   // given where the bus side was made
  std::filesystem::path offeredDir_;  // the window's, when none was given
  std::function<void(DeviceTable&)> onServerBuilt_;
  std::function<void(const std::string&)> onEnded_;
  ServerOutline outline_;
  ExchangeFeed* feed_ = nullptr;
  ServiceSession session_;  // last: the service ends before the rest goes
};

}  // namespace

// Filters at call time, so one outline serves changing options; the order of devices is kept.
std::vector<DeviceEntry> ServerOutline::Answering(const ProgramOptions& options) const {
  std::vector<DeviceEntry> answering;
  for (const DeviceEntry& e : devices) {
    if (!OptionsSilence(e.code, options)) answering.push_back(e);
  }
  return answering;
}

ServerOutline BusSession::Outline() const {
  return {{}, AbsoluteServedFolder({})};
}

std::unique_ptr<BusSession> MakeBusSession(const std::string& portSpec, bool paced,
                                           const std::filesystem::path& serverDir) {
  PortHandle handle;
  if (portSpec.empty()) {
    handle = MakePortLayer();
  } else {
    PortSpec spec;
    std::string error;
    // The parser's message becomes the exception's text, so a bad choice fails here before any
    // port is made.
    if (!ParsePortSpec(portSpec, spec, error)) throw Error(error);
    handle = MakePortLayer(spec);
  }
  // For a real port paced has no effect. The wrapper takes over the simulator's ownership and
  // becomes the port, while handle.sim is left as it is.
  if (paced && handle.sim != nullptr)
    handle.port = std::make_unique<PacedPort>(std::move(handle.port));
  return std::make_unique<LinkBusSession>(std::move(handle), serverDir);
}

}  // namespace vexil::app
