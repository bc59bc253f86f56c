// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The records of the handheld's data files as they lie in a PC file (no header, one PC file per
// handheld file): DISPLAY records are text lines, INTERNAL records the handheld's items (a length
// byte and its bytes); RELATIVE files give every record the same length, the buffer length of the
// command, padded with ">" or zero bytes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/protocol.h"
#include "server/disk/disk_file.h"

namespace vexil {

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

// The most bytes a DISPLAY record read or a record-length measure looks at.
inline constexpr uint32_t kScanLimit = 40000;

// One record read: the status and the data that go back.
struct RecordRead {
  uint8_t status = 0;
  std::vector<uint8_t> data;
};

// Reads the record at the file's position (a RELATIVE caller has positioned it at RN × BL). A
// record that does not fit bl gives status 12 without data, and so does a DISPLAY line that has
// not ended within kScanLimit bytes. A file already at its end gives 7.
RecordRead ReadRecord(DiskFile& file, RecordFormat format, uint16_t bl);

// The flag byte of the file status of an open file.
uint8_t FileStatusFlags(RecordFormat format, bool output, bool atEnd);

}  // namespace vexil
