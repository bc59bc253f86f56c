// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The option text of a serial open ("#=2.B=9600.P=E.D=7") and the PC's names for the ports it
// asks for ("COM2" and the device path it stands for).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/vexil/options.h"
#include "server/serial/serial_port.h"

namespace vexil {

enum class SerialReadMode : char { characters = 'C', lines = 'L', records = 'R', wait = 'W' };
enum class SerialLineEnd { crLf, cr, none };

struct SerialOpenOptions {
  std::string portName;  // "COM" and the port number
  LineSettings line;
  SerialReadMode readMode = SerialReadMode::lines;
  SerialLineEnd lineEnd = SerialLineEnd::crLf;
  int nullCount = 0;  // 0 bytes after each line end
};

// text is upper-cased and trimmed already; defaultPort is the ComPort setting.
SerialOpenOptions ParseSerialOptions(std::string_view text, std::string_view defaultPort);

// The device path of a port name: the options' own path for COM1 to COM9 when one is set, else
// /dev/ttyS0 to /dev/ttyS3 for COM1 to COM4 and the USB adapters /dev/ttyUSB0 to /dev/ttyUSB4
// for COM5 to COM9. Empty for any other name.
std::string SerialDevicePath(const ProgramOptions& options, std::string_view portName);

}  // namespace vexil
