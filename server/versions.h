// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Earlier contents of the files of a served folder. Before a save, a truncating open, a delete or
// a rename replaces a file, its contents are kept in the folder's hidden ".versions/NAME/", one
// file a version, named by the moment it was kept so that names sort oldest first. The handheld
// never reaches that folder; the editor and `vexil versions` read it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vexil {

inline constexpr std::string_view kVersionsFolder = ".versions";

struct VersionLimits {
  int keep = 10;                              // versions of each file; 0 keeps none
  std::uintmax_t folderBytes = 100ull << 20;  // all versions of one folder together
};

// The limits the settings KeepVersions and VersionsMB of section Options give.
inline VersionLimits LimitsOf(int keepVersions, int versionsMB) {
  return {keepVersions, versionsMB > 0 ? static_cast<std::uintmax_t>(versionsMB) << 20 : 0};
}

// How the file is about to change. A file whose name is about to be given to other contents (a
// save through a temporary file, a delete, a rename over it) keeps its contents where they are,
// so its version shares them (a hard link) where the file system allows. A file about to be
// truncated or rewritten where it stands needs a copy.
enum class Replacement { kByRename, kInPlace };

struct KeepOutcome {
  bool kept = false;
  std::string problem;  // why no version was kept although one was wanted; empty otherwise
};

// Keeps file as a version before it changes, then drops the oldest versions beyond limits.
// Never throws and never stops the change: a missing file or limits of 0 keep nothing quietly.
KeepOutcome KeepVersion(const std::filesystem::path& file, Replacement how,
                        const VersionLimits& limits);

// The status text for a change that went on without its version: "no version of NAME was kept:
// WHY".
std::string NoVersionKept(const std::filesystem::path& file, const KeepOutcome& outcome);

struct VersionEntry {
  std::filesystem::path path;  // the version's own file
  std::string keptAt;          // when it was kept, local time "YYYY-MM-DD HH:MM:SS"
  std::uintmax_t size = 0;
};

// The versions of file, newest first (number 1).
std::vector<VersionEntry> ListVersions(const std::filesystem::path& file);

// Puts version `number` (1 the newest) back as file's contents, keeping the current contents as
// a version first. Throws vexil::Error with the reason when there is no such version or the file
// cannot be written.
void RestoreVersion(const std::filesystem::path& file, int number, const VersionLimits& limits);

// Whether a name (one element of a path, any case) is the versions folder.
bool IsVersionsFolderName(std::string_view name);

}  // namespace vexil
