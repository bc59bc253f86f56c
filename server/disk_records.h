#pragma once
// The records of the handheld's data files as they lie in a PC file (no header, one PC file per
// handheld file): DISPLAY records are text lines, INTERNAL records the handheld's items (a length
// byte and its bytes); RELATIVE files give every record the same length, the buffer length of the
// command, padded with ">" or zero bytes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "server/disk_file.h"

namespace vexil {

// Mode byte of an open.
namespace mode {
inline constexpr uint8_t kAccessMask = 0xC0;
inline constexpr uint8_t kAppend = 0x00;
inline constexpr uint8_t kInput = 0x40;
inline constexpr uint8_t kOutput = 0x80;
inline constexpr uint8_t kUpdate = 0xC0;
inline constexpr uint8_t kRelative = 0x20;
inline constexpr uint8_t kInternal = 0x08;
}  // namespace mode

struct RecordFormat {
  bool internal = false;
  bool relative = false;
};

// What a write of data puts into the file (at the record's place): the data, CR LF for DISPLAY,
// and for RELATIVE files the filler up to bl when there is room for it.
std::vector<uint8_t> RecordBytes(RecordFormat format, std::span<const uint8_t> data, uint16_t bl);

// The record length of a RELATIVE file, measured from its first record; the file is positioned at
// 0 afterwards. 0 when there is no record to measure.
uint16_t MeasureRecordLength(DiskFile& file, bool internal);

// The record length an open reports when the handheld gave none.
uint16_t DefaultRecordLength(DiskFile& file, uint8_t lun, RecordFormat format);

// One record read: the status and the data that go back.
struct RecordRead {
  uint8_t status = 0;
  std::vector<uint8_t> data;
};

// Reads the record at the file's position (a RELATIVE caller has positioned it at RN × BL). A
// record that does not fit bl gives status 12 without data. A file already at its end gives 7.
RecordRead ReadRecord(DiskFile& file, RecordFormat format, uint16_t bl);

// The flag byte of a file status: 0x10, 0x40 RELATIVE, 0x04 INTERNAL, 0x03 OUTPUT or 0x01 other,
// 0x80 at the end.
uint8_t FileStatusFlags(RecordFormat format, bool output, bool atEnd);
inline constexpr uint8_t kStatusNoFile = 0x47;
inline constexpr uint8_t kStatusUnitZeroOpen = 0x17;
inline constexpr uint8_t kStatusUnitZeroIdle = 0x07;

}  // namespace vexil
