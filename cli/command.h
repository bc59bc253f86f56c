// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The `vexil` front end: each command lives in its own file and registers itself here.

#include <iosfwd>
#include <string>
#include <vector>

namespace vexil::cli {

// Exit statuses shared by all commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the command ran and failed (conversion fault, no Linkbox…)
inline constexpr int kExitUsage = 2;  // usage error or unreadable input

struct Command {
  std::string name;
  std::string synopsis;  // one line for `vexil --help`, e.g. "info FILE [--model M]"
  std::string summary;   // what it does, one line
  int (*run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

// Registers a command at static-initialisation time; define one per command file:
//   static const vexil::cli::Registrar reg{{"info", "info FILE", "...", &RunInfo}};
struct Registrar {
  explicit Registrar(Command c);
};

const std::vector<Command>& Commands();

}  // namespace vexil::cli
