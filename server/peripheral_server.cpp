#include "server/peripheral_server.h"

#include "server/console/console_devices.h"
#include "server/disk/disk_device.h"
#include "server/serial/serial_device.h"

namespace vexil {

PeripheralServer::PeripheralServer(BusLink& link, Host& host, const ProgramOptions& options,
                                   ServerSetup setup)
    : context_{host, options, {}, std::move(setup.dir), std::move(setup.tokenFile)},
      devices_(options),
      log_(host),
      msg_(link, &log_),
      proc_(link, msg_, devices_, host, setup.loop) {
  if (!setup.redirectionFile.empty()) context_.redirection.LoadRedirection(setup.redirectionFile);
}

PeripheralServer::~PeripheralServer() {
  proc_.Terminate();
  proc_.WaitFor();
}

void PeripheralServer::SetRecorder(SessionRecorder* recorder) {
  log_.recorder_ = recorder;
  proc_.SetObserver(recorder);
}

void RegisterDevices(PeripheralServer& server) {
  // The devices of this build register here, each code with the title the start text lists.
  server.Devices().Add(std::make_unique<DiskDevice>(server.Context()),
                       {{device::kProgram, "Disk storage of program files or raw data"},
                        {device::kData, "Disk storage of data files"}});
  AddConsoleDevices(server.Devices(), server.Context());
  server.Devices().Add(std::make_unique<SerialDevice>(server.Context(), MakeSerialPort()),
                       {{device::kSerial,
                         "Input/Output from/to the PC's serial port COMx "
                         "(COM-Port setting)"}});
}

std::unique_ptr<PeripheralServer> BuildServer(BusLink& link, Host& host,
                                              const ProgramOptions& options, ServerSetup setup) {
  auto server = std::make_unique<PeripheralServer>(link, host, options, std::move(setup));
  RegisterDevices(*server);
  return server;
}

}  // namespace vexil
