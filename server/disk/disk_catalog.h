// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The catalog of a folder: read record by record as text lines, or loaded whole as a small BASIC
// program whose lines are remarks listing the folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexil {

struct TDir {
  std::string name;  // without folder
  uint64_t size = 0;
  char dirtype = 'F';  // 'F' file, 'D' folder ('V', a volume label, does not occur here)
};

// The entries a catalog name lists: path is what follows "$" (trimmed; empty or ending with a
// separator lists the whole folder). The last component may hold the wildcards "*" and "?",
// matched without regard to case; folders resolve without regard to case from base. Sorted by
// name; "." and "..", and the temporary files of saves in progress, are left out.
std::vector<TDir> BuildCatalog(std::string_view path, const std::filesystem::path& base);
// The folder such a catalog lists; nothing when it does not exist.
std::optional<std::filesystem::path> CatalogFolder(std::string_view path,
                                                   const std::filesystem::path& base);

// "*" and "?" against a name, without regard to case; a pattern ending in "." or ".*" also takes
// names without an extension.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// The size as five characters: up to five digits right-aligned, else kilobytes with one decimal
// ("120.5"), or "?????" from 1000 kilobytes on.
std::string SizeField(uint64_t size);

// "SIZE,NAME,T" (the name cut to 255 characters).
std::string CatalogLine(const TDir& entry);

// The most entries a catalog program can hold: its length must fit 16 bits.
inline constexpr size_t kMaxCatalogProgramEntries = (0xFFFF - 11) / 33;

// The catalog as a BASIC program file: 33 × n + 11 bytes for n entries (at most
// kMaxCatalogProgramEntries are listed).
std::vector<uint8_t> CatalogProgram(const std::vector<TDir>& entries);
size_t CatalogProgramSize(size_t entries);

}  // namespace vexil
