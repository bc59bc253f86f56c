// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words of the Slotbus protocol, each defined here and nowhere else: the device codes the
// handheld addresses, the command codes, the mode byte of an open, the reply statuses and the
// flag byte of a file status; and the one reader and writer of the command message (PAB) and of
// the open data as they lie on the bus.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vexil {

// Device codes (the DC byte of the command message).
namespace device {
inline constexpr uint8_t kBus = 0;       // to every device: CC 255 closes them all, nothing answers
inline constexpr uint8_t kPr510 = 12;    // the PR-510 printer, printed on the screen instead
inline constexpr uint8_t kPrinter = 14;  // the PC's printer
inline constexpr uint8_t kTrace = 44;    // lines shown on the screen and kept in a trace file
inline constexpr uint8_t kScreen = 45;
inline constexpr uint8_t kTimer = 46;
inline constexpr uint8_t kSerial = 70;
inline constexpr uint8_t kProgram = 100;      // program files and raw data
inline constexpr uint8_t kData = 101;         // data files
inline constexpr uint8_t kProgramRead = 103;  // a whole-file read of device 100
inline constexpr uint8_t kClock = 230;
inline constexpr uint8_t kCloseAll = 253;  // closes every device and answers OK
}  // namespace device

// Command codes (the CC byte). The first group means the same to every device that takes it; the
// others are the commands of one kind of device.
namespace command {
inline constexpr uint8_t kOpen = 0;
inline constexpr uint8_t kClose = 1;
// Deletes the open file; devices without files take it as a close.
inline constexpr uint8_t kDelete = 2;
inline constexpr uint8_t kRead = 3;
inline constexpr uint8_t kWrite = 4;
inline constexpr uint8_t kStatus = 7;  // of an open file, or of the serial port
// The text-mode servers answer it with the status of the same number.
inline constexpr uint8_t kEcho = 10;
// The text-mode servers send no reply at all.
inline constexpr uint8_t kNoReply = 254;
// Closes the device without a reply.
inline constexpr uint8_t kCloseAll = 255;

// Disk devices 100 and 101.
namespace disk {
inline constexpr uint8_t kRestore = 5;  // back to the start of the file
inline constexpr uint8_t kDeleteByName = 6;
inline constexpr uint8_t kVerify = 12;
inline constexpr uint8_t kNothing = 13;  // answered OK
}  // namespace disk

// The screen (45), and the PR-510 (12) for the clears.
namespace screen {
inline constexpr uint8_t kClear = 6;            // and bring the window to the front
inline constexpr uint8_t kClearInPlace = 7;     // without bringing it to the front
inline constexpr uint8_t kStartTime = 10;       // remember now for kShowElapsed and the timer
inline constexpr uint8_t kShowElapsed = 11;     // print the time since kStartTime
inline constexpr uint8_t kColumns = 12;         // answered in the status byte
inline constexpr uint8_t kRows = 13;            // answered in the status byte
inline constexpr uint8_t kWidthHigh = 14;       // high byte of (graphics width - 1)
inline constexpr uint8_t kWidthLow = 15;        // low byte of (graphics width - 1)
inline constexpr uint8_t kHeightHigh = 16;      // high byte of (graphics height - 1)
inline constexpr uint8_t kHeightLow = 17;       // low byte of (graphics height - 1)
inline constexpr uint8_t kShell = 21;           // a command prompt on the PC
inline constexpr uint8_t kStopwatchStart = 50;  // the high-resolution stopwatch
inline constexpr uint8_t kStopwatchShow = 51;
}  // namespace screen
}  // namespace command

// The mode byte of an open.
namespace mode {
inline constexpr uint8_t kAccessMask = 0xC0;
inline constexpr uint8_t kAppend = 0x00;
inline constexpr uint8_t kInput = 0x40;
inline constexpr uint8_t kOutput = 0x80;
inline constexpr uint8_t kUpdate = 0xC0;
inline constexpr uint8_t kRelative = 0x20;
inline constexpr uint8_t kInternal = 0x08;
// What a device that takes one kind of open compares: the access bits and INTERNAL.
inline constexpr uint8_t kKindMask = kAccessMask | kInternal;
inline constexpr uint8_t kOutputDisplay = kOutput;
inline constexpr uint8_t kInputDisplay = kInput;
}  // namespace mode

