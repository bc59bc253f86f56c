// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parts of a report for a bug that vexil doctor --bundle and the desktop program's "Save a
// report for a bug..." share: the settings without what tells about the user's files, the end of
// a (large) file, and the last exchanges of the bus decoded.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "server/bus_decoder.h"

namespace vexil {

// The bus log can be large; the end of it tells what went wrong last.
inline constexpr std::streamoff kReportLogTail = 256 * 1024;
// The decoded exchanges come from a longer end: a byte takes a line of the log.
inline constexpr std::streamoff kReportDecodedTail = 64 * 1024 * 1024;
inline constexpr size_t kReportExchanges = 2000;

// The last limit bytes of file, with a first line that tells how many were left out; empty when
// the file cannot be read.
std::string ReadTail(const std::filesystem::path& file, std::streamoff limit);

// The settings file without the recent-files list, and with every value that looks like a path
// replaced; "no settings file" when there is none.
std::string SettingsWithoutPaths(const std::filesystem::path& file);

}  // namespace vexil
