// SPDX-License-Identifier: GPL-3.0-or-later
// vexil doctor: a guided check of the parallel-port interface, for when the Linkbox is not found.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/args.h"
#include "cli/command.h"
#include "cli/version.h"
#include "common/vexil/error.h"
#include "common/vexil/tar_writer.h"
#include "link/bus_log.h"
#include "link/port_doctor.h"
#include "link/port_factory.h"
#include "link/port_hw.h"
#include "server/bug_report.h"
#include "server/file_names.h"
#include "server/server_setup.h"
#include "server/shipped_files.h"

namespace vexil::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: vexil doctor [--bundle FILE] [--log FILE] [--exchanges N] [--settings FILE] "
    "[--proc DIR] [--sys DIR] [--dev DIR]\n";

// The first source that is set wins: --settings, VEXIL_SETTINGS, XDG_CONFIG_HOME, HOME. A variable
// that is set but empty counts as unset. With none of them the path is empty, and
// SettingsWithoutPaths then reports that there is no settings file.
fs::path SettingsFile(const Args& args) {
  if (args.Has("--settings")) return args.Get("--settings");
  if (const char* env = std::getenv("VEXIL_SETTINGS"); env && *env) return env;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    return fs::path(xdg) / "Vexil2/Vexil2.ini";
  if (const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / ".config/Vexil2/Vexil2.ini";
  return {};
}

// How many decoded exchanges the archive holds: --exchanges, else the settings' BundleExchanges
// (section Monitor), else kReportExchanges. 0 when the value is not a number.
bool BundleExchanges(const Args& args, const fs::path& settings, size_t& count) {
  std::string value = args.Get("--exchanges");
  if (value.empty()) {
    std::ifstream in(settings);
    std::string line, section;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line.front() == '[') section = line;
      if (section == "[Monitor]" && line.rfind("BundleExchanges=", 0) == 0) value = line.substr(16);
    }
  }
  if (value.empty()) {
    count = kReportExchanges;
    return true;
  }
  if (value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos) return false;
  count = std::stoul(value);
  return true;
}

// A value of an INI file ("" when the file, the section or the key is missing).
std::string IniValue(const fs::path& file, const std::string& section, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      inSection = line == "[" + section + "]";
    } else if (inSection && line.rfind(key + "=", 0) == 0) {
      return line.substr(key.size() + 1);
    }
  }
  return {};
}

// The files and folders the programs use: the configuration files found, the desktop
// program's served folder (its setting, else its default) and the bus log.
std::vector<std::string> PlacesReport(const UserPlaces& places, const fs::path& settingsFile,
                                      const fs::path& busLog) {
  fs::path served = IniValue(settingsFile, "Options", "ServedFolder");
  if (served.empty()) served = DefaultServedFolder(places);
  std::vector<std::string> lines = {"Files and folders in use:"};
  for (PlaceInUse& p : PlacesInUse(places, served, busLog)) {
    if (p.what == "Served folder") {
      p.what = "Served folder of vexil2";
      lines.push_back("  Served folder of vexil serve: the current folder, or --dir");
    }
    lines.push_back("  " + p.what + ": " + p.path);
  }
  lines.push_back("  Settings of vexil2: " + settingsFile.string());
  return lines;
}

// Puts two views side by side: the bases the port layer probed, and the ports the system lists
// with their holders and issues. A port that only one of them knows shows up that way.
std::string PortListing(const SystemRoots& roots, const SystemCheck& system,
                        const LinkCheck& link) {
  std::string out = "the port layer " + link.layer + " lists:";
  for (const ProbeResult& p : link.probes) {
    char base[16];
    // Four hex digits with leading zeros, so 0x378 prints as 0378.
    std::snprintf(base, sizeof base, " %04X", p.base);
    out += base;
  }
  out += link.opened ? "\n" : " (not opened: " + link.reason + ")\n";
  for (const PortCheck& port : system.ports) {
    const std::string dir = roots.ParportDir() + "/parport" + std::to_string(port.info.number);
    std::ifstream active(dir + "/devices/active");
    std::string holder = "unknown";
    // If the file can't be opened, getline leaves holder untouched and "unknown" stays; an empty
    // file gives an empty holder.
    std::getline(active, holder);
    char base[16];
    std::snprintf(base, sizeof base, "%04X", port.info.base);
    out += "parport" + std::to_string(port.info.number) + " base=" + base + " active=" + holder +
           " node=" + port.node + "\n";
    for (const PortIssue& issue : port.issues)
      out += "  " + issue.detail + "\n";
  }
  if (system.ports.empty()) out += "the system lists no parallel port\n";
  return out;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines)
    out += l + "\n";
  return out;
}

