// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/port_hw.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#if defined(__linux__)
#include <linux/parport.h>
#include <linux/ppdev.h>
#endif
#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <sys/io.h>
// Where this is not defined, DirectIo refuses every base, reads FF and drops writes.
#define VEXIL_HAVE_IOPERM 1
#endif

namespace vexil {

namespace fs = std::filesystem;

namespace {

std::string HexBase(uint16_t base) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04Xh", base);
  return buf;
}

}  // namespace

// A directory that cannot be opened gives an empty list instead of an exception, because the
// iterator is given ec.
std::vector<ParportInfo> ListParports(const std::string& procDir) {
  std::vector<ParportInfo> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(procDir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("parport", 0) != 0) continue;
    int number = 0;
    // 7 is the length of "parport"; what follows must be digits alone.
    const std::string digits = name.substr(7);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit)) continue;
    number = std::stoi(digits);
    std::ifstream in(entry.path() / "base-addr");
    long base = -1;
    // Reads the first number in the file, in decimal: 888 is base 378h. A port without a usable
    // base is left out, since its registers could not be addressed.
    if (!(in >> base) || base <= 0 || base > 0xFFFF) continue;
    out.push_back({number, static_cast<uint16_t>(base)});
  }
  // Directory order is not defined, and SelectPort counts positions in this list, so sorting keeps
  // a selection on the same port from run to run.
  std::sort(out.begin(), out.end(),
            [](const ParportInfo& a, const ParportInfo& b) { return a.number < b.number; });
  return out;
}

// --- direct I/O --------------------------------------------------------------------------------

DirectIo::~DirectIo() {
  ReleaseAll();
}

bool DirectIo::Allow(uint16_t base, std::string& reason) {
  // A base already granted is not recorded twice.
  if (std::find(bases_.begin(), bases_.end(), base) != bases_.end()) return true;
#ifdef VEXIL_HAVE_IOPERM
  // Three addresses: data, status and control, so 378h covers 378h to 37Ah.
  if (ioperm(base, 3, 1) != 0) {
    // Saved at once, as building the message could change errno.
    const int error = errno;
    // Root is of no help where the kernel or the machine has no port instructions at all.
    if (error == ENOSYS) {
      reason = std::string("no direct port access on this system (") + std::strerror(error) +
               "): use ppdev or the simulated Linkbox";
    } else {
      reason = "direct I/O at " + HexBase(base) + " needs root or CAP_SYS_RAWIO (" +
               std::strerror(error) + ")";
    }
    return false;
  }
  bases_.push_back(base);
  return true;
#else
  reason = "direct I/O is not available on this system";
  return false;
#endif
}

// In and Out ask this first, because a port instruction on an address that was not granted would
// end the process with a signal.
bool DirectIo::Allowed(uint16_t port) const {
  return std::any_of(bases_.begin(), bases_.end(),
                     [port](uint16_t b) { return port >= b && port < b + 3; });
}

// Without ioperm every address reads as 0xFF.
bool DirectIo::Reaches(uint16_t port) const {
#ifdef VEXIL_HAVE_IOPERM
  return Allowed(port);
#else
  (void)port;
  return false;
#endif
}

uint8_t DirectIo::In(uint16_t port) {
#ifdef VEXIL_HAVE_IOPERM
  if (Allowed(port)) return inb(port);
#else
  (void)port;
#endif
  // Looks the same as a register that really holds FF; Reaches tells the two apart.
  return 0xFF;
}

void DirectIo::Out(uint16_t port, uint8_t value) {
#ifdef VEXIL_HAVE_IOPERM
  if (Allowed(port)) outb(value, port);
#else
  (void)port;
  (void)value;
#endif
}

void DirectIo::ReleaseAll() {
#ifdef VEXIL_HAVE_IOPERM
  for (uint16_t b : bases_)
    ioperm(b, 3, 0);
#endif
  bases_.clear();
}

// --- ppdev -------------------------------------------------------------------------------------

PpdevPortIo::PpdevPortIo(HardwarePaths paths) : paths_(std::move(paths)) {}

PpdevPortIo::~PpdevPortIo() {
  Close();
}

// All or nothing: one port that cannot be opened or claimed closes those already taken. With no
// listed port it still succeeds, with NumPorts 0, and AddNewLpt can add bases.
bool PpdevPortIo::Open() {
  Close();
  reason_.clear();
  for (const ParportInfo& info : ListParports(paths_.procDir)) {
    if (paths_.onlyPort >= 0 && info.number != paths_.onlyPort) continue;
    const std::string path = paths_.devDir + "/parport" + std::to_string(info.number);
    Device dev{info, ::open(path.c_str(), O_RDWR | O_CLOEXEC)};
    if (dev.fd < 0) {
      // Built before Close, whose system calls may overwrite errno. Close leaves reason_ alone, so
      // the text survives for Reason.
      reason_ = path + ": " + std::strerror(errno);
      Close();
      return false;
    }
#if defined(__linux__)
    // ppdev refuses register access on a port that has not been claimed.
    if (ioctl(dev.fd, PPCLAIM) != 0) {
      reason_ = path + ": " + std::strerror(errno);
      ::close(dev.fd);
      // The device is not in ports_ yet, so Close would miss it; its descriptor is closed
      // separately just before.
      Close();
      return false;
    }
#endif
    ports_.push_back(dev);
  }
  open_ = true;
  return true;
}

