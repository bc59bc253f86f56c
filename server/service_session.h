// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One serving of the Slotbus from start to end: the port layer, the link on it, the server (its
// device table and message layer), the service thread and the options the thread serves with.
// The desktop program, `vexil serve` and `vexil sim` only call it.
//
// The owner (the thread that made the session) detects, builds, starts and stops; while the
// service thread runs, the owner touches the bus only through Post and Call, which run work on
// the service thread between two exchanges. Options are published as an immutable snapshot: the
// service thread takes the newest once per exchange, so an exchange never sees half a change.
//
// Stop ends everything in one order, whatever the bus is doing: the service thread ends (every
// wait of the link honours the request) and is joined, then every device closes, then the lines
// are released, then the port closes. A Host whose calls can block the service thread (a window
// waiting for a key) must let them go before Stop.
//
// Devices: Build fills the table with this build's devices (RegisterDevices, server/
// peripheral_server.cpp, one line per device); a program or test adds more through Devices()
// between Build and Start.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/vexil/options.h"
#include "link/bus_link.h"
#include "link/detection.h"
#include "link/port_factory.h"
#include "server/peripheral_server.h"

namespace vexil {

class ServiceSession {
 public:
  // The port is not opened yet: FindInterface (or UseBase) opens it.
  explicit ServiceSession(PortHandle port);
  ~ServiceSession();
  ServiceSession(const ServiceSession&) = delete;
  ServiceSession& operator=(const ServiceSession&) = delete;

  PortIo& Port() { return *port_; }
  BusLink& Link() { return link_; }
  const BusLink& Link() const { return link_; }
  SimBus* Simulator() const { return sim_; }

  // ---- detection, by the owner while the service is not running ----
  // Calibrates the link's delay, then looks for the Linkbox: the base found (it becomes the
  // link's), 0 when none answers, -1 when the port layer cannot be opened or fails.
  int FindInterface(uint32_t basePort);
  DetectionText Describe(int found, const DetectionAdvice& advice = WindowAdvice()) const;
  bool ProbeModel();  // true for a QX-60, false for an RZ-20
  // Opens the port and serves base without looking for the Linkbox; false when it cannot open.
  bool UseBase(uint16_t base);

  // ---- the server, by the owner before Start ----
  // Builds the server with this build's devices, serving with options from now on. host
  // outlives the session. A second call does nothing.
  void Build(Host& host, const ProgramOptions& options, ServerSetup setup);
  bool Built() const { return server_ != nullptr; }
  DeviceTable& Devices() { return server_->Devices(); }
  const DeviceTable& Devices() const { return server_->Devices(); }
  ServerContext& Context() { return server_->Context(); }
  // The folder the server serves, absolute (the current folder before Build).
  std::filesystem::path ServedFolder() const;
  // The handheld's files the devices hold open; from any thread.
  int OpenFileCount() const { return server_ ? server_->Devices().OpenFiles() : 0; }
  void SetRecorder(SessionRecorder* recorder) { server_->SetRecorder(recorder); }
  void SetFeed(ExchangeFeed* feed) { server_->SetFeed(feed); }
  // Called on the service thread as the loop ends, with EndReason (empty after a Stop).
  void OnEnded(std::function<void(const std::string&)> f) { onEnded_ = std::move(f); }

  // ---- options, from any thread ----
  void PublishOptions(const ProgramOptions& options);
  std::shared_ptr<const ProgramOptions> PublishedOptions() const;

  // ---- the service ----
  // After Build and a Linkbox found. After the loop has ended (or a Stop), detect again first.
  void Start();
  // Ends the service thread, closes the devices, releases the lines, closes the port. Returns
  // at once when nothing runs; safe to call again.
  void Stop();
  // Only asks the service thread to end, and returns at once.
  void RequestStop() {
    if (server_) server_->Terminate();
  }
  bool Running() const { return server_ && server_->Proc().Running(); }
  // Waits until the loop has ended on its own (a peer that finished, a port that failed).
  void AwaitEnd() {
    if (server_) server_->WaitFor();
  }
  // Why the loop ended on its own ("Linkbox lost: ..." for a port that failed); empty otherwise.
  std::string EndReason() const { return server_ ? server_->Proc().EndReason() : std::string(); }
  uint64_t Exchanges() const { return server_ ? server_->Proc().Exchanges() : 0; }

  // ---- work on the service thread, from any thread ----
  // Runs work between two exchanges and returns at once; what it throws is shown in the status
  // bar. When the service is not running, work runs at once on the calling thread.
  void Post(std::function<void()> work);
  // As Post, but waits until work has run and rethrows what it threw. Never call it from a
  // thread the service thread may be waiting for (the desktop program's main thread: Post).
  void Call(std::function<void()> work);
  // Resets the Slotbus and closes every device between two exchanges, then calls done (on the
  // service thread; at once when the service is not running).
  void ResetSlotbus(std::function<void()> done);

 private:
  void Enqueue(std::function<void()> work);
  void RunQueued(bool last);
  void TakeOptions();
  void ApplyTiming(const ProgramOptions& o);

  PortHandle handle_;
  PortIo* port_;
  SimBus* sim_;
  BusLink link_;
  InterfaceFinder finder_;
  bool based_ = false;  // the link has a Linkbox's base: the lines are the PC's to release
  WindowRole* window_ = nullptr;
  std::function<void(const std::string&)> onEnded_;

  mutable std::mutex optionsMutex_;
  std::shared_ptr<const ProgramOptions> published_;
  // The service thread's: the snapshot in use and the copy the devices read.
  std::shared_ptr<const ProgramOptions> taken_;
  ProgramOptions exchangeOptions_;

  std::mutex workMutex_;
  std::vector<std::function<void()>> work_;
  bool accepting_ = false;  // the service thread will run queued work
  std::thread::id serviceThread_;

  std::unique_ptr<PeripheralServer> server_;  // last: its thread ends before the rest goes
};

}  // namespace vexil
