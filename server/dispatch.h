// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dispatch of one command message to the device it addresses.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "server/device.h"

namespace vexil {

enum class Ending { endReply, silent };

// A device code the table serves, with what it serves in a few words (for the user's lists).
struct DeviceEntry {
  uint8_t code = 0;
  std::string title;
  bool operator==(const DeviceEntry&) const = default;
};

// Codes the options keep silent although a device is registered for them: device 12 stands in
// for the PR-510 only while that option is on.
bool OptionsSilence(uint8_t dc, const ProgramOptions& options);

class DeviceTable {
 public:
  explicit DeviceTable(const ProgramOptions& options) : options_(options) {}

  // The table owns the device; it serves the given codes (one device may serve several), each
  // listed under its title. A code already taken, or one of the codes the table answers itself
  // (0, 103, 253), throws Error.
  Device& Add(std::unique_ptr<Device> device, std::initializer_list<DeviceEntry> entries);
  // The same with the codes listed untitled.
  Device& Add(std::unique_ptr<Device> device, std::initializer_list<uint8_t> codes);
  Device* Find(uint8_t dc) const { return byCode_[dc]; }
  // Every registered code with its title, lowest first.
  std::vector<DeviceEntry> Entries() const;

  // Serves the message whose PAB msg holds (already received; 103 already mapped) and tells how
  // the exchange ends.
  Ending Dispatch(MessageLink& msg);

  // Every device's CloseAll, each once, in the order they were added. A device that fails does
  // not keep the others open: the first failure is thrown after all have been closed.
  void CloseAllDevices();
  // The files every device holds open; from any thread once the table is complete.
  int OpenFiles() const;

 private:
  Device& Register(std::unique_ptr<Device> device, std::span<const DeviceEntry> entries);

  const ProgramOptions& options_;
  std::vector<std::unique_ptr<Device>> devices_;
  Device* byCode_[256] = {};
  // Only the registered codes: a table is built for every session, and 256 strings were a cost.
  std::vector<DeviceEntry> entries_;
};

}  // namespace vexil
