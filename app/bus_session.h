#pragma once
// What the main window needs from the bus side: detection, the model probe, the service thread
// and the shutdown steps. One object owns the port for the whole run; the window drives it only
// from the main thread, and never while the service thread serves an exchange (except for the
// reset command and the close).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/vexil/options.h"

namespace vexil::app {

class BusSession {
 public:
  virtual ~BusSession() = default;

  // -1: the port driver could not be opened; 0: no Linkbox; otherwise the base found. Runs once.
  virtual int FindInterface(int basePort) = 0;
  // The base addresses the detection tested, in test order.
  virtual std::vector<uint32_t> TriedPorts() const = 0;
  // True when a QX-60 answers, false for an RZ-20.
  virtual bool ProbeModel() = 0;

  // The service thread; started only after a Linkbox was found. options stays owned by the
  // caller and outlives the thread.
  virtual void StartService(ProgramOptions& options) = 0;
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

  // The bus trace ("Create LOG"); OpenLog returns false when the file cannot be created.
  virtual bool OpenLog() = 0;
  virtual void AddLog(const std::string& line) = 0;
  virtual void CloseLog() = 0;
  // The calibrated busy-loop factor of the link's microsecond waits.
  virtual long SDelay() const = 0;
};

// The bus side for this build: the port named by portSpec (see the README; empty selects the
// default), or, with no usable port layer, one whose driver never opens.
std::unique_ptr<BusSession> MakeBusSession(const std::string& portSpec);

}  // namespace vexil::app
