// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the programs keep the user's files as Linux places them: configuration files looked up
// in the user's configuration folder, then the system's, then (in a build tree only) beside the
// program; logs in the user's state folder; the desktop program's served folder in the home
// folder. Read from the environment once per call, so that tests can point every place at
// temporary folders.

#include <filesystem>
#include <string_view>
#include <vector>

namespace vexil {

inline constexpr std::string_view kRedirectionFileName = "Vexil2.red";
inline constexpr std::string_view kTokenFileName = "Vexil2.CRN";

struct UserPlaces {
  std::filesystem::path home;           // $HOME, else the account's home folder
  std::filesystem::path configHome;     // $XDG_CONFIG_HOME, else ~/.config
  std::filesystem::path stateHome;      // $XDG_STATE_HOME, else ~/.local/state
  std::filesystem::path systemConfig;   // /etc/vexil2
  std::filesystem::path programFolder;  // the folder of the running program
  bool installed = false;               // programFolder is the installation's bindir
};

// The folder of the running program (the current folder when the system does not tell it).
std::filesystem::path RunningProgramFolder();

// The bindir the build installs its programs into.
std::filesystem::path InstalledBindir();

// The places from the environment. A program in installedBindir is installed: its own folder is
// then no configuration folder, since the user cannot write there. XDG variables that hold no
// absolute path are ignored, as the base-directory convention says.
UserPlaces UserPlacesFor(const std::filesystem::path& programFolder,
                         const std::filesystem::path& installedBindir = InstalledBindir());

// The running program's places.
UserPlaces CurrentUserPlaces();

// The folders a configuration file is looked up in, the first holding it wins:
// configHome/Vexil2, systemConfig, then programFolder unless installed.
std::vector<std::filesystem::path> ConfigFolders(const UserPlaces& places);

// The configuration file to read: given (from the command line) when not empty, else the first
// of ConfigFolders holding a file of that name; empty when there is none.
std::filesystem::path FindConfigFile(const UserPlaces& places, std::string_view name,
                                     const std::filesystem::path& given = {});

// The folder the logs go to when no path is given: stateHome/vexil2.
std::filesystem::path LogFolder(const UserPlaces& places);

// The desktop program's served folder when none is set: home/Vexil2.
std::filesystem::path DefaultServedFolder(const UserPlaces& places);

}  // namespace vexil
