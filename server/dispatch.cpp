// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/dispatch.h"

#include <algorithm>
#include <exception>
#include <span>

#include "common/vexil/error.h"

namespace vexil {

// Routes each command message to the device registered for its code and turns the result into an
// Ending. Registration fills an array indexed by code for the lookup and a list of titled entries,
// while a separate vector owns the devices. Dispatch answers the bus and close-all codes itself,
// then stays silent for codes that are switched off or unknown, and only after that lets a device
// serve.
bool OptionsSilence(uint8_t dc, const ProgramOptions& options) {
  return dc == device::kPr510 && !options.pr510;
}

Device& DeviceTable::Add(std::unique_ptr<Device> device,
                         std::initializer_list<DeviceEntry> entries) {
  return Register(std::move(device), entries);
}

Device& DeviceTable::Add(std::unique_ptr<Device> device, std::initializer_list<uint8_t> codes) {
  std::vector<DeviceEntry> entries;
  for (uint8_t dc : codes)
    entries.push_back({dc, {}});
  return Register(std::move(device), entries);
}

Device& DeviceTable::Register(std::unique_ptr<Device> device,
                              std::span<const DeviceEntry> entries) {
  // All codes are checked before anything is stored, so a throw here leaves the table as it was.
  for (const DeviceEntry& e : entries) {
    const uint8_t dc = e.code;
    if (dc == device::kBus || dc == device::kProgramRead || dc == device::kCloseAll)
      throw Error("Device " + std::to_string(dc) + " is answered by the server itself");
    if (byCode_[dc]) throw Error("Device " + std::to_string(dc) + " is registered twice");
  }
  // Taken before the move empties the pointer; the device itself stays where it is when devices_
  // grows, so the pointers in byCode_ remain valid.
  Device& added = *device;
  devices_.push_back(std::move(device));
  for (const DeviceEntry& e : entries) {
    byCode_[e.code] = &added;
    entries_.push_back(e);
  }
  return added;
}

std::vector<DeviceEntry> DeviceTable::Entries() const {
  std::vector<DeviceEntry> entries = entries_;
  std::ranges::sort(entries, {}, &DeviceEntry::code);
  return entries;
}

Ending DeviceTable::Dispatch(MessageLink& msg) {
  const PAB& pab = msg.Pab();
  switch (pab.DC) {
    case device::kBus:
      msg.SkipData();
      if (pab.CC == command::kCloseAll) CloseAllDevices();
      return Ending::endReply;
    case device::kCloseAll:
      msg.SkipData();
      CloseAllDevices();
      // Reached only when every close succeeded, as CloseAllDevices throws otherwise.
      msg.ReplyOk();
      return Ending::endReply;
    default:
      break;
  }
  if (OptionsSilence(pab.DC, options_)) return Ending::silent;
  Device* device = byCode_[pab.DC];
  if (!device) return Ending::silent;
  switch (device->Serve(msg)) {
    case Served::reply:
      return Ending::endReply;
    case Served::silent:
      return Ending::silent;
    case Served::unsupported:
      break;
  }
  // An unsupported command may still have data to come, which is skipped before the status goes
  // back.
  msg.SkipData();
  msg.ReplyStatus(status::kNotSupported);
  return Ending::endReply;
}

void DeviceTable::CloseAllDevices() {
  std::exception_ptr first;
  for (auto& device : devices_) {
    try {
      device->CloseAll();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

int DeviceTable::OpenFiles() const {
  int open = 0;
  for (const auto& device : devices_)
    open += device->OpenFiles();
  return open;
}

}  // namespace vexil
