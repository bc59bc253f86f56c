#include "app/bus_session.h"

namespace vexil::app {
namespace {

// This build has no port layer yet: the driver never opens, so the window reports it and
// everything but the bus works.
class NoPortSession final : public BusSession {
 public:
  int FindInterface(int) override { return -1; }
  std::vector<uint32_t> TriedPorts() const override { return {}; }
  bool ProbeModel() override { return false; }
  void StartService(ProgramOptions&) override {}
  bool ServiceRunning() const override { return false; }
  void TerminateService() override {}
  void CloseAllDevices() override {}
  int OpenFileCount() const override { return 0; }
  void ReleaseLines() override {}
  bool DriverOpened() const override { return false; }
  void CloseDriver() override {}
  void ResetSlotbus() override {}
  bool OpenLog() override { return false; }
  void AddLog(const std::string&) override {}
  void CloseLog() override {}
  long SDelay() const override { return 0; }
};

}  // namespace

std::unique_ptr<BusSession> MakeBusSession(const std::string&) {
  return std::make_unique<NoPortSession>();
}

}  // namespace vexil::app
