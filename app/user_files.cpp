// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/user_files.h"

#include <system_error>

#include "server/server_setup.h"

namespace vexil::app {

namespace fs = std::filesystem;

// Settles where the program reads and writes for its user. A folder given by the caller wins over
// the setting, and the default comes last; only that default is ever created here. File system
// errors go into error codes, so a failed creation comes back as text.
fs::path ServedFolderFor(const fs::path& given, const QString& setting, const UserPlaces& places) {
  if (!given.empty()) return given;
  if (!setting.isEmpty()) return setting.toStdString();
  return DefaultServedFolder(places);
}

QString MakeDefaultServedFolder(const fs::path& folder, const UserPlaces& places) {
  // A missing folder that was given or set is not created, so a mistyped name makes no stray
  // folder.
  if (folder != DefaultServedFolder(places)) return {};
  std::error_code ec;
  if (fs::is_directory(folder, ec) || fs::create_directories(folder, ec)) return {};
  return QString("Cannot create the served folder %1: %2")
      .arg(QString::fromStdString(folder.string()), QString::fromStdString(ec.message()));
}

QString EditableConfigFile(const UserPlaces& places, std::string_view name) {
  const fs::path own = places.configHome / "Vexil2" / name;
  std::error_code ec;
  fs::create_directories(own.parent_path(), ec);
  const fs::path inEffect = FindConfigFile(places, name);
  // Copies only when the user has no file yet, so earlier edits are never overwritten.
  if (!inEffect.empty() && inEffect != own && !fs::exists(own, ec))
    fs::copy_file(inEffect, own, ec);
  return QString::fromStdString(own.string());
}

QStringList PlacesLines(const UserPlaces& places, const fs::path& servedFolder,
                        const fs::path& busLog, const QString& settingsFile) {
  QStringList lines;
  for (const PlaceInUse& p : PlacesInUse(places, servedFolder, busLog))
    lines << QString::fromStdString(p.what + ": " + p.path);
  lines << "Settings: " + settingsFile;
  return lines;
}

}  // namespace vexil::app
