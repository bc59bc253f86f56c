// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command channel of the disk devices: DOS-like directory commands sent as text, run against
// the device's current folder (which stays changed for the whole run). Arguments are PC paths
// relative to that folder, without redirection, resolved without regard to case.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/vexil/ascii.h"
#include "server/disk/reach.h"

namespace vexil {

// Blanks and control characters off both ends.
std::string TrimBlanks(std::string_view s);

// ASCII letters only: the handheld's names are upper-cased byte for byte, whatever the locale.

struct DirectoryCommand {
  std::string verb;
  std::string argument;  // trimmed
};

// "VERB ARGUMENT" items separated by ","; parsing stops at the first rest without a blank.
std::vector<DirectoryCommand> ParseDirectoryCommands(std::string_view text);

// Runs the commands in turn (MD/MKDIR, CD/CHDIR, DEL/DELETE, RN/RENAME/MV/MOVE OLD=NEW; other verbs
// are ignored) until one fails. 0, or 11 for the failure, also for a path that reach does not
// allow. CD changes current.
// keep is told each file a DEL is about to remove.
uint8_t RunDirectoryCommands(std::string_view text, std::filesystem::path& current,
                             const Reach& reach,
                             const std::function<void(const std::filesystem::path&)>& keep = {});

// A device path (either separator) from the current folder, existing components matched without
// regard to case; the last component is kept as given when nothing matches it.
std::filesystem::path LocalPath(std::string_view name, const std::filesystem::path& current);

}  // namespace vexil
