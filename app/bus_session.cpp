#include "app/bus_session.h"

#include <chrono>
#include <thread>

#include "common/vexil/error.h"
#include "link/bus_link.h"
#include "link/port_factory.h"
#include "server/disk_device.h"
#include "server/file_names.h"
#include "server/peripheral_server.h"

namespace vexil::app {
namespace {

// The simulated Slotbus runs in virtual time, which would let the idle service loop spin a core
// in a program meant to be watched. This port passes everything to the simulator and lets the
// longer waits (the idle poll, detection's settling times) take their real time as well, while
// a transfer's microsecond waits stay virtual.
class PacedPort final : public PortIo {
 public:
  explicit PacedPort(std::unique_ptr<PortIo> inner) : inner_(std::move(inner)), clock_(*inner_) {}

  bool Open() override { return inner_->Open(); }
  bool IsOpen() const override { return inner_->IsOpen(); }
  void Close() override { inner_->Close(); }
  uint16_t NumPorts() override { return inner_->NumPorts(); }
  void SelectPort(uint16_t n) override { inner_->SelectPort(n); }
  uint16_t SelectedBase() override { return inner_->SelectedBase(); }
  void AddNewLpt(uint16_t base) override { inner_->AddNewLpt(base); }
  uint8_t Read(uint16_t port) override { return inner_->Read(port); }
  void Write(uint16_t port, uint8_t value) override { inner_->Write(port, value); }
  std::string Name() const override { return inner_->Name(); }
  std::string Reason() const override { return inner_->Reason(); }
  Clock& GetClock() override { return clock_; }

 private:
  class PacedClock final : public Clock {
   public:
    explicit PacedClock(PortIo& port) : inner_(port.GetClock()) {}
    std::chrono::nanoseconds Now() override { return inner_.Now(); }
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
    static void Pace(std::chrono::nanoseconds d) {
      if (d >= std::chrono::milliseconds(1)) std::this_thread::sleep_for(d);
    }

    Clock& inner_;
  };

  std::unique_ptr<PortIo> inner_;
  PacedClock clock_;
};

class LinkBusSession final : public BusSession {
 public:
  LinkBusSession(PortHandle handle, bool paced, std::filesystem::path serverDir)
      : serverDir_(std::move(serverDir)),
        handle_(std::move(handle)),
        port_(paced ? std::make_unique<PacedPort>(std::move(handle_.port))
                    : std::move(handle_.port)),
        link_(*port_),
        finder_(link_) {}

  ~LinkBusSession() override {
    // The tray's Exit skips the close path: the thread still ends before the port goes.
    server_.reset();
    if (closePending_) vexil::CloseDriver(*port_);
  }

  int FindInterface(int basePort) override {
    const int found = finder_.FindInterface(static_cast<uint32_t>(std::max(basePort, 0)));
    if (found > 0) {
      link_.SetBase(static_cast<uint16_t>(found));
      link_.CalibrateDelay();
    }
    return found;
  }
  DetectionText Describe(int found) const override {
    return DescribeDetection(found, finder_.Tried(), *port_);
  }
  bool ProbeModel() override { return vexil::ProbeModel(link_); }

  void StartService(Host& host, ProgramOptions& options) override {
    if (server_) return;
    link_.SetTiming({options.waitRcv, options.waitTmt, options.useTimer});
    ServerSetup setup;
    setup.dir = serverDir_;
    const std::filesystem::path folder = ProgramFolder();
    setup.redirectionFile = RedirectionFileIn(folder).string();
    setup.tokenFile = (folder / "Vexil2.CRN").string();
    setup.loop.raisePriority = handle_.sim == nullptr;  // pointless against the simulator
    server_ = BuildServer(link_, host, options, std::move(setup));
    if (onServerBuilt_) onServerBuilt_(server_->Devices());
    server_->Start();
  }
  bool ServiceRunning() const override { return server_ && server_->Proc().Running(); }
  void TerminateService() override {
    if (server_) server_->Terminate();
  }
  void CloseAllDevices() override {
    if (server_) server_->CloseAllDevices();
  }
  int OpenFileCount() const override {
    // Read while the handheld is idle (at the close), so the count is not moving.
    if (!server_) return 0;
    const auto* disk = dynamic_cast<const DiskDevice*>(server_->Devices().Find(device::kProgram));
    return disk ? disk->OpenCount() : 0;
  }

  void ReleaseLines() override { link_.ReleaseLines(); }
  bool DriverOpened() const override { return vexil::DriverOpened(*port_); }
  void CloseDriver() override {
    // The loop was asked to end and does so at its next test. When it does not end soon it is
    // held by a window call further down this very stack (a key wait that the close broke into);
    // the port then closes once the thread has ended, when the session goes.
    if (server_) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      while (server_->Proc().Running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (server_->Proc().Running()) {
        closePending_ = true;
        return;
      }
    }
    vexil::CloseDriver(*port_);
  }
  void ResetSlotbus() override { link_.ResetSlotbus(); }
  uint32_t SDelay() const override { return link_.DelayFactor(); }
  SimBus* Simulator() override { return handle_.sim; }
  void OnServerBuilt(std::function<void(DeviceTable&)> f) override {
    onServerBuilt_ = std::move(f);
  }

 private:
  std::filesystem::path serverDir_;
  PortHandle handle_;
  std::unique_ptr<PortIo> port_;
  BusLink link_;
  InterfaceFinder finder_;
  bool closePending_ = false;
  std::function<void(DeviceTable&)> onServerBuilt_;
  std::unique_ptr<PeripheralServer> server_;  // last: its thread ends before the rest goes
};

}  // namespace

std::unique_ptr<BusSession> MakeBusSession(const std::string& portSpec, bool paced,
                                           const std::filesystem::path& serverDir) {
  PortHandle handle;
  if (portSpec.empty()) {
    handle = MakePortLayer();
  } else {
    PortSpec spec;
    std::string error;
    if (!ParsePortSpec(portSpec, spec, error)) throw Error(error);
    handle = MakePortLayer(spec);
  }
  const bool pace = paced && handle.sim != nullptr;
  return std::make_unique<LinkBusSession>(std::move(handle), pace, serverDir);
}

}  // namespace vexil::app
