// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop program's places: the folder it serves, the user's own copy of a configuration
// file to edit, and the list the about box shows.

#include <QString>
#include <QStringList>
#include <filesystem>
#include <string_view>

#include "common/vexil/user_places.h"

namespace vexil::app {

// The folder to serve: given (--dir) when set, else the ServedFolder setting, else the default
// folder of places.
std::filesystem::path ServedFolderFor(const std::filesystem::path& given, const QString& setting,
                                      const UserPlaces& places);

// Makes the default served folder when it is missing (a folder given or set is taken as it is);
// the reason when it cannot be made, else empty.
QString MakeDefaultServedFolder(const std::filesystem::path& folder, const UserPlaces& places);

// The user's own copy of a configuration file, which the lookup finds first: in the user's
// configuration folder, made there from the file in effect when that lies elsewhere. The folder
// is made so that a first save can go there.
QString EditableConfigFile(const UserPlaces& places, std::string_view name);

// "What: path" for each file and folder in use, and the settings file.
QStringList PlacesLines(const UserPlaces& places, const std::filesystem::path& servedFolder,
                        const std::filesystem::path& busLog, const QString& settingsFile);

}  // namespace vexil::app