// May be called repeatedly; Open and the destructor both start from it. It also gives up direct
// access, so bases added by AddNewLpt must be added again after the next Open.
void PpdevPortIo::Close() {
  for (Device& dev : ports_) {
#if defined(__linux__)
    ioctl(dev.fd, PPRELEASE);
#endif
    ::close(dev.fd);
  }
  ports_.clear();
  direct_.ReleaseAll();
  open_ = false;
}

// selected_ is a position counted from 1, not the N of parportN: if parport1 is the sole entry,
// selection 1 means parport1. Zero or a number past the end gives 0.
uint16_t PpdevPortIo::SelectedBase() {
  if (selected_ < 1 || selected_ > ports_.size()) return 0;
  return ports_[selected_ - 1u].info.base;
}

void PpdevPortIo::AddNewLpt(uint16_t base) {
  // A base the kernel lists is served by its device and needs no direct I/O rights.
  if (Find(base)) return;
  std::string reason;
  // A refusal shows in reason_ alone; the base then reads as FF and Reaches says false.
  if (!direct_.Allow(base, reason)) reason_ = reason;
}

// The pointer goes into ports_ and is valid until Open or Close changes that list.
PpdevPortIo::Device* PpdevPortIo::Find(uint16_t port) {
  for (Device& dev : ports_)
    if (port >= dev.info.base && port < dev.info.base + 3) return &dev;
  return nullptr;
}

bool PpdevPortIo::Reaches(uint16_t port) const {
  const bool listed = std::any_of(ports_.begin(), ports_.end(), [port](const Device& dev) {
    return port >= dev.info.base && port < dev.info.base + 3;
  });
  return listed || direct_.Reaches(port);
}

uint8_t PpdevPortIo::Read(uint16_t port) {
  Device* dev = Find(port);
  if (!dev) return direct_.In(port);
  unsigned char value = 0xFF;
#if defined(__linux__)
  static constexpr unsigned long kRequests[3] = {PPRDATA, PPRSTATUS, PPRCONTROL};
  // The offset from the base picks the request: 379h on base 378h is 1, the status register.
  if (ioctl(dev->fd, kRequests[port - dev->info.base], &value) != 0) Failed(*dev, "read");
#endif
  return value;
}

// Uses errno, so it must be called directly after the failed ioctl.
void PpdevPortIo::Failed(const Device& dev, const char* access) {
  // Read as a value, a failed access would look like BAV asserted with HSK high for ever.
  reason_ = "/dev/parport" + std::to_string(dev.info.number) + ": " + access + ": " +
            std::strerror(errno);
  throw PortFailed(reason_);
}

void PpdevPortIo::Write(uint16_t port, uint8_t value) {
  Device* dev = Find(port);
  if (!dev) return direct_.Out(port, value);
#if defined(__linux__)
  unsigned char v = value;
  switch (port - dev->info.base) {
    case 0:
      if (ioctl(dev->fd, PPWDATA, &v) != 0) Failed(*dev, "write");
      break;
    case 2:
      if (ioctl(dev->fd, PPWCONTROL, &v) != 0) Failed(*dev, "write");
      break;
    default:
      break;  // the status register is read-only
  }
#endif
}

// --- direct I/O alone --------------------------------------------------------------------------

DirectPortIo::DirectPortIo(HardwarePaths paths) : paths_(std::move(paths)) {}

DirectPortIo::~DirectPortIo() {
  Close();
}

bool DirectPortIo::Open() {
  Close();
  reason_.clear();
  ports_ = ListParports(paths_.procDir);
  // Without a listed port, the legacy first port tells whether the system grants port access.
  std::vector<uint16_t> bases;
  for (const ParportInfo& p : ports_)
    bases.push_back(p.base);
  // ports_ itself stays empty, so NumPorts is 0 even when this access is granted.
  if (bases.empty()) bases.push_back(0x378);
  for (uint16_t b : bases) {
    if (!direct_.Allow(b, reason_)) {
      direct_.ReleaseAll();
      ports_.clear();
      return false;
    }
  }
  open_ = true;
  return true;
}

// The port list is kept until the next Open rebuilds it, but without access the registers read as
// FF.
void DirectPortIo::Close() {
  direct_.ReleaseAll();
  open_ = false;
}

uint16_t DirectPortIo::SelectedBase() {
  if (selected_ < 1 || selected_ > ports_.size()) return 0;
  return ports_[selected_ - 1u].base;
}

void DirectPortIo::AddNewLpt(uint16_t base) {
  std::string reason;
  // Needs no search of the listed ports, as Allow accepts a base it already holds.
  if (!direct_.Allow(base, reason)) reason_ = reason;
}

bool DirectPortIo::Reaches(uint16_t port) const {
  return direct_.Reaches(port);
}

uint8_t DirectPortIo::Read(uint16_t port) {
  return direct_.In(port);
}

void DirectPortIo::Write(uint16_t port, uint8_t value) {
  direct_.Out(port, value);
}

}  // namespace vexil
