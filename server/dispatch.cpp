#include "server/dispatch.h"

#include <exception>

#include "common/vexil/error.h"

namespace vexil {

Device& DeviceTable::Add(std::unique_ptr<Device> device, std::initializer_list<uint8_t> codes) {
  for (uint8_t dc : codes) {
    if (dc == device::kBus || dc == device::kProgramRead || dc == device::kCloseAll)
      throw Error("Device " + std::to_string(dc) + " is answered by the server itself");
    if (byCode_[dc]) throw Error("Device " + std::to_string(dc) + " is registered twice");
  }
  Device& added = *device;
  devices_.push_back(std::move(device));
  for (uint8_t dc : codes)
    byCode_[dc] = &added;
  return added;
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
      msg.ReplyOk();
      return Ending::endReply;
    case device::kPr510:
      if (!options_.pr510) return Ending::silent;
      break;
    default:
      break;
  }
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

}  // namespace vexil
