// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the handheld's file names may lead: the folder served (the server's current folder) and
// what lies below it, judged after "..", "." and symbolic links are resolved. The server often
// runs as root for direct port access; without this "../x" or "/etc/passwd" would reach any file
// of the machine. ALLOWOUTSIDEPATHS? = YES or VEXIL_ALLOW_OUTSIDE_PATHS=1 lifts the fence.

#include <filesystem>
#include <string>

namespace vexil::lbserv {

struct Fence {
  std::filesystem::path served;  // empty: the current folder, looked at for each name
  bool everywhere = false;

  // followLast: judge where a symbolic link at the end of name leads (an open), or the link
  // itself (a delete removes the link, not its target).
  bool Allows(const std::string& name, bool followLast = true) const;
};

// Whether the environment lifts the fence (VEXIL_ALLOW_OUTSIDE_PATHS=1).
bool OutsidePathsAllowedByEnvironment();

}  // namespace vexil::lbserv
