// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The information file of the update folder and the version comparison.
//
// Line 1: the newest version, four whole numbers "major.minor.release.build".
// Line 2: the file to download, a name in the update folder or a full address.
// Line 3 (optional): a server script (a name containing ".php") that delivers the file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexil::update {

using Version = std::array<std::uint32_t, 4>;

// A version of up to four numbers separated by "."; missing trailing numbers are 0 (the
// program's own "0.1.0" is 0.1.0.0). requireFour: exactly four numbers, as line 1 must have.
std::optional<Version> ParseVersion(std::string_view text, bool requireFour);

// Whether published is newer than own, number by number (2.0.10.0 is newer than 2.0.6.25).
bool IsNewer(const Version& published, const Version& own);

struct UpdateInfo {
  std::string version;      // line 1, trimmed
  std::string fileName;     // line 2, trimmed
  std::string fileNamePhp;  // line 3 when it names a script, else empty
};

// Nullopt for an invalid file: fewer than two lines, a first line that is empty or does not
// begin with a digit, or a version that is not four numbers.
std::optional<UpdateInfo> ParseUpdateInfo(std::string_view text);

struct DownloadTarget {
  std::string url;       // where the file is fetched from
  std::string saveName;  // the plain file name it is saved under
};

// The address and the saved name for info, relative to the folder base (ending in "/").
// A full address saves under its last path segment before the "?". Nullopt when that
// segment is no plain file name (empty, ".", "..").
std::optional<DownloadTarget> ResolveDownload(std::string_view base, const UpdateInfo& info);

}  // namespace vexil::update
