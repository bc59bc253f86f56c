// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a server is built with: the folder it serves, the program's own files beside it (the
// redirection table and the BASIC token extensions) and how its service loop runs. Every program
// that serves, converts or edits takes these files from DefaultServerSetup, so that they are
// looked for in one place.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/vexil/user_places.h"

namespace vexil {

class RedirectionTable;

struct ServiceLoopSettings {
  // Run each exchange at real-time priority where the system allows it (SCHED_FIFO, best
  // effort, never an error). Pointless against a simulated bus.
  bool raisePriority = true;
  std::chrono::nanoseconds idlePoll = std::chrono::milliseconds(2);  // BAV test between exchanges
};

// What the device census says to do about a device code the PC does not serve, when something
// would serve it: the way this program turns the PR-510 stand-in on.
struct CensusAdvice {
  // The status bar takes single-byte text: the menu path is written with ">".
  std::string pr510 = "turn on Options > Interface > PR-510 support";
};

struct ServerSetup {
  std::filesystem::path programFolder;  // where the program's own files lie
  std::filesystem::path dir;            // the served folder; empty: the process's current folder
  std::string redirectionFile;          // empty: no redirection
  std::string tokenFile;                // BASIC token extensions; empty: none
  ServiceLoopSettings loop;
  CensusAdvice census;
};

// The program's files ("Vexil2.red", "Vexil2.CRN"), each from the first configuration folder of
// places that holds it (the user's, the system's, beside the program in a build tree), serving
// the process's current folder. Either may be missing: the table is then empty, the token list
// built-in.
ServerSetup DefaultServerSetup(const UserPlaces& places);
// The same for the places of a program in programFolder.
ServerSetup DefaultServerSetup(const std::filesystem::path& programFolder);

// Where the bus log "Vexil2.log" goes when no path is given: where the redirection table puts
// that name, else the log folder of places.
std::filesystem::path DefaultBusLogPath(const RedirectionTable& table, const UserPlaces& places);

// A file or folder a program uses, as vexil doctor and the about box show it.
struct PlaceInUse {
  std::string what;  // "Redirection file", "Served folder", ...
  std::string path;  // "none" for a configuration file that no folder holds
};

// The configuration folders searched, the redirection and token files found in them, the served
// folder and the bus log, in that order.
std::vector<PlaceInUse> PlacesInUse(const UserPlaces& places,
                                    const std::filesystem::path& servedFolder,
                                    const std::filesystem::path& busLog);

// The served folder as the server holds it: absolute, the current folder for an empty one ("."
// when even that cannot be read).
std::filesystem::path AbsoluteServedFolder(const std::filesystem::path& dir);

}  // namespace vexil
