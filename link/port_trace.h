// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A port layer that writes every register access of the one it wraps to a file, one line each:
// "W PORT VALUE" or "R PORT VALUE", both hexadecimal in upper case (the port without leading
// zeros, the value as two digits), for example "W 378 10" and "R 379 7F". Each line is flushed.

#include <cstdio>
#include <memory>
#include <string>

#include "link/port_io.h"

namespace vexil {

class TracingPortIo final : public ForwardingPortIo {
 public:
  // Throws vexil::Error when the file cannot be created.
  TracingPortIo(std::unique_ptr<PortIo> inner, const std::string& path);
  ~TracingPortIo() override;

  PortIo& Inner() { return *owned_; }

  uint8_t Read(uint16_t port) override;
  void Write(uint16_t port, uint8_t value) override;

 private:
  std::unique_ptr<PortIo> owned_;
  std::FILE* file_ = nullptr;
};

}  // namespace vexil
