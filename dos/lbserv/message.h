#pragma once
// The message state the service loop and the device handlers share: the command header, the data
// buffer (which also carries the reply's data) and the reply's length and status.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vexil::lbserv {

// The data buffer holds DL data bytes and a NUL after them.
inline constexpr size_t kDataBufSize = 40000;
inline constexpr size_t kMaxDataLength = kDataBufSize - 1;

// RETURN_STATUS value that means: send no reply at all.
inline constexpr uint8_t kNoReply = 255;

// FLAGS bits.
inline constexpr uint8_t kFlagFilesOpen = 0x01;
inline constexpr uint8_t kFlagScreenOpen = 0x02;
inline constexpr uint8_t kFlagPrinterOpen = 0x04;
inline constexpr uint8_t kFlagTopOfForm = 0x08;
inline constexpr uint8_t kFlagPr510ToScreen = 0x10;
inline constexpr uint8_t kFlagNoPortCheck = 0x20;

// Open mode byte bits.
inline constexpr uint8_t kModeMask = 0xC0;
inline constexpr uint8_t kModeInput = 0x40;
inline constexpr uint8_t kModeOutput = 0x80;
inline constexpr uint8_t kModeUpdate = 0xC0;
inline constexpr uint8_t kModeRelative = 0x20;
inline constexpr uint8_t kModeInternal = 0x08;

struct Message {
  std::array<uint8_t, 9> pab{};
  std::vector<uint8_t> dataBuf = std::vector<uint8_t>(kDataBufSize, 0);
  uint16_t returnData = 0;
  uint8_t returnStatus = 0;

  uint8_t Dc() const { return pab[0]; }
  uint8_t Cc() const { return pab[1]; }
  uint8_t Lun() const { return pab[2]; }
  uint16_t Rn() const { return Word(3); }
  uint16_t Bl() const { return Word(5); }
  uint16_t Dl() const { return Word(7); }

  // Open data: record length, mode byte, then the name or option text.
  uint16_t OpenRecLen() const { return static_cast<uint16_t>(Data(0) | Data(1) << 8); }
  uint8_t OpenMode() const { return Data(2); }
  std::string OpenText() const;
  // DATA_BUF up to its first NUL (and never beyond DL).
  std::string CText(size_t from = 0) const;

  void Status(uint8_t status) {
    returnData = 0;
    returnStatus = status;
  }
  // The 4-byte open reply: record length, then two bytes 0.
  void OpenReply(uint16_t recLen);

 private:
  uint16_t Word(size_t at) const { return static_cast<uint16_t>(pab[at] | pab[at + 1] << 8); }
  // A data byte the message carried, 0 for one beyond DL.
  uint8_t Data(size_t at) const { return at < Dl() ? dataBuf[at] : 0; }
};

}  // namespace vexil::lbserv
