// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary text as the option text of a serial open: every value must be one the port layer
// takes, and a port name maps to a path only for COM1 to COM9.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/serial/serial_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexil;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const SerialOpenOptions o = ParseSerialOptions(text, "1");
  if (o.line.baud < 110 || o.line.baud > 256000) std::abort();
  if (o.line.dataBits < 5 || o.line.dataBits > 8) std::abort();
  if (o.nullCount < 0 || o.nullCount > 65535) std::abort();
  const std::string path = SerialDevicePath(ProgramOptions{}, o.portName);
  if (!path.empty() && o.portName.size() != 4) std::abort();
  return 0;
}
