// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/bus_log.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "common/vexil/error.h"

namespace vexil {

// Appends CR LF lines to a file through one C stream that the object owns until its destructor
// closes it; the header lines take the same checked path as later ones.
TLogfile::TLogfile(const std::filesystem::path& path, uint32_t delayFactor)
    : path_(path), file_(std::fopen(path.c_str(), "wb")) {
  if (!file_) throw Error("Cannot create " + path.string() + ": " + std::strerror(errno));
  Add("SDelay: " + std::to_string(delayFactor));
  Add("RS  DEZ - HEX - ASCII");
}

TLogfile::~TLogfile() {
  if (file_) std::fclose(file_);
}

void TLogfile::Add(std::string_view line) {
  // A short write may leave errno alone; clearing it keeps an older, unrelated reason out of the
  // message.
  errno = 0;
  const bool ok = std::fwrite(line.data(), 1, line.size(), file_) == line.size() &&
                  std::fwrite("\r\n", 1, 2, file_) == 2 && std::fflush(file_) == 0;
  if (!ok)
    throw Error("Cannot write " + path_.string() + ": " +
                (errno ? std::strerror(errno) : "write failed"));
}

}  // namespace vexil
