// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main window needs from the bus side: detection and its outcome text, the model probe,
// the service and its one shutdown. Over a real port it is a thin layer on the server's
// ServiceSession; the window calls it only from the main thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/vexil/options.h"
#include "link/detection.h"
#include "server/dispatch.h"
#include "server/host.h"

namespace vexil {
class ExchangeFeed;
class SimBus;
}  // namespace vexil

namespace vexil::app {

// What a built server serves, taken as it was built (its table changes no more after that):
// every registered device code with its title, lowest first, and the folder the handheld's file
// names start from.
struct ServerOutline {
  std::vector<DeviceEntry> devices;
  std::filesystem::path folder;
  // The devices that answer under options.
  std::vector<DeviceEntry> Answering(const ProgramOptions& options) const;
};

class BusSession {
 public:
  virtual ~BusSession() = default;

  // -1: the port layer could not be opened; 0: no Linkbox; otherwise the base found. After the
  // service has been stopped, a second call detects again.
  virtual int FindInterface(int basePort) = 0;
  // The console's lines for the outcome of FindInterface.
  virtual DetectionText Describe(int found) const = 0;
  // True when a QX-60 answers, false for an RZ-20.
  virtual bool ProbeModel() = 0;

  // Builds the server with its devices without starting it (StartService builds it too); a
  // second call does nothing. host stays the caller's and outlives the session.
  virtual void PrepareService(Host& host, const ProgramOptions& options) {
    (void)host;
    (void)options;
  }
  // The server's outline once it is built; before, no devices and the current folder.
  virtual ServerOutline Outline() const;
  // The service thread; started only after a Linkbox was found. host stays the caller's and
  // outlives the session; the options are copied (PublishOptions hands over later changes).
  virtual void StartService(Host& host, const ProgramOptions& options) = 0;
  virtual bool ServiceRunning() const = 0;
  // From now on every exchange serves with these options (from the next exchange on).
  virtual void PublishOptions(const ProgramOptions& options) = 0;
  // Called on the service thread when the service ends, with why it ended on its own ("Linkbox
  // lost: ..."); empty when it was stopped. Set before StartService.
  virtual void OnServiceEnded(std::function<void(const std::string&)> f) = 0;
  // Ends the service thread, then closes every device, releases the lines and closes the port.
  virtual void StopService() = 0;
  // Only asks the service thread to end and returns at once (StopService, later, does the rest).
  virtual void AskServiceToStop() = 0;

  // Files the disk devices hold open for the handheld.
  virtual int OpenFileCount() const = 0;
  // Frees a stuck bus between two exchanges (release, wait for the handheld, strobe) and closes
  // every device; then done runs, on the service thread. Only with the service running.
  virtual void ResetSlotbus(std::function<void()> done) = 0;
  // The calibrated busy-loop factor of the link's microsecond waits (the log's "SDelay").
  virtual uint32_t SDelay() const = 0;
  // The user saved a redirection file: the server takes its table from it between two
  // exchanges.
  virtual void ReloadRedirection(const std::string& file) { (void)file; }

  // Hands every exchange to feed (the bus monitor) from the service's start on; set before
  // PrepareService. feed outlives the session.
  virtual void SetExchangeFeed(ExchangeFeed* feed) { (void)feed; }

  // The folder to serve when the bus side was made without one; taken when the server is built.
  virtual void OfferServedFolder(const std::filesystem::path& dir) { (void)dir; }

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
