// SPDX-License-Identifier: GPL-3.0-or-later
// vexil serve: looks for the Linkbox and serves the handheld on it until Ctrl+C.

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "cli/args.h"
#include "cli/command.h"
#include "cli/server_options.h"
#include "link/port_hw.h"
#include "server/bus_decoder.h"
#include "server/exchange_feed.h"
#include "server/file_names.h"
#include "server/headless_host.h"
#include "server/server_setup.h"
#include "server/service_session.h"
#include "server/session_recorder.h"

namespace vexil::cli {
namespace {

constexpr const char* kUsage =
    "usage: vexil serve [--port /dev/parportN | 0xBASE] [--model qx60|rz20|qx80] [--dir DIR] "
    "[--red FILE] [--tokens FILE] [--set Key=Value]... [--confirm yes|no] [--log FILE] "
    "[--record FILE] [--monitor] [--allow-outside-paths] [--console COLSxROWS] [--printer "
    "CMD|FILE] "
    "[--com N=PATH]... [--com-port N]\n";

// The signal handler writes these two while RunServe polls the first, so they are atomics and need
// no lock, which a handler could not take.
std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignals{0};

// The handler keeps to atomic updates and _Exit, which may run at whatever point the signal
// arrives. _Exit runs no destructors and flushes no streams, so a second signal can lose buffered
// log or record text.
extern "C" void OnStopSignal(int) {
  stopRequested = true;
  // Whatever might still hold the first request, a second one ends the program at once.
  if (++stopSignals >= 2) std::_Exit(130);
}

// The base address --port names: a hexadecimal address, or the one of a kernel parallel port.
bool PortBase(const std::string& text, uint32_t& base, std::string& error) {
  // "0x378" leaves "378" for stoul, which reads 3 characters, the full length less the prefix, and
  // gives 888. Text without digits or too large for stoul throws, and the empty catch lets it
  // reach the same error message as a value out of range.
  if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
    try {
      size_t used = 0;
      const unsigned long value = std::stoul(text.substr(2), &used, 16);
      // Comparing the characters used with the length refuses "0x378z", which stoul alone would
      // read as 0x378.
      if (used == text.size() - 2 && value > 0 && value <= 0xFFFF) {
        base = static_cast<uint32_t>(value);
        return true;
      }
    } catch (const std::exception&) {
    }
    error = "not a port address: " + text;
    return false;
  }
  const std::string prefix = "/dev/parport";
  if (text.rfind(prefix, 0) == 0 && text.size() > prefix.size()) {
    const std::string number = text.substr(prefix.size());
    // The number is compared as text, so a long row of digits cannot overflow, and
    // "/dev/parport00" does not match port 0.
    if (number.find_first_not_of("0123456789") == std::string::npos) {
      for (const ParportInfo& p : ListParports()) {
        if (std::to_string(p.number) == number) {
          base = p.base;
          return true;
        }
      }
      error = "the kernel lists no " + text;
      return false;
    }
  }
  error = "--port takes /dev/parportN or 0xBASE, not " + text;
  return false;
}

int RunServe(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  std::set<std::string> valueOptions = ServerValueOptions();
  valueOptions.insert({"--port", "--record"});
  Args args(argv, valueOptions, {"--allow-outside-paths", "--monitor"});
  if (!args.ok() || !args.positional().empty()) {
    if (!args.ok()) err << "vexil serve: " << args.error() << "\n";
    err << kUsage;
    return kExitUsage;
  }
  auto setup = ReadServerOptions(args, "serve", DefaultServerSetup(ProgramFolder()), err);
  if (!setup) return kExitUsage;
  uint32_t basePort = static_cast<uint32_t>(setup->options.basePort);
  if (args.Has("--port")) {
    std::string error;
    if (!PortBase(args.Get("--port"), basePort, error)) {
      err << "vexil serve: " << error << "\n";
      return kExitUsage;
    }
  }
  std::unique_ptr<std::ofstream> record;
  if (args.Has("--record")) {
    record = std::make_unique<std::ofstream>(args.Get("--record"), std::ios::binary);
    if (!*record) {
      err << "vexil serve: cannot create \"" << args.Get("--record") << "\"\n";
      return kExitUsage;
    }
  }

  PortHandle handle;
  try {
    handle = MakePortLayer();
  } catch (const Error& e) {
    err << "vexil serve: " << e.what() << "\n";
    return kExitUsage;
  }
  ServiceSession session(std::move(handle));
  session.PublishOptions(setup->options);
  const int32_t found = session.FindInterface(basePort);
  // The window's advice (its menu, a restart) does not fit a command.
  static const DetectionAdvice kCommandAdvice{
      {"Please connect the interface to the PC and the RZ20, QX60/80, then run vexil serve again,",
       "or name the Linkbox's port with --port /dev/parportN or --port 0xBASE."},
      true};
  const DetectionText text = session.Describe(found, kCommandAdvice);
  for (size_t i = 0; i < text.lines.size(); ++i) {
    out << text.lines[i];
    if (i + 1 < text.lines.size() || text.lastLineEnded) out << "\n";
  }
  if (!text.lastLineEnded) out << "\n";  // a terminal wants its prompt on a line of its own
  out.flush();
  if (!text.note.empty()) err << text.note << "\n";
  if (found <= 0) return kExitFailed;
  if (!args.Has("--model"))
    setup->options.model =
        ChooseModel(session.Link(), setup->options.calcType, setup->options.qx80, true);
  out << "Serving the " << ModelName(setup->options.model) << "; Ctrl+C ends.\n" << std::flush;

  HeadlessHostOptions hostOptions = HostOptions(*setup);
  hostOptions.delayFactor = session.Link().DelayFactor();
  HeadlessHost host(out, err, hostOptions);
  if (!setup->logFile.empty() && !host.OpenLog(setup->logFile)) {
    err << "vexil serve: cannot create log file \"" << setup->logFile << "\"\n";
    return kExitUsage;
  }
  std::unique_ptr<SessionRecorder> recorder;
  session.Build(host, setup->options, setup->server);
  // The monitor's lines are written here, on the main thread, from the records the service
  // thread queues: the service never waits for standard error.
  std::unique_ptr<ExchangeFeed> feed;
  CommandNamer namer;
  const auto showExchanges = [&] {
    if (!feed) return;
    for (const BusExchange& x : feed->Take())
      err << ExchangeText(x, namer.Name(x), StatusWords::desktop) << "\n";
    err.flush();
  };
  if (args.Has("--monitor")) {
    feed = std::make_unique<ExchangeFeed>();
    session.SetFeed(feed.get());
  }
  if (record) {
    *record << "# vexil serve session, " << ModelName(setup->options.model) << "\n";
    recorder = std::make_unique<SessionRecorder>(*record);
    session.SetRecorder(recorder.get());
  }

  stopRequested = false;
  stopSignals = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  struct sigaction oldInt {
  }, oldTerm{};
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);

  session.Start();
  while (!stopRequested && session.Running() && !session.Port().PeerFinished()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    showExchanges();
  }
  host.ReleaseWaits();  // a key wait on standard input must not hold the end
  session.Stop();
  showExchanges();
  // The print jobs get their time, unless a stop was asked for: then what is still printing a
  // moment later is ended.
  while (!stopRequested && !host.PrintingIdle())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  host.FinishPrinting(std::chrono::milliseconds(500));
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  const std::string ended = session.EndReason();
  host.CloseLog();
  if (!ended.empty()) out << "Service ended: " << ended << "\n";
  return ended.rfind(kLinkboxLost, 0) == 0 ? kExitFailed : kExitOk;
}

const Registrar reg{
    {"serve",
     "serve [--port /dev/parportN|0xBASE] [--model M] [--dir DIR] [--red FILE] "
     "[--log FILE] [--record FILE] [--monitor] [--allow-outside-paths] [--console CxR] "
     "[--printer CMD|FILE] [--com N=PATH] [--com-port N]",
     "find the Linkbox and serve the handheld on it until Ctrl+C", &RunServe}};

}  // namespace
}  // namespace vexil::cli