// The status byte that ends a reply. Both servers share the numbers; the text-mode servers use
// more of them.
namespace status {
inline constexpr uint8_t kOk = 0;
inline constexpr uint8_t kBadOptions = 1;  // the option text of a screen or printer open
inline constexpr uint8_t kBadMode = 2;     // a mode the device does not take
inline constexpr uint8_t kCannotOpen = 3;  // no such file, or its conversion failed
inline constexpr uint8_t kNotOpen = 4;
inline constexpr uint8_t kAlreadyOpen = 5;
inline constexpr uint8_t kIoError = 6;  // the file cannot be created, read or written
inline constexpr uint8_t kEndOfFile = 7;
inline constexpr uint8_t kCut = 8;           // a record cut to the buffer; a verify file too short
inline constexpr uint8_t kAccessDenied = 9;  // an open for output or update refused
inline constexpr uint8_t kEcho = 10;         // the answer to command::kEcho
inline constexpr uint8_t kFileCommandFailed = 11;  // delete, rename, make or change folder
inline constexpr uint8_t kSizeError = 12;          // lengths that do not fit
inline constexpr uint8_t kNotSupported = 13;
inline constexpr uint8_t kNotForOutput = 14;  // a write to a file not open for it, or read already
inline constexpr uint8_t kNotForInput = 15;   // a read of a file not open for it, or written
inline constexpr uint8_t kRelativeUnsupported = 17;
inline constexpr uint8_t kModeZero = 19;
inline constexpr uint8_t kInputUnsupported = 21;
inline constexpr uint8_t kUpdateUnsupported = 22;
inline constexpr uint8_t kInternalUnsupported = 23;
inline constexpr uint8_t kVerifyDiffers = 24;
inline constexpr uint8_t kDeleteDenied = 28;
inline constexpr uint8_t kNoFreeSlot = 33;
inline constexpr uint8_t kPrinterOnLinkPort = 80;
}  // namespace status

// The flag byte a file status answers with.
namespace file_status {
inline constexpr uint8_t kFile = 0x10;  // a file is open on the unit
inline constexpr uint8_t kRelative = 0x40;
inline constexpr uint8_t kInternal = 0x04;
inline constexpr uint8_t kWritable = 0x03;  // open for output
inline constexpr uint8_t kReadable = 0x01;  // open otherwise
inline constexpr uint8_t kAtEnd = 0x80;
inline constexpr uint8_t kNoFile = 0x47;        // nothing open on the unit
inline constexpr uint8_t kUnitZeroBusy = 0x17;  // unit 0 while some file is open
inline constexpr uint8_t kUnitZeroIdle = 0x07;  // unit 0 while none is
}  // namespace file_status

// The 9-byte command message (16-bit fields little-endian on the bus).
struct PAB {
  uint8_t DC = 0;
  uint8_t CC = 0;
  uint8_t LUN = 0;
  uint16_t RN = 0;
  uint16_t BL = 0;
  uint16_t DL = 0;
};

inline constexpr size_t kPabSize = 9;

PAB ReadPab(std::span<const uint8_t, kPabSize> bytes);
std::array<uint8_t, kPabSize> WritePab(const PAB& pab);

// The data of an open command: record length (little-endian), mode byte, then the name or option
// text. Fields the data has no byte for are 0.
struct TInfo {
  uint16_t RecLen = 0;
  uint8_t Mode = 0;
  std::string s;  // one byte per character
};

TInfo ReadOpenInfo(std::span<const uint8_t> data);
std::vector<uint8_t> WriteOpenInfo(const TInfo& info);

// The data of an open's reply: the record length, then a second word (a record count, or 0).
std::array<uint8_t, 4> OpenReplyData(uint16_t recLen, uint16_t second = 0);

}  // namespace vexil
