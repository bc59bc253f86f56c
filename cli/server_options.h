#pragma once
// The options `vexil sim` and `vexil serve` share: the model and settings, the server's folder,
// redirection and token files, the bus trace.

#include <iosfwd>
#include <optional>
#include <string>

#include "cli/args.h"
#include "common/vexil/options.h"
#include "server/peripheral_server.h"

namespace vexil::cli {

struct ServerCommandSetup {
  ProgramOptions options;
  ServerSetup server;
  std::string logFile;   // empty: no bus trace
  bool confirm = false;  // the answer to every confirmation question
};

// Reads --model, --set, --dir, --red, --tokens, --log, --confirm and --allow-outside-paths.
// defaultRed is used without --red (empty: none). Prints "vexil COMMAND: ..." and returns nothing
// on a bad value.
std::optional<ServerCommandSetup> ReadServerOptions(const Args& args, const std::string& command,
                                                    const std::string& defaultRed,
                                                    std::ostream& err);

}  // namespace vexil::cli
