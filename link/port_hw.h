// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hardware backends: ppdev (the Linux parallel-port devices /dev/parportN, with direct I/O
// for a base address the kernel does not list) and direct I/O alone (ioperm with inb/outb; needs
// root or CAP_SYS_RAWIO). The list of ports and their base addresses comes from the kernel's
// /proc/sys/dev/parport/parportN/base-addr.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/port_io.h"

namespace vexil {

struct ParportInfo {
  int number = 0;     // N of /dev/parportN
  uint16_t base = 0;  // I/O base address
};

// The kernel's parallel ports in number order; procDir stands in for /proc/sys/dev/parport.
std::vector<ParportInfo> ListParports(const std::string& procDir = "/proc/sys/dev/parport");

struct HardwarePaths {
  std::string procDir = "/proc/sys/dev/parport";
  std::string devDir = "/dev";
  int onlyPort = -1;  // >= 0: ppdev opens /dev/parportN of that N alone
};

// Access to I/O ports through ioperm; shared by both backends.
class DirectIo {
 public:
  ~DirectIo();
  // Grants access to base..base+2; false with the reason when refused.
  bool Allow(uint16_t base, std::string& reason);
  bool Allowed(uint16_t port) const;
  bool Reaches(uint16_t port) const;
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
  void ReleaseAll();

 private:
  std::vector<uint16_t> bases_;
};

class PpdevPortIo final : public PortIo {
 public:
  explicit PpdevPortIo(HardwarePaths paths = {});
  ~PpdevPortIo() override;

  bool Open() override;
  bool IsOpen() const override { return open_; }
  void Close() override;
  uint16_t NumPorts() override { return static_cast<uint16_t>(ports_.size()); }
  void SelectPort(uint16_t n) override { selected_ = n; }
  uint16_t SelectedBase() override;
  void AddNewLpt(uint16_t base) override;
  uint8_t Read(uint16_t port) override;
  bool Reaches(uint16_t port) const override;
  void Write(uint16_t port, uint8_t value) override;
  std::string Name() const override { return "ppdev"; }
  std::string Reason() const override { return reason_; }
  Clock& GetClock() override { return clock_; }

 private:
  struct Device {
    ParportInfo info;
    int fd = -1;
  };
  Device* Find(uint16_t port);
  [[noreturn]] void Failed(const Device& dev, const char* access);

  HardwarePaths paths_;
  std::vector<Device> ports_;
  DirectIo direct_;
  uint16_t selected_ = 0;
  bool open_ = false;
  std::string reason_;
  SteadyClock clock_;
};

class DirectPortIo final : public PortIo {
 public:
  explicit DirectPortIo(HardwarePaths paths = {});
  ~DirectPortIo() override;

  bool Open() override;
  bool IsOpen() const override { return open_; }
  void Close() override;
  uint16_t NumPorts() override { return static_cast<uint16_t>(ports_.size()); }
  void SelectPort(uint16_t n) override { selected_ = n; }
  uint16_t SelectedBase() override;
  void AddNewLpt(uint16_t base) override;
  uint8_t Read(uint16_t port) override;
  bool Reaches(uint16_t port) const override;
  void Write(uint16_t port, uint8_t value) override;
  std::string Name() const override { return "direct I/O"; }
  std::string Reason() const override { return reason_; }
  Clock& GetClock() override { return clock_; }

 private:
  HardwarePaths paths_;
  std::vector<ParportInfo> ports_;
  DirectIo direct_;
  uint16_t selected_ = 0;
  bool open_ = false;
  std::string reason_;
  SteadyClock clock_;
};

}  // namespace vexil
