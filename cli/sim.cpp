// SPDX-License-Identifier: GPL-3.0-or-later
// vexil sim: the real link layer and service thread over the simulated Slotbus, with the
// simulated handheld playing a script; one outcome line per exchange.

#include <iostream>
#include <iterator>
#include <sstream>

#include "cli/args.h"
#include "cli/command.h"
#include "cli/server_options.h"
#include "link/sim_bus.h"
#include "link/sim_script.h"
#include "server/headless_host.h"
#include "server/server_setup.h"
#include "server/service_session.h"

namespace vexil::cli {
namespace {

constexpr const char* kUsage =
    "usage: vexil sim [--model qx60|rz20|qx80] [--dir DIR] [--red FILE] [--tokens FILE] "
    "[--set Key=Value]... [--confirm yes|no] [--log FILE] [--allow-outside-paths] "
    "[--console COLSxROWS] [--printer CMD|FILE] [--com N=PATH]... [--com-port N] [SCRIPT|-]\n";

int RunSim(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  Args args(argv, ServerValueOptions(), {"--allow-outside-paths"});
  if (!args.ok() || args.positional().size() > 1) {
    if (!args.ok()) err << "vexil sim: " << args.error() << "\n";
    err << kUsage;
    return kExitUsage;
  }
  // A script reads a redirection file only when --red names one.
  ServerSetup defaults = DefaultServerSetup(ProgramFolder());
  defaults.redirectionFile.clear();
  auto setup = ReadServerOptions(args, "sim", std::move(defaults), err);
  if (!setup) return kExitUsage;

  SimScript script;
  const std::string source = args.positional().empty() ? "-" : args.positional()[0];
  try {
    if (source == "-") {
      const std::string text{std::istreambuf_iterator<char>(std::cin), {}};
      script = ParseSimScript(text);
    } else {
      script = LoadSimScript(source);
    }
  } catch (const ScriptError& e) {
    err << "vexil sim: " << (source == "-" ? "standard input" : source) << ": " << e.what() << "\n";
    return kExitUsage;
  }

  SimConfig config;
  config.model = setup->options.model;
  config.convention = SimConvention::desktop;
  config.throwWhenFinished = true;  // the service thread ends once the script has been played
  PortHandle handle;
  auto simBus = std::make_unique<SimBus>(config);
  SimBus& sim = *simBus;
  handle.sim = simBus.get();
  handle.port = std::move(simBus);
  sim.Load(script);
  ServiceSession session(std::move(handle));
  session.PublishOptions(setup->options);
  session.UseBase(0x378);

  HeadlessHostOptions hostOptions = HostOptions(*setup);
  hostOptions.stdinKeys = hostOptions.stdinKeys && source != "-";  // the script is on stdin
  hostOptions.delayFactor = session.Link().DelayFactor();
  HeadlessHost host(err, err, hostOptions);  // standard output is for the replies
  if (!setup->logFile.empty() && !host.OpenLog(setup->logFile)) {
    err << "vexil sim: cannot create log file \"" << setup->logFile << "\"\n";
    return kExitUsage;
  }

  setup->server.loop.raisePriority = false;  // virtual time: nothing to be punctual for
  session.Build(host, setup->options, setup->server);
  session.Start();
  session.AwaitEnd();
  session.Stop();
  host.CloseLog();

  for (const SimOutcome& outcome : sim.Outcomes())
    out << FormatOutcome(outcome) << "\n";
  out.flush();
  const std::string violations = sim.ViolationText();
  if (!violations.empty()) {
    err << "vexil sim: protocol violations:\n" << violations;
    if (violations.back() != '\n') err << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

const Registrar reg{{"sim",
                     "sim [--model M] [--dir DIR] [--red FILE] [--tokens FILE] [--set K=V]... "
                     "[--confirm yes|no] [--log FILE] [--allow-outside-paths] [--console CxR] "
                     "[--printer CMD|FILE] [--com N=PATH] [--com-port N] [SCRIPT|-]",
                     "serve a scripted handheld on the simulated Slotbus and print each reply",
                     &RunSim}};

}  // namespace
}  // namespace vexil::cli
