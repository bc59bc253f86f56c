// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files that come with the programs: under <prefix>/share/vexil2 when installed, in the source
// tree when the programs run from the build folder (build/bin).

#include <filesystem>
#include <string>

namespace vexil {

// The example NAME (for instance the demo script), or an empty path when it cannot be found.
std::filesystem::path ShippedExample(const std::string& name,
                                     const std::filesystem::path& programFolder);

}  // namespace vexil
