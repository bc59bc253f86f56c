#include "server/server_setup.h"

#include <system_error>

#include "server/file_names.h"

namespace vexil {

ServerSetup DefaultServerSetup(const std::filesystem::path& programFolder) {
  ServerSetup setup;
  setup.programFolder = programFolder;
  setup.redirectionFile = RedirectionFileIn(programFolder).string();
  setup.tokenFile = (programFolder / "Vexil2.CRN").string();
  return setup;
}

std::filesystem::path AbsoluteServedFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::path folder =
      dir.empty() ? std::filesystem::current_path(ec) : std::filesystem::absolute(dir, ec);
  if (ec) return ".";
  return folder;
}

}  // namespace vexil
