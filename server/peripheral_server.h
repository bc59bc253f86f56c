// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The peripheral server as one object: the devices of this build, the message framing with its
// trace going to the Host, and the service thread. The port, the link and the Host stay the
// caller's and outlive the server.

#include <filesystem>
#include <memory>
#include <string>

#include "link/bus_link.h"
#include "link/framing.h"
#include "server/command_proc.h"
#include "server/device.h"
#include "server/dispatch.h"
#include "server/exchange_feed.h"
#include "server/host.h"
#include "server/session_recorder.h"

namespace vexil {

// The census's words for a code no device serves: "device 12 is the PR-510 printer: turn on ...".
std::string CensusText(uint8_t dc, const CensusAdvice& advice);

class PeripheralServer {
 public:
  // An empty device table; BuildServer fills it with this build's devices.
  PeripheralServer(BusLink& link, Host& host, const ProgramOptions& options, ServerSetup setup);
  ~PeripheralServer();

  ServerContext& Context() { return context_; }
  const ServerContext& Context() const { return context_; }
  DeviceTable& Devices() { return devices_; }
  const DeviceTable& Devices() const { return devices_; }
  TCommandProc& Proc() { return proc_; }

  void Start() { proc_.Start(); }
  void Terminate() { proc_.Terminate(); }
  void WaitFor() { proc_.WaitFor(); }
  void CloseAllDevices() { devices_.CloseAllDevices(); }
  // Records every exchange from now on (set before Start; not owned).
  void SetRecorder(SessionRecorder* recorder);
  // Hands every exchange to the feed from now on (set before Start; not owned).
  void SetFeed(ExchangeFeed* feed);
  // Whether a device of this server answers the code with the options as they are.
  bool Serves(uint8_t dc) const;

 private:
  class HostLog final : public BusLog {
   public:
    explicit HostLog(BusLog* trace) : trace_(trace) {}
    bool LogOpen() override { return recorder_ || (trace_ && trace_->LogOpen()); }
    void AddLog(const std::string& line) override {
      if (recorder_) recorder_->TraceLine(line);
      if (trace_ && trace_->LogOpen()) trace_->AddLog(line);
    }
    SessionRecorder* recorder_ = nullptr;

   private:
    BusLog* trace_;
  };

  // Every exchange's end goes to the recorder and the feed; the first time the handheld
  // addresses a code no device serves, the status bar says so (the device census).
  class Watch final : public ExchangeObserver {
   public:
    Watch(PeripheralServer& server, CensusAdvice advice)
        : server_(server), advice_(std::move(advice)) {}
    void ExchangeEnded(const PAB& pab, End end, const std::string& failure) override;
    SessionRecorder* recorder_ = nullptr;
    ExchangeFeed* feed_ = nullptr;

   private:
    PeripheralServer& server_;
    CensusAdvice advice_;
    bool told_[256] = {};
  };

  ServerContext context_;
  DeviceTable devices_;
  HostLog log_;
  Watch watch_;
  MessageLink msg_;
  TCommandProc proc_;  // last: its thread ends before the rest goes
};

// Adds every device this build serves to the server's table. Each device module adds its one
// registration here.
void RegisterDevices(PeripheralServer& server);

// The server with its devices, stopped.
std::unique_ptr<PeripheralServer> BuildServer(BusLink& link, Host& host,
                                              const ProgramOptions& options, ServerSetup setup);

}  // namespace vexil