int RunDoctor(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  Args args(argv, {"--bundle", "--log", "--exchanges", "--settings", "--proc", "--sys", "--dev"});
  if (!args.ok() || !args.positional().empty()) {
    if (!args.ok()) err << "vexil doctor: " << args.error() << "\n";
    err << kUsage;
    return kExitUsage;
  }
  size_t exchanges = 0;
  if (!BundleExchanges(args, SettingsFile(args), exchanges)) {
    err << "vexil doctor: --exchanges takes a number, not " << args.Get("--exchanges") << "\n";
    return kExitUsage;
  }
  SystemRoots roots;
  roots.proc = args.Get("--proc", roots.proc);
  roots.sys = args.Get("--sys", roots.sys);
  roots.dev = args.Get("--dev", roots.dev);

  std::string choice = "ppdev";
  if (const char* env = std::getenv("VEXIL_PORT"); env && *env) choice = env;
  PortSpec spec;
  std::string error;
  if (!ParsePortSpec(choice, spec, error)) {
    err << "vexil doctor: " << error << "\n";
    return kExitUsage;
  }
  const bool hardware = spec.kind == PortSpec::Kind::ppdev || spec.kind == PortSpec::Kind::direct;
  std::unique_ptr<PortIo> port;
  const HardwarePaths paths{roots.ParportDir(), roots.dev};
  try {
    if (spec.kind == PortSpec::Kind::ppdev) {
      port = std::make_unique<PpdevPortIo>(paths);
    } else if (spec.kind == PortSpec::Kind::direct) {
      port = std::make_unique<DirectPortIo>(paths);
    } else {
      port = MakePortLayer(spec).port;
    }
  } catch (const Error& e) {
    err << "vexil doctor: " << e.what() << "\n";
    return kExitUsage;
  }

  const SystemCheck system = CheckSystem(roots, ProcessAccessCheck());
  LinkCheck link;
  if (spec.kind == PortSpec::Kind::ppdev && !system.ports.empty()) {
    // Each port alone: one that cannot be opened does not keep the others from the test.
    link = CheckUsablePorts(system, [&paths](int number) {
      HardwarePaths one = paths;
      one.onlyPort = number;
      return std::make_unique<PpdevPortIo>(one);
    });
    if (link.layer.empty()) link.layer = port->Name();
  } else {
    link = CheckLink(*port);
  }
  const Verdict verdict = Judge(system, link, hardware);
  std::vector<std::string> report = DoctorReport(system, link, hardware, verdict);
  if (verdict.kind != VerdictKind::linkboxFound) {
    const fs::path demo = ShippedExample("demo.sim", ProgramFolder());
    report.push_back("To see the programs work without a Linkbox: vexil2 --simulate " +
                     (demo.empty() ? std::string("SCRIPT") : demo.string()));
  }
  const UserPlaces places = CurrentUserPlaces();
  fs::path logFile = args.Get("--log");
  if (logFile.empty()) {
    RedirectionTable table;
    table.LoadRedirection(DefaultServerSetup(places).redirectionFile);
    logFile = DefaultBusLogPath(table, places);
  }
  out << Joined(report);

  if (args.Has("--bundle")) {
    std::string busLog = ReadTail(logFile, kReportLogTail);
    if (busLog.empty()) busLog = "no bus log (the Log option writes one)\n";
    const std::string decoded = ReadTail(logFile, kReportDecodedTail);
    const std::string lastExchanges =
        decoded.empty() ? busLog : LastExchangesText(decoded, exchanges);
    const std::vector<TarEntry> entries = {
        {"vexil-doctor/version.txt",
         std::string(kProductName) + " " + kVersion + "\nport layer: " + choice + "\n"},
        {"vexil-doctor/report.txt", Joined(report)},
        {"vexil-doctor/ports.txt", PortListing(roots, system, link)},
        {"vexil-doctor/settings.ini", SettingsWithoutPaths(SettingsFile(args))},
        {"vexil-doctor/bus-log.txt", busLog},
        {"vexil-doctor/exchanges.txt", lastExchanges},
        {"vexil-doctor/detection-trace.txt", Joined(link.trace)},
    };
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::string archive =
        TarArchive(entries, std::chrono::duration_cast<std::chrono::seconds>(now).count());
    std::ofstream file(args.Get("--bundle"), std::ios::binary | std::ios::trunc);
    if (!file.write(archive.data(), static_cast<std::streamsize>(archive.size()))) {
      err << "vexil doctor: cannot write \"" << args.Get("--bundle") << "\"\n";
      return kExitFailed;
    }
    out << "Diagnostic archive written to " << args.Get("--bundle")
        << " (a tar file; attach it to the bug report)\n";
  }
  // Last, and only on the screen: the bundle leaves the user's paths out.
  out << Joined(PlacesReport(places, SettingsFile(args), logFile));
  return verdict.kind == VerdictKind::linkboxFound ? kExitOk : kExitFailed;
}

const Registrar reg{{"doctor",
                     "doctor [--bundle FILE] [--log FILE] [--exchanges N] [--settings FILE] "
                     "[--proc DIR] [--sys DIR] [--dev DIR]",
                     "check the parallel ports and the Linkbox, and say what fixes each problem",
                     &RunDoctor}};

}  // namespace
}  // namespace vexil::cli
