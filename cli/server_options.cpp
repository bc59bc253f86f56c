#include "cli/server_options.h"

#include <filesystem>
#include <fstream>
#include <ostream>

#include "server/file_names.h"

namespace vexil::cli {
namespace {

bool Readable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<bool>(in);
}

}  // namespace

std::optional<ServerCommandSetup> ReadServerOptions(const Args& args, const std::string& command,
                                                    const std::string& defaultRed,
                                                    std::ostream& err) {
  ServerCommandSetup setup;
  const std::string confirm = args.Get("--confirm", "no");
  if (confirm != "yes" && confirm != "no") {
    err << "vexil " << command << ": --confirm takes yes or no\n";
    return std::nullopt;
  }
  setup.confirm = confirm == "yes";
  std::string error;
  if (!ApplyProgramOptions(args, setup.options, error)) {
    err << "vexil " << command << ": " << error << "\n";
    return std::nullopt;
  }
  if (args.Has("--dir")) {
    const std::string dir = args.Get("--dir");
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
      err << "vexil " << command << ": no such folder \"" << dir << "\"\n";
      return std::nullopt;
    }
    setup.server.dir = std::filesystem::absolute(dir, ec);
  }
  if (args.Has("--red")) {
    const std::string red = args.Get("--red");
    if (!Readable(red)) {
      err << "vexil " << command << ": cannot read redirection file \"" << red << "\"\n";
      return std::nullopt;
    }
    setup.server.redirectionFile = red;
  } else {
    setup.server.redirectionFile = defaultRed;
  }
  if (args.Has("--tokens")) {
    const std::string tokens = args.Get("--tokens");
    if (!Readable(tokens)) {
      err << "vexil " << command << ": cannot read token file \"" << tokens << "\"\n";
      return std::nullopt;
    }
    setup.server.tokenFile = tokens;
  } else {
    // Optional: a missing file means the built-in table alone.
    setup.server.tokenFile = (ProgramFolder() / "Vexil2.CRN").string();
  }
  if (args.Has("--allow-outside-paths")) setup.options.allowOutsidePaths = true;
  setup.logFile = args.Get("--log");
  return setup;
}

}  // namespace vexil::cli
