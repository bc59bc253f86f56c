#include "app/bus_session.h"

#include "common/vexil/error.h"
#include "link/bus_link.h"
#include "link/port_factory.h"

namespace vexil::app {
namespace {

class LinkBusSession final : public BusSession {
 public:
  explicit LinkBusSession(PortHandle handle)
      : handle_(std::move(handle)), link_(*handle_.port), finder_(link_) {}

  ~LinkBusSession() override {
    // The tray's Exit skips the close path: the thread still ends before the port goes.
    TerminateService();
  }

  int FindInterface(int basePort) override {
    found_ = finder_.FindInterface(static_cast<uint32_t>(std::max(basePort, 0)));
    if (found_ > 0) {
      link_.SetBase(static_cast<uint16_t>(found_));
      link_.CalibrateDelay();
    }
    return found_;
  }
  DetectionText Describe(int found) const override {
    return DescribeDetection(found, finder_.Tried(), *handle_.port);
  }
  bool ProbeModel() override { return vexil::ProbeModel(link_); }

  void StartService(Host&, ProgramOptions&) override {}
  bool ServiceRunning() const override { return false; }
  void TerminateService() override {}
  void CloseAllDevices() override {}
  int OpenFileCount() const override { return 0; }

  void ReleaseLines() override { link_.ReleaseLines(); }
  bool DriverOpened() const override { return vexil::DriverOpened(*handle_.port); }
  void CloseDriver() override { vexil::CloseDriver(*handle_.port); }
  void ResetSlotbus() override { link_.ResetSlotbus(); }
  uint32_t SDelay() const override { return link_.DelayFactor(); }
  SimBus* Simulator() override { return handle_.sim; }

 private:
  PortHandle handle_;
  BusLink link_;
  InterfaceFinder finder_;
  int found_ = 0;
};

}  // namespace

std::unique_ptr<BusSession> MakeBusSession(const std::string& portSpec) {
  if (portSpec.empty()) return std::make_unique<LinkBusSession>(MakePortLayer());
  PortSpec spec;
  std::string error;
  if (!ParsePortSpec(portSpec, spec, error)) throw Error(error);
  return std::make_unique<LinkBusSession>(MakePortLayer(spec));
}

}  // namespace vexil::app
