// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/port_trace.h"

#include <cerrno>
#include <cstring>

#include "common/vexil/error.h"

namespace vexil {

// Logs the register reads and writes that pass through to the wrapped port, one flushed line per
// access, in a file open for the object's lifetime.
TracingPortIo::TracingPortIo(std::unique_ptr<PortIo> inner, const std::string& path)
    : ForwardingPortIo(*inner), owned_(std::move(inner)), file_(std::fopen(path.c_str(), "w")) {
  if (!file_) throw Error("Cannot create the register trace " + path + ": " + std::strerror(errno));
}

TracingPortIo::~TracingPortIo() {
  std::fclose(file_);
}

uint8_t TracingPortIo::Read(uint16_t port) {
  const uint8_t value = inner_.Read(port);
  std::fprintf(file_, "R %X %02X\n", port, value);
  std::fflush(file_);
  return value;
}

void TracingPortIo::Write(uint16_t port, uint8_t value) {
  // Logged before the access, so a write that throws still leaves its line.
  std::fprintf(file_, "W %X %02X\n", port, value);
  std::fflush(file_);
  inner_.Write(port, value);
}

}  // namespace vexil
