// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/shipped_files.h"

namespace vexil {

namespace fs = std::filesystem;

// Tries the installed examples folder first, then the source tree's; the first regular file wins,
// and a folder that cannot be read is passed over.
fs::path ShippedExample(const std::string& name, const fs::path& programFolder) {
  for (const fs::path& folder :
       {programFolder / "../share/vexil2/examples", programFolder / "../../examples"}) {
    std::error_code ec;
    const fs::path file = folder / name;
    if (fs::is_regular_file(file, ec)) return fs::weakly_canonical(file, ec);
  }
  return {};
}

}  // namespace vexil
