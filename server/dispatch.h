#pragma once
// The dispatch of one command message to the device it addresses.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "server/device.h"

namespace vexil {

enum class Ending { endReply, silent };

class DeviceTable {
 public:
  explicit DeviceTable(const ProgramOptions& options) : options_(options) {}

  // The table owns the device; it serves the given codes (one device may serve several). A code
  // already taken, or one of the codes the table answers itself (0, 103, 253), throws Error.
  Device& Add(std::unique_ptr<Device> device, std::initializer_list<uint8_t> codes);
  Device* Find(uint8_t dc) const { return byCode_[dc]; }

  // Serves the message whose PAB msg holds (already received; 103 already mapped) and tells how
  // the exchange ends.
  Ending Dispatch(MessageLink& msg);

  // Every device's CloseAll, each once, in the order they were added. A device that fails does
  // not keep the others open: the first failure is thrown after all have been closed.
  void CloseAllDevices();

 private:
  const ProgramOptions& options_;
  std::vector<std::unique_ptr<Device>> devices_;
  Device* byCode_[256] = {};
};

}  // namespace vexil
