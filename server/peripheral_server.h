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
#include "server/host.h"
#include "server/session_recorder.h"

namespace vexil {

struct ServerSetup {
  std::filesystem::path dir;    // the server's current folder; empty: the process's
  std::string redirectionFile;  // empty: no redirection
  std::string tokenFile;        // BASIC token extensions; empty: none
  ServiceLoopSettings loop;
};

class PeripheralServer {
 public:
  // An empty device table; BuildServer fills it with this build's devices.
  PeripheralServer(BusLink& link, Host& host, const ProgramOptions& options, ServerSetup setup);
  ~PeripheralServer();

  ServerContext& Context() { return context_; }
  DeviceTable& Devices() { return devices_; }
  const DeviceTable& Devices() const { return devices_; }
  TCommandProc& Proc() { return proc_; }

  void Start() { proc_.Start(); }
  void Terminate() { proc_.Terminate(); }
  void WaitFor() { proc_.WaitFor(); }
  void CloseAllDevices() { devices_.CloseAllDevices(); }
  // Records every exchange from now on (set before Start; not owned).
  void SetRecorder(SessionRecorder* recorder);

 private:
  class HostLog final : public BusLog {
   public:
    explicit HostLog(Host& host) : host_(host) {}
    bool LogOpen() override { return recorder_ || host_.LogOpen(); }
    void AddLog(const std::string& line) override {
      if (recorder_) recorder_->TraceLine(line);
      if (host_.LogOpen()) host_.AddLog(line);
    }
    SessionRecorder* recorder_ = nullptr;

   private:
    Host& host_;
  };

  ServerContext context_;
  DeviceTable devices_;
  HostLog log_;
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
