// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/server_setup.h"

#include <system_error>

#include "link/bus_log.h"
#include "server/file_names.h"

namespace vexil {

// Works out which files and folders a server uses: the setup it is built with, the bus log's path
// and the list shown to the user. Setup and list both find the configuration files through
// FindConfigFile, so for the same places they name the same files. A file that is not found is an
// empty string in the setup but reads "none" in the list.
ServerSetup DefaultServerSetup(const UserPlaces& places) {
  ServerSetup setup;
  setup.programFolder = places.programFolder;
  setup.redirectionFile = FindConfigFile(places, kRedirectionFileName).string();
  setup.tokenFile = FindConfigFile(places, kTokenFileName).string();
  return setup;
}

ServerSetup DefaultServerSetup(const std::filesystem::path& programFolder) {
  return DefaultServerSetup(UserPlacesFor(programFolder));
}

std::filesystem::path DefaultBusLogPath(const RedirectionTable& table, const UserPlaces& places) {
  const std::filesystem::path planned = PlannedTargetPath(kBusLogName, table);
  // A bare file name means that no folder was planned for the log, so it goes into the log folder;
  // a path with a folder, say logs/Vexil2.log, is returned as it stands.
  if (planned.has_parent_path()) return planned;
  return LogFolder(places) / planned;
}

std::vector<PlaceInUse> PlacesInUse(const UserPlaces& places,
                                    const std::filesystem::path& servedFolder,
                                    const std::filesystem::path& busLog) {
  std::string folders;
  for (const std::filesystem::path& folder : ConfigFolders(places))
    folders += (folders.empty() ? "" : ", ") + folder.string();
  auto found = [&](std::string_view name) {
    const std::filesystem::path file = FindConfigFile(places, name);
    return file.empty() ? std::string("none") : file.string();
  };
  return {{"Configuration folders", folders},
          {"Redirection file", found(kRedirectionFileName)},
          {"Token extensions", found(kTokenFileName)},
          {"Served folder", servedFolder.string()},
          {"Bus log", busLog.string()}};
}

std::filesystem::path AbsoluteServedFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::path folder =
      dir.empty() ? std::filesystem::current_path(ec) : std::filesystem::absolute(dir, ec);
  if (ec) return ".";
  return folder;
}

}  // namespace vexil
