// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A device the PC plays on the Slotbus, and what every device handler may reach.
//
// Devices register with the server's DeviceTable under the device codes they serve; the table
// gives each message to its device, and a device code nobody registered is not served at all
// (the PC stays silent, so another peripheral may answer).

#include <filesystem>
#include <string>

#include "common/vexil/options.h"
#include "link/framing.h"
#include "link/protocol.h"
#include "server/file_names.h"
#include "server/host.h"

namespace vexil {

// What every device handler may reach. A device takes the roles of the host it uses.
struct ServerContext {
  WindowRole& window;
  ConsoleRole& console;
  GraphicsRole* graphics;  // null: the host draws no graphics page
  // Read at every use: the desktop program's menus change them between exchanges.
  const ProgramOptions& options;
  RedirectionTable redirection;
  std::filesystem::path dir;  // the served folder (absolute): relative device names start here
  std::string tokenFile;      // the BASIC token extension file; empty for none
};

// How a message ends after its handler.
enum class Served {
  reply,        // the handler answered: the exchange ends through EndReply
  silent,       // the exchange ends through the silent path (a handler may have answered first)
  unsupported,  // the handler read nothing of the message: the server drops its data, answers 13
};

// Whether an output device without files opens: 2 for another mode, 5 when it is open already.
inline uint8_t OutputOpenStatus(const TInfo& info, bool open) {
  if ((info.Mode & mode::kKindMask) != mode::kOutputDisplay) return status::kBadMode;
  return open ? status::kAlreadyOpen : status::kOk;
}

// The answer to an open of a device without files: the record length, then the status.
inline void ReplyOpen(MessageLink& msg, uint16_t recLen, uint8_t status) {
  msg.SendWordTraced(2);
  msg.SendWordTraced(recLen);
  msg.SendTraced(status);
}

class Device {
 public:
  virtual ~Device() = default;
  // One message: msg.Pab() is its command message, its DL data bytes follow on the bus. A
  // handler receives all of them (and never more) before its first reply byte.
  virtual Served Serve(MessageLink& msg) = 0;
  // Closes everything the device holds open; no bus traffic.
  virtual void CloseAll() = 0;
  // How many of the handheld's files the device holds open; read from any thread.
  virtual int OpenFiles() const { return 0; }
};

}  // namespace vexil
