// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the handheld's file names may lead: the served folder and the folders of the redirection
// table, with all that lies below them. A name is judged by the place it really names, after "..",
// symbolic links and case matching are resolved, so that none of them leads out. The server often
// runs as root for direct port access; without this a name such as "../x" or "/etc/x" would reach
// any file of the machine. The setting AllowOutsidePaths lifts the fence.

#include <filesystem>
#include <functional>

#include "common/vexil/places.h"
#include "server/file_names.h"

namespace vexil {

struct Reach {
  std::filesystem::path served;  // absolute
  const RedirectionTable* table = nullptr;
  std::filesystem::path current;  // relative folders of the table count from here too
  bool everywhere = false;
  // Told the real place of every path refused (for the status text).
  std::function<void(const std::filesystem::path&)> onRefused;

  // followLast: judge what a symbolic link at the end of path leads to (an open), or the link
  // itself (a delete or rename acts on the link, not on its target).
  bool Allows(const std::filesystem::path& path, bool followLast = true) const;
};

}  // namespace vexil
