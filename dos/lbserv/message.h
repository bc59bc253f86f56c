// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The message state the service loop and the device handlers share: the command header, the data
// buffer (which also carries the reply's data) and the reply's length and status.

#include <cstdint>
#include <string>
#include <vector>

#include "link/protocol.h"

namespace vexil::lbserv {

// The data buffer holds DL data bytes and a NUL after them.
inline constexpr size_t kDataBufSize = 40000;
inline constexpr size_t kMaxDataLength = kDataBufSize - 1;

// A return status no reply can carry: it means that none is sent at all.
inline constexpr uint8_t kNoReplyStatus = 255;

// Bits of the servers' flags: what is open, and the options that change how devices behave.
inline constexpr uint8_t kFlagFilesOpen = 0x01;
inline constexpr uint8_t kFlagScreenOpen = 0x02;
inline constexpr uint8_t kFlagPrinterOpen = 0x04;
inline constexpr uint8_t kFlagTopOfForm = 0x08;
inline constexpr uint8_t kFlagPr510ToScreen = 0x10;
inline constexpr uint8_t kFlagNoPortCheck = 0x20;

struct Message {
  PAB pab;
  std::vector<uint8_t> dataBuf = std::vector<uint8_t>(kDataBufSize, 0);
  uint16_t returnData = 0;
  uint8_t returnStatus = 0;

  uint8_t Dc() const { return pab.DC; }
  uint8_t Cc() const { return pab.CC; }
  uint8_t Lun() const { return pab.LUN; }
  uint16_t Rn() const { return pab.RN; }
  uint16_t Bl() const { return pab.BL; }
  uint16_t Dl() const { return pab.DL; }

  // The data of an open (never read beyond DL).
  TInfo OpenInfo() const;
  // The data buffer up to its first NUL (and never beyond DL).
  std::string CText(size_t from = 0) const;

  void Status(uint8_t status) {
    returnData = 0;
    returnStatus = status;
  }
  // The 4-byte open reply: record length, then two bytes 0.
  void OpenReply(uint16_t recLen);
};

// The flag byte of a file status: the text-mode servers tell neither the kind of file nor how it
// was opened; LUN 0 with nothing open on it answers kNoFileFlags.
inline constexpr uint8_t kNoFileFlags = file_status::kWritable;
inline constexpr uint8_t OpenFileFlags(bool atEnd) {
  return static_cast<uint8_t>(file_status::kFile | file_status::kWritable |
                              (atEnd ? file_status::kAtEnd : 0));
}

}  // namespace vexil::lbserv
