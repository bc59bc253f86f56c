// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/vexil/tar_writer.h"

#include <cstring>

#include "common/vexil/error.h"

namespace vexil {

namespace {

// Builds the archive in memory as one string: each entry becomes a 512-byte header, its data and
// zeros up to the next block. Octal fills the numeric fields and throws when a value does not fit,
// so a caller never gets a partial archive.
constexpr size_t kBlock = 512;

// digits octal digits with leading zeros, then a NUL, as ustar readers expect.
void Octal(char* field, size_t width, unsigned long long value) {
  const size_t digits = width - 1;
  // A width of 12 leaves 11 digits or 33 bits, so a size of 8 GiB is refused.
  if (digits < 22 && value >> (3 * digits)) throw Error("archive entry too large");
  for (size_t i = digits; i-- > 0; value >>= 3)
    field[i] = static_cast<char>('0' + (value & 7));
  field[digits] = '\0';
}

}  // namespace

std::string TarArchive(const std::vector<TarEntry>& entries, long long mtime) {
  std::string out;
  for (const TarEntry& e : entries) {
    if (e.name.empty() || e.name.size() > 100) throw Error("archive name too long: " + e.name);
    char header[kBlock] = {};
    std::memcpy(header, e.name.data(), e.name.size());
    Octal(header + 100, 8, 0644);
    Octal(header + 108, 8, 0);
    Octal(header + 116, 8, 0);
    Octal(header + 124, 12, e.data.size());
    Octal(header + 136, 12, static_cast<unsigned long long>(mtime < 0 ? 0 : mtime));
    header[156] = '0';
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    // The checksum counts its own field as blanks.
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    for (char c : header)
      sum += static_cast<unsigned char>(c);
    // Six digits and a NUL fill 148 to 154; the blank after them completes the field.
    Octal(header + 148, 7, sum);
    header[155] = ' ';
    out.append(header, kBlock);
    out += e.data;
    // For 700 bytes, 700 % 512 is 188 and 324 zeros follow; the outer remainder makes a full block
    // add none.
    out.append((kBlock - e.data.size() % kBlock) % kBlock, '\0');
  }
  out.append(2 * kBlock, '\0');
  return out;
}

}  // namespace vexil
