// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole files read with plain system calls: one read of the size a file has, where it has one.
// A short command (a conversion, a look-up) reads its few small files this way; setting up the
// stream library for them costs more than the reads themselves.

#include <cstdint>
#include <string>
#include <vector>

namespace vexil {

// Reads the file at path into out, replacing what it held. Returns 0, or the errno value of
// what failed (EISDIR for a folder); out is then empty.
int ReadFileInto(const std::string& path, std::vector<uint8_t>& out);
int ReadFileInto(const std::string& path, std::string& out);

// Whether path names something other than a folder that this process can open for reading.
bool CanOpenForReading(const std::string& path);

}  // namespace vexil
