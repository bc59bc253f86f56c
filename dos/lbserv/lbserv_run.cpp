// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/lbserv/lbserv_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/vexil/program_output.h"
#include "dos/lbserv/config.h"
#include "dos/lbserv/dos_port.h"
#include "dos/lbserv/fence.h"
#include "dos/lbserv/server.h"
#include "dos/lbserv/terminal.h"

namespace vexil::lbserv {

namespace {

std::vector<std::string> Arguments(int argc, char** argv) {
  // Drops the program name; an argc of 0 gives an empty list.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

int Serve(DosPort& dosPort, ServerConfig config, const char* program) {
  config.settings.allowOutsidePaths |= OutsidePathsAllowedByEnvironment();
  InstallStopSignals();
  int code = 0;
  std::string lost;
  {
    Display display;
    Keyboard keyboard;
    Server server(dosPort.Port(), display, keyboard, std::move(config));
    server.SetStopCheck([&dosPort] { return StopRequested() || dosPort.Finished(); });
    code = server.Run();
    lost = server.LostReason();
  }
  std::cout.flush();
  // After the screen is given back, so that the reason stays on the terminal.
  if (!lost.empty()) std::cerr << program << ": Linkbox lost: " << lost << "\n";
  dosPort.WriteResults();
  return code;
}

// --dir: the server serves the folder by working in it, as it works in the current folder
// otherwise. False, after the reason, when it cannot.
bool EnterServedFolder(const char* tag, const std::string& folder) {
  if (folder.empty() || ::chdir(folder.c_str()) == 0) return true;
  std::cerr << tag << ": Cannot serve the folder " << folder << ": " << std::strerror(errno)
            << "\n";
  return false;
}

std::unique_ptr<DosPort> OpenPort(const char* program) {
  std::string error;
  std::unique_ptr<DosPort> port = DosPort::Open(error);
  if (!port) std::cerr << program << ": Cannot open the parallel port: " << error << "\n";
  return port;
}

// What the command line alone made the program say: help and the version on standard output,
// the reason it ends on standard error. The exit code when the program ends here.
template <typename Configure>
std::optional<int> Configured(const char* program, Configure configure) {
  std::ostringstream text;
  std::optional<int> code = configure(text);
  const std::string said = text.str();
  if (code && *code != 0) {
    std::cerr << said;
    return code;
  }
  std::cout << said;
  if (code) return FinishStandardOutput(program, *code);
  return code;
}

}  // namespace

int LbservMain(int argc, char** argv, Pacing pacing, const char* program) {
  ServerConfig config;
  if (auto code = Configured(program, [&](std::ostream& out) {
        return ConfigureLbserv(Arguments(argc, argv), config.settings, out, program);
      }))
    return *code;
  if (!EnterServedFolder("LBSERV", config.settings.servedFolder)) return 1;
  std::unique_ptr<DosPort> port = OpenPort("LBSERV");
  if (!port) return 2;
  config.variant = Variant::lbserv;
  config.pacing = pacing;
  config.passTime = LoopPassTime();
  config.banner = LbservBanner();
  config.printer.prnNum = config.settings.prnNum;
  config.printer.linkBase = config.settings.dataLatch;
  config.printer.portTable = port->ParallelPorts();
  return Serve(*port, std::move(config), "LBSERV");
}

int LbservQxMain(int argc, char** argv) {
  ServerConfig config;
  if (auto code = Configured("lbservqx", [&](std::ostream& out) {
        return ConfigureLbservQx(Arguments(argc, argv), config.settings, out);
      }))
    return *code;
  if (!EnterServedFolder("LBSERVQX", config.settings.servedFolder)) return 1;
  std::unique_ptr<DosPort> port = OpenPort("LBSERVQX");
  if (!port) return 2;
  config.variant = Variant::lbservqx;
  config.pacing = kLbservQxPacing;
  // The keep-out step is one pass longer on the maker's port.
  if (config.settings.kind == LinkKind::maker) config.pacing.keepOut = 5;
  config.passTime = LoopPassTime();
  config.banner = LbservQxBanner();
  return Serve(*port, std::move(config), "LBSERVQX");
}

int LbminiMain(int argc, char** argv) {
  std::string servedFolder;
  if (auto code = Configured("lbmini", [&](std::ostream& out) {
        return AnswerLbminiOptions(Arguments(argc, argv), out, servedFolder);
      }))
    return *code;
  if (!EnterServedFolder("LBMINI", servedFolder)) return 1;
  std::unique_ptr<DosPort> port = OpenPort("LBMINI");
  if (!port) return 2;
  // The link is the highest-numbered printer port with an address; the printer the first one.
  std::vector<uint16_t> table = port->ParallelPorts();
  int link = -1;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] != 0) link = static_cast<int>(i);
  }
  if (link < 0) {
    std::cerr << "LBMINI: No parallel port.\n";
    return 1;
  }
  ServerConfig config;
  config.variant = Variant::lbmini;
  config.settings.dataLatch = static_cast<uint16_t>(table[static_cast<size_t>(link)] & 0x3FF);
  config.pacing = kLbminiPacing;
  config.passTime = LoopPassTime();
  config.banner = LbminiBanner();
  config.printer.linkBase = config.settings.dataLatch;
  config.printer.noPrinter = link == 0;
  config.printer.prnNum = 0;
  config.printer.portTable = table;
  // The printer's port is known to differ from the link's.
  config.settings.flags |= kFlagNoPortCheck;
  return Serve(*port, std::move(config), "LBMINI");
}

}  // namespace vexil::lbserv
