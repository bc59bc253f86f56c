// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/disk/reach.h"

#include <algorithm>
#include <string>
#include <vector>

#include "server/versions.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

std::string WithSlashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Whether a folder's versions lie on the way from folder to place: the handheld never reaches
// them, whatever else it may reach.
bool ThroughVersions(const fs::path& folder, const fs::path& place) {
  for (const fs::path& part : place.lexically_relative(folder))
    if (IsVersionsFolderName(part.string())) return true;
  return false;
}

}  // namespace

bool Reach::Allows(const fs::path& path, bool followLast) const {
  const fs::path place =
      RealPlace(path.is_absolute() || current.empty() ? path : current / path, followLast);
  auto within = [&place](const fs::path& folder) {
    return IsWithin(folder, place) && !ThroughVersions(folder, place);
  };
  if (within(served)) return true;
  if (everywhere && !IsWithin(served, place) && !ThroughVersions(place.root_path(), place))
    return true;
  for (const std::string& folder : table ? table->AllFolders() : std::vector<std::string>{}) {
    const fs::path f = WithSlashes(folder);
    if (within(RealPlace(f.is_absolute() ? f : served / f))) return true;
    if (!current.empty() && !f.is_absolute() && within(RealPlace(current / f))) return true;
  }
  if (onRefused) onRefused(place);
  return false;
}

}  // namespace vexil
