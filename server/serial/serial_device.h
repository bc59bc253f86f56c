// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device 70: one of the PC's serial ports as the handheld's own serial interface. The open's
// option text picks the port ("COM" + number, see server/serial/serial_options.h) and its line
// settings; writes send lines, reads collect characters, lines, records or whatever follows a
// first byte that is waited for as long as the handheld holds the bus.

#include <memory>
#include <string>

#include "server/device.h"
#include "server/serial/serial_options.h"
#include "server/serial/serial_port.h"

namespace vexil {

class SerialDevice final : public Device {
 public:
  SerialDevice(ServerContext& context, std::unique_ptr<SerialPort> port)
      : context_(context), port_(std::move(port)) {}

  Served Serve(MessageLink& msg) override;
  // Disconnects; the device stays open for the handheld (its reads and writes answer 4).
  void CloseAll() override { port_->Close(); }

 private:
  void Open(MessageLink& msg);
  void Write(MessageLink& msg);
  void Read(MessageLink& msg);
  std::optional<uint8_t> NextByte() { return port_->ReadByte(ReadByteTimeout(baud_)); }
  std::optional<uint8_t> FirstByte(BusLink& link);
  // After the other side hung up: the port is closed (so that the handheld's next open opens it
  // anew) and the user told once; true then.
  bool LetGoOfHungUpPort();

  ServerContext& context_;
  std::unique_ptr<SerialPort> port_;
  bool open_ = false;
  std::string portName_;     // "COMn" of the last open
  std::string toldIgnored_;  // what the status bar last said the virtual port ignores
  int baud_ = 19200;
  int nullCount_ = 0;
  SerialReadMode readMode_ = SerialReadMode::lines;
  SerialLineEnd lineEnd_ = SerialLineEnd::crLf;
};

}  // namespace vexil
