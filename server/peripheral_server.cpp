// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/peripheral_server.h"

#include "server/console/console_devices.h"
#include "server/disk/disk_device.h"
#include "server/serial/serial_device.h"

namespace vexil {

// Members are built in the order the class declares them, and that order matters: msg_ is handed
// the address of log_, and proc_ gets msg_ and devices_. watch_ receives the server while it is
// still being built, so its constructor may only keep the reference.
PeripheralServer::PeripheralServer(BusLink& link, Host& host, const ProgramOptions& options,
                                   ServerSetup setup)
    : context_{host.Window(),
               host.Console(),
               host.Graphics(),
               options,
               {},
               AbsoluteServedFolder(setup.dir),
               std::move(setup.tokenFile)},
      devices_(options),
      log_(host.Trace()),
      watch_(*this, std::move(setup.census)),
      msg_(link, &log_),
      proc_(link, msg_, devices_, host, setup.loop) {
  if (!setup.redirectionFile.empty()) context_.redirection.LoadRedirection(setup.redirectionFile);
  proc_.SetObserver(&watch_);
}

// The thread has to be stopped and joined here, because the members it works with are destroyed as
// soon as this body ends.
PeripheralServer::~PeripheralServer() {
  proc_.Terminate();
  proc_.WaitFor();
}

// log_ takes the trace lines and watch_ the exchange ends. While a recorder is set, log_ reports
// itself open even if the Host's trace is closed.
void PeripheralServer::SetRecorder(SessionRecorder* recorder) {
  log_.recorder_ = recorder;
  watch_.recorder_ = recorder;
}

void PeripheralServer::SetFeed(ExchangeFeed* feed) {
  watch_.feed_ = feed;
  msg_.SetTap(feed);
}

// The three codes tested first are answered without an entry in the device table. For the others
// the options are read at each call, so a device they silence counts as not served although it is
// registered.
bool PeripheralServer::Serves(uint8_t dc) const {
  if (dc == device::kBus || dc == device::kProgramRead || dc == device::kCloseAll) return true;
  return devices_.Find(dc) && !OptionsSilence(dc, context_.options);
}

void PeripheralServer::Watch::ExchangeEnded(const PAB& pab, End end, const std::string& failure) {
  if (recorder_) recorder_->ExchangeEnded(pab, end, failure);
  // Silence alone is not enough: a device that is served may also end an exchange silently, and
  // that must not bring up the note.
  const bool notServed = end == End::silent && !server_.Serves(pab.DC);
  if (feed_) feed_->Ended(end == End::failed, failure, notServed);
  if (!notServed || told_[pab.DC]) return;
  // Set before the write, so a note that fails to show is not tried again at each later exchange
  // with this code.
  told_[pab.DC] = true;
  try {
    server_.context_.window.WriteStatusBar(CensusText(pab.DC, advice_), true);
  } catch (const std::exception&) {
    // The user interface is going away; the bus goes on without the note.
  }
}

std::string CensusText(uint8_t dc, const CensusAdvice& advice) {
  // to_string widens the code to an int, so 12 gives "device 12" and not a character.
  const std::string code = "device " + std::to_string(dc);
  if (dc == device::kPr510) return code + " is the PR-510 printer: " + advice.pr510;
  return code +
         " is not served here: the PC stays silent, so that another peripheral on the "
         "bus may answer it";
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
  // The server stays at one heap address for life, since its members refer to each other and to
  // the server itself. The caller starts it only after the devices are in the table.
  auto server = std::make_unique<PeripheralServer>(link, host, options, std::move(setup));
  RegisterDevices(*server);
  return server;
}

}  // namespace vexil
