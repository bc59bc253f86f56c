#pragma once
// What the main window needs from the bus side: detection and its outcome text, the model probe,
// the service thread and the shutdown steps. One object owns the port for the whole run; the
// window drives it only from the main thread, and never while the service thread serves an
// exchange (except for the reset command and the close).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/vexil/options.h"
#include "link/detection.h"
#include "server/host.h"

namespace vexil {
class DeviceTable;
class SimBus;
}  // namespace vexil

namespace vexil::app {

class BusSession {
 public:
  virtual ~BusSession() = default;

  // -1: the port layer could not be opened; 0: no Linkbox; otherwise the base found. Runs once.
  virtual int FindInterface(int basePort) = 0;
  // The console's lines for the outcome of FindInterface.
  virtual DetectionText Describe(int found) const = 0;
  // True when a QX-60 answers, false for an RZ-20.
  virtual bool ProbeModel() = 0;

  // The service thread; started only after a Linkbox was found. host and options stay the
  // caller's and outlive the thread.
  virtual void StartService(Host& host, ProgramOptions& options) = 0;
  virtual bool ServiceRunning() const = 0;
  virtual void TerminateService() = 0;

  virtual void CloseAllDevices() = 0;
  // Files the disk devices hold open for the handheld.
  virtual int OpenFileCount() const = 0;
  virtual void ReleaseLines() = 0;
  virtual bool DriverOpened() const = 0;
  virtual void CloseDriver() = 0;
  // Frees a stuck bus: release, wait for the handheld, strobe. Only with the service running.
  virtual void ResetSlotbus() = 0;
  // The calibrated busy-loop factor of the link's microsecond waits (the log's "SDelay").
  virtual uint32_t SDelay() const = 0;

  // The simulated Slotbus when the port is one; nullptr otherwise.
  virtual SimBus* Simulator() { return nullptr; }
  // Called with the server's device table before the service thread starts, to serve more
  // devices than this build registers.
  virtual void OnServerBuilt(std::function<void(DeviceTable&)> f) { (void)f; }
};

// The bus side over the port layer portSpec names (VEXIL_PORT syntax); empty: the one VEXIL_PORT
// names, else the default.
// paced: a simulated Slotbus also lets its longer waits pass in real time (for a program that
// people watch; tests leave it in virtual time). Throws vexil::Error for a choice that names no
// port layer or a script that cannot be read.
// serverDir is the folder the handheld's file names start from (empty: the current folder).
std::unique_ptr<BusSession> MakeBusSession(const std::string& portSpec, bool paced = false,
                                           const std::filesystem::path& serverDir = {});

}  // namespace vexil::app
