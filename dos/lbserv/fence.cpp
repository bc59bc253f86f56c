#include "dos/lbserv/fence.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "common/vexil/places.h"

namespace vexil::lbserv {

bool Fence::Allows(const std::string& name, bool followLast) const {
  // An empty name names no file; the system refuses it.
  if (everywhere || name.empty()) return true;
  std::error_code ec;
  const std::filesystem::path folder = served.empty() ? std::filesystem::current_path(ec) : served;
  if (ec) return false;
  // A relative name is judged from the current folder, where the device opens it.
  return IsWithin(RealPlace(folder), RealPlace(name, followLast));
}

bool OutsidePathsAllowedByEnvironment() {
  const char* v = std::getenv("VEXIL_ALLOW_OUTSIDE_PATHS");
  return v && std::string_view(v) == "1";
}

}  // namespace vexil::lbserv
