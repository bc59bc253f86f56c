// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The place a path really names, and whether it lies inside a folder. Used to keep the
// handheld's file names inside the folders a server serves: a name is judged by where it leads
// after "..", "." and symbolic links are resolved, so that none of them leads out.

#include <filesystem>

namespace vexil {

// The place path names: absolute, with "..", "." and every symbolic link resolved where it
// stands (the last element's only with followLast), also a link whose target does not exist yet:
// creating a file through it would create the target. The missing rest is taken as written.
std::filesystem::path RealPlace(const std::filesystem::path& path, bool followLast = true);

// Whether p is folder or lies below it (both real places).
bool IsWithin(const std::filesystem::path& folder, const std::filesystem::path& p);

}  // namespace vexil
