// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The options `vexil sim` and `vexil serve` share: the model and settings, the server's folder,
// redirection and token files, the bus trace, the console's size and where print jobs go.

#include <iosfwd>
#include <optional>
#include <string>

#include "cli/args.h"
#include "common/vexil/options.h"
#include "server/headless_host.h"
#include "server/server_setup.h"

namespace vexil::cli {

struct ServerCommandSetup {
  ProgramOptions options;
  ServerSetup server;
  std::string logFile;   // empty: no bus trace
  bool confirm = false;  // the answer to every confirmation question
  int columns = 80, rows = 25;
  PrintDestination printer;
};

// The value options ReadServerOptions reads, to which a command adds its own.
std::set<std::string> ServerValueOptions();
// The console text of the handheld's screen and the print jobs as the host takes them.
HeadlessHostOptions HostOptions(const ServerCommandSetup& setup);

// Reads --model, --set, --dir, --red, --tokens, --log, --confirm, --allow-outside-paths,
// --console, --printer, --com and --com-port.
// The options replace what defaults gives. Prints "vexil COMMAND: ..." and returns nothing on a
// bad value.
std::optional<ServerCommandSetup> ReadServerOptions(const Args& args, const std::string& command,
                                                    ServerSetup defaults, std::ostream& err);

}  // namespace vexil::cli
