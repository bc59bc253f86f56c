#include "server/disk/reach.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vexil {
namespace {

namespace fs = std::filesystem;

std::string WithSlashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

}  // namespace

bool Reach::Allows(const fs::path& path, bool followLast) const {
  if (everywhere) return true;
  const fs::path place =
      RealPlace(path.is_absolute() || current.empty() ? path : current / path, followLast);
  if (IsWithin(served, place)) return true;
  for (const std::string& folder : table ? table->AllFolders() : std::vector<std::string>{}) {
    const fs::path f = WithSlashes(folder);
    if (IsWithin(RealPlace(f.is_absolute() ? f : served / f), place)) return true;
    if (!current.empty() && !f.is_absolute() && IsWithin(RealPlace(current / f), place))
      return true;
  }
  if (onRefused) onRefused(place);
  return false;
}

}  // namespace vexil
