#pragma once
// What a server is built with: the folder it serves, the program's own files beside it (the
// redirection table and the BASIC token extensions) and how its service loop runs. Every program
// that serves, converts or edits takes these files from DefaultServerSetup, so that they are
// looked for in one place.

#include <chrono>
#include <filesystem>
#include <string>

namespace vexil {

struct ServiceLoopSettings {
  // Run each exchange at real-time priority where the system allows it (SCHED_FIFO, best
  // effort, never an error). Pointless against a simulated bus.
  bool raisePriority = true;
  std::chrono::nanoseconds idlePoll = std::chrono::milliseconds(2);  // BAV test between exchanges
};

// What the device census says to do about a device code the PC does not serve, when something
// would serve it: the way this program turns the PR-510 stand-in on.
struct CensusAdvice {
  std::string pr510 = "turn on Options \u25B8 Interface \u25B8 PR-510 support";
};

struct ServerSetup {
  std::filesystem::path programFolder;  // where the program's own files lie
  std::filesystem::path dir;            // the served folder; empty: the process's current folder
  std::string redirectionFile;          // empty: no redirection
  std::string tokenFile;                // BASIC token extensions; empty: none
  ServiceLoopSettings loop;
  CensusAdvice census;
};

// The program's files in programFolder ("Vexil2.red", "Vexil2.CRN"), serving the process's
// current folder. Either file may be missing: the table is then empty, the token list built-in.
ServerSetup DefaultServerSetup(const std::filesystem::path& programFolder);

// The served folder as the server holds it: absolute, the current folder for an empty one ("."
// when even that cannot be read).
std::filesystem::path AbsoluteServedFolder(const std::filesystem::path& dir);

}  // namespace vexil
