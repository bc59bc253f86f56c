// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/lbserv/fence.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "common/vexil/places.h"
#include "server/versions.h"

namespace vexil::lbserv {

bool Fence::Allows(const std::string& name, bool followLast) const {
  // An empty name names no file; the system refuses it.
  if (name.empty()) return true;
  std::error_code ec;
  const std::filesystem::path folder = served.empty() ? std::filesystem::current_path(ec) : served;
  if (ec) return false;
  // A relative name is judged from the current folder, where the device opens it.
  const std::filesystem::path place = RealPlace(name, followLast);
  const std::filesystem::path home = RealPlace(folder);
  // The earlier contents kept of the files are never the handheld's to reach.
  const std::filesystem::path from = IsWithin(home, place) ? home : place.root_path();
  for (const std::filesystem::path& part : place.lexically_relative(from))
    if (IsVersionsFolderName(part.string())) return false;
  return everywhere || IsWithin(home, place);
}

bool OutsidePathsAllowedByEnvironment() {
  const char* v = std::getenv("VEXIL_ALLOW_OUTSIDE_PATHS");
  return v && std::string_view(v) == "1";
}

}  // namespace vexil::lbserv
