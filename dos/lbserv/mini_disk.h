// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// lbmini's disk devices 100 and 101: the same five slots on file handles, with fewer commands,
// an append mode for data files and no refusal of a LUN that is already open. Names are kept
// inside the fence as in lbserv.

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "dos/lbserv/fence.h"
#include "dos/lbserv/message.h"

namespace vexil::lbserv {

class MiniDiskDevice {
 public:
  explicit MiniDiskDevice(uint8_t& flags, Fence fence = {})
      : flags_(flags), fence_(std::move(fence)) {}
  ~MiniDiskDevice() { CloseAll(); }
  MiniDiskDevice(const MiniDiskDevice&) = delete;
  MiniDiskDevice& operator=(const MiniDiskDevice&) = delete;

  void Handle(Message& m);
  void CloseAll();

 private:
  struct Slot {
    bool inUse = false;
    uint8_t lun = 0;
    uint8_t mode = 0;  // 0 append, 0x40 input, 0x80 output, 0xC0 update
    int fd = -1;
    // An output file is written here and put in place of name at the close, so that a save that
    // breaks off leaves the old file as it was.
    std::string staging;
    std::string name;
    bool failed = false;  // a write of the staged file failed: the close keeps the old file
  };

  Slot* Find(uint8_t lun);
  // Closes the slot's file, a staged one put in place; the status of the close.
  uint8_t Finish(Slot& slot);
  void Free(Slot& slot);
  void Open(Message& m);
  void Read(Message& m);
  void Write(Message& m);
  void FileStatus(Message& m);

  std::array<Slot, 5> slots_;
  uint8_t& flags_;
  Fence fence_;
};

}  // namespace vexil::lbserv
