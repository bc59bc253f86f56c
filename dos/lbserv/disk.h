// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Devices 100 (raw bytes) and 101 (display records as text lines) on PC files named as the
// handheld names them, relative to the current folder and kept inside the fence; five open files
// at most.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "dos/lbserv/fence.h"
#include "dos/lbserv/message.h"

namespace vexil::lbserv {

inline constexpr size_t kFileSlots = 5;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Bits of a slot's modes besides the open mode.
inline constexpr uint8_t kModesExisting = 0x01;
inline constexpr uint8_t kModesRead = 0x02;
inline constexpr uint8_t kModesWritten = 0x04;
inline constexpr uint8_t kModesBinary = 0x08;

class DiskDevice {
 public:
  explicit DiskDevice(uint8_t& flags, Fence fence = {}) : flags_(flags), fence_(std::move(fence)) {}

  void Handle(Message& m);
  // Close-all: every slot in use is closed.
  void CloseAll();

 private:
  struct Slot {
    uint16_t luno = 0;  // LUN in the low byte, 0xFF in the high byte while in use
    uint8_t modes = 0;
    std::string fna;
    FilePtr fp;
    // Written here and put in place of fna at the close, so that a save that breaks off leaves
    // the old file as it was.
    std::string staging;
    bool failed = false;  // a write of the staged file failed: the close keeps the old file
    bool InUse() const { return (luno >> 8) == 0xFF; }
  };

  Slot* Find(uint8_t lun);
  // Closes the slot's file, a staged one put in place; the status of the close.
  uint8_t Finish(Slot& slot);
  void Free(Slot& slot);
  void Open(Message& m);
  void Close(Message& m);
  void Read(Message& m);
  void Write(Message& m);
  void Delete(Message& m);
  void FileStatus(Message& m);
  void Verify(Message& m);

  std::array<Slot, kFileSlots> slots_;
  uint8_t& flags_;
  Fence fence_;
};

}  // namespace vexil::lbserv
