// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A plain (uncompressed) POSIX ustar archive of text files, for the diagnostic bundle: readable
// with `tar xf` everywhere, no library needed.

#include <string>
#include <vector>

namespace vexil {

struct TarEntry {
  std::string name;  // path inside the archive, at most 100 bytes
  std::string data;
};

// The archive's bytes: each entry (mode 0644, the given time), then the two zero blocks.
std::string TarArchive(const std::vector<TarEntry>& entries, long long mtime);

}  // namespace vexil
