// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/disk/disk_records.h"

#include <algorithm>

namespace vexil {
namespace {

uint16_t Clamp16(uint64_t n) {
  return static_cast<uint16_t>(std::min<uint64_t>(n, 0xFFFF));
}

// 0 when the first line does not end within the scan: no record to measure.
uint16_t MeasureDisplay(DiskFile& file) {
  const auto first = file.ReadLine(kScanLimit);
  if (!first) return 0;
  uint64_t n = first->size() + 2;
  for (uint32_t k = 0; k < kScanLimit; ++k) {
    auto b = file.ReadByte();
    if (!b || *b != '>') break;
    ++n;
  }
  return Clamp16(n);
}

// The items of the first record, then its zero filler up to the next non-zero byte (the next
// record's first length byte) or the end of the file.
uint16_t MeasureInternal(DiskFile& file) {
  uint64_t n = 0;
  for (;;) {
    auto len = file.ReadByte();
    if (!len) return Clamp16(n);  // the items fill the file: one record
    if (*len == 0) break;
    n += *len + 1u;
    if (n > kScanLimit) return Clamp16(n);
    file.Seek(n);
  }
  ++n;  // the zero byte that ended the items
  while (n < kScanLimit) {
    auto b = file.ReadByte();
    if (!b || *b != 0) break;
    ++n;
  }
  return Clamp16(n);
}

}  // namespace

std::vector<uint8_t> RecordBytes(RecordFormat format, std::span<const uint8_t> data, uint16_t bl) {
  std::vector<uint8_t> out(data.begin(), data.end());
  if (!format.internal) {
    out.push_back('\r');
    out.push_back('\n');
  }
  if (format.relative && bl > out.size()) out.resize(bl, format.internal ? 0 : '>');
  return out;
}

uint16_t MeasureRecordLength(DiskFile& file, bool internal) {
  file.Seek(0);
  uint16_t n = 0;
  if (file.Size() > 0) n = internal ? MeasureInternal(file) : MeasureDisplay(file);
  file.Seek(0);
  return n;
}

uint16_t DefaultRecordLength(DiskFile& file, uint8_t lun, RecordFormat format) {
  uint16_t n = 0;
  if (lun == 0) {
    n = static_cast<uint16_t>(file.Size() & 0xFFFF);
  } else if (format.relative) {
    n = MeasureRecordLength(file, format.internal);
  }
  return n == 0 ? 256 : n;
}

RecordRead ReadRecord(DiskFile& file, RecordFormat format, uint16_t bl) {
  RecordRead r;
  const uint64_t size = file.Size();
  const uint64_t start = file.Position();
  if (start >= size) {
    r.status = status::kEndOfFile;
    return r;
  }
  const uint64_t left = size - start;
  if (!format.internal) {
    const auto line = file.ReadLine(kScanLimit);
    if (!line || line->size() > bl) {
      r.status = status::kSizeError;
    } else {
      r.data.assign(line->begin(), line->end());
    }
    return r;
  }
  uint64_t n = 0;
  if (format.relative) {
    while (n < bl) {
      file.Seek(start + n);
      auto len = file.ReadByte();
      if (!len || *len == 0) break;
      n += *len + 1u;
    }
    file.Seek(start);
  } else {
    const uint8_t len = *file.ReadByte();
    if (len == 0) return r;
    n = len + 1u;
    file.Seek(start);
  }
  n = std::min(n, left);
  if (n > bl) {
    // Consumed like a record read, so that the next sequential read goes on behind it.
    file.Seek(start + n);
    r.status = status::kSizeError;
    return r;
  }
  r.data = file.Read(static_cast<size_t>(n));
  return r;
}

uint8_t FileStatusFlags(RecordFormat format, bool output, bool atEnd) {
  uint8_t flags = file_status::kFile;
  if (format.relative) flags |= file_status::kRelative;
  if (format.internal) flags |= file_status::kInternal;
  flags |= output ? file_status::kWritable : file_status::kReadable;
  if (atEnd) flags |= file_status::kAtEnd;
  return flags;
}

}  // namespace vexil
