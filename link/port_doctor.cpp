// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/port_doctor.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "link/bus_link.h"
#include "link/detection.h"

namespace vexil {

namespace fs = std::filesystem;

namespace {

// Finds out why the parallel port or the Linkbox cannot be used and words the answer. CheckSystem
// reads the system's files and the access answers; CheckLink opens a port layer and runs the
// presence test on its ports, and CheckUsablePorts does so for the ports that CheckSystem left
// without issues. Judge weighs both results into one verdict with fixes, which DoctorReport and
// AdviceLines turn into text. JudgeDetection feeds the same logic from a search that has already
// failed, without testing again. Paths come from SystemRoots and access answers from AccessCheck,
// so the system check can run against substitutes.
std::string Hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04Xh", v);
  return buf;
}

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

bool Exists(const std::string& path) {
  // The error_code overload turns a failed lookup, such as an unreadable directory, into false
  // instead of an exception.
  std::error_code ec;
  return fs::exists(path, ec);
}

// The character devices the kernel has drivers for, from /proc/devices: "99 ppdev".
bool KernelHasDevice(const SystemRoots& roots, const std::string& name) {
  std::ifstream in(roots.proc + "/devices");
  std::string line;
  bool character = false;
  while (std::getline(in, line)) {
    if (line == "Character devices:") {
      character = true;
      continue;
    }
    if (line == "Block devices:") character = false;
    std::istringstream words(line);
    int major = 0;
    std::string driver;
    // Blank lines fail the number-then-name parse and are passed over; a block driver of the same
    // name is not counted, because character is false in that section.
    if (character && words >> major >> driver && driver == name) return true;
  }
  return false;
}

bool ModuleLoaded(const SystemRoots& roots, const std::string& module) {
  return Exists(roots.sys + "/module/" + module);
}

// The printer driver registers itself on every port it serves and holds it while it prints.
std::string PrinterHold(const SystemRoots& roots, const ParportInfo& info) {
  const std::string dir = roots.ParportDir() + "/parport" + std::to_string(info.number);
  // rfind with position 0 is a prefix test, so whatever follows the driver name on the line does
  // not matter.
  if (FirstLine(dir + "/devices/active").rfind("lp", 0) == 0)
    return "the printer driver lp holds it";
  if (Exists(dir + "/devices/lp"))
    return "the printer driver lp is attached to it and takes it whenever something prints";
  return {};
}

// Turns the verdict's fixes into commands a user can paste.
std::string Quoted(const std::string& user) {
  // The name ends up in a shell command, so one that is empty or has a character outside this set
  // is replaced by "$USER", which the user's own shell fills in.
  if (!user.empty() &&
      user.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") == std::string::npos)
    return user;
  return "\"$USER\"";
}

// Passes every access on and keeps it as a trace line while recording.
class TraceRecorder final : public ForwardingPortIo {
 public:
  TraceRecorder(PortIo& inner, std::vector<std::string>& lines)
      : ForwardingPortIo(inner), lines_(lines) {}
  // CheckLink clears this before its timing reads, which would otherwise add 2000 lines to the
  // trace.
  bool recording = true;

  uint8_t Read(uint16_t port) override {
    const uint8_t v = inner_.Read(port);
    Keep('R', port, v);
    return v;
  }
  void Write(uint16_t port, uint8_t value) override {
    Keep('W', port, value);
    inner_.Write(port, value);
  }

 private:
  void Keep(char kind, uint16_t port, uint8_t value) {
    // A presence test is a handful of accesses; the cap only guards against a runaway loop.
    if (!recording || lines_.size() >= 100000) return;
    char buf[24];
    // A write of 4 to 0x37A becomes "W 37A 04".
    std::snprintf(buf, sizeof buf, "%c %X %02X", kind, port, value);
    lines_.emplace_back(buf);
  }

  std::vector<std::string>& lines_;
};

double NanosecondsPer(std::chrono::steady_clock::duration d, uint64_t n) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) /
         static_cast<double>(n);
}

// One pass of the counted busy loop, on the processor's own time whatever clock the port's
// peer keeps.
double PacingPassNs() {
  using steady = std::chrono::steady_clock;
  // Spin comes from the Clock base class, which burns the passes for real; a virtual clock would
  // advance its own time instead. Averaging over many passes hides the cost of reading the clock.
  SteadyClock real;
  constexpr uint64_t kPasses = 200000;
  const auto start = steady::now();
  real.Spin(kPasses);
  return NanosecondsPer(steady::now() - start, kPasses);
}

}  // namespace

AccessCheck ProcessAccessCheck() {
  AccessCheck check;
  check.openError = [](const std::string& path) {
    return ::access(path.c_str(), R_OK | W_OK) == 0 ? 0 : errno;
  };
  check.groupOf = [](const std::string& path) -> std::string {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    const group* g = ::getgrgid(st.st_gid);
    return g ? g->gr_name : std::to_string(st.st_gid);
  };
  check.inGroup = [](const std::string& name) {
    const group* g = ::getgrnam(name.c_str());
    if (!g) return false;
    const gid_t gid = g->gr_gid;
    // POSIX leaves open whether getgroups includes the effective group, so that one is compared
    // separately.
    if (::getegid() == gid) return true;
    // A size of 0 asks just for the count. If that fails, the vector stays empty and the second
    // call fails too, which counts as not being a member.
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<size_t>(std::max(n, 0)));
    const int got = ::getgroups(n, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
  };
  if (const passwd* pw = ::getpwuid(::geteuid())) {
    check.userName = pw->pw_name;
  } else if (const char* user = std::getenv("USER")) {
    check.userName = user;
  }
  return check;
}

SystemCheck CheckSystem(const SystemRoots& roots, const AccessCheck& access) {
  SystemCheck check;
  const std::vector<ParportInfo> ports = ListParports(roots.ParportDir());
  // Code built into the kernel may have no module directory, so a listed port is also taken as
  // proof that the support is there.
  check.parportModule = ModuleLoaded(roots, "parport_pc") || !ports.empty();
  check.ppdevModule = ModuleLoaded(roots, "ppdev") || KernelHasDevice(roots, "ppdev");
  check.lpModule = ModuleLoaded(roots, "lp");
  for (const ParportInfo& info : ports) {
    PortCheck port;
    port.info = info;
    port.node = roots.dev + "/parport" + std::to_string(info.number);
    if (!Exists(port.node)) {
      // A missing ppdev explains the missing node, so loading the module is the advice; with ppdev
      // present the node has to be made by hand, and parport0 gets "c 99 0".
      if (!check.ppdevModule) {
        port.issues.push_back(
            {PortState::noPpdevModule,
             "the module ppdev is not loaded, so " + port.node + " does not exist",
             "sudo modprobe ppdev"});
      } else {
        port.issues.push_back({PortState::noDeviceNode, port.node + " does not exist",
                               "sudo mknod -m 660 " + port.node + " c 99 " +
                                   std::to_string(info.number) + " && sudo chgrp lp " + port.node});
      }
    } else if (const int error = access.openError(port.node); error == EACCES || error == EPERM) {
      const std::string group = access.groupOf(port.node);
      // Joining the group helps just those who are not in it yet. A member who is still refused,
      // or a node whose group is unknown, gets the advice to change the node's own rights.
      if (!group.empty() && !access.inGroup(group)) {
        port.issues.push_back({PortState::notInGroup,
                               "permission denied: " + port.node + " belongs to the group " +
                                   group + ", and " +
                                   (access.userName.empty() ? "this user" : access.userName) +
                                   " is not in it (log out and in again after joining it)",
                               "sudo usermod -aG " + group + " " + Quoted(access.userName)});
      } else {
        port.issues.push_back({PortState::noPermission,
                               "permission denied: " + port.node + " is not writable",
                               "sudo chgrp lp " + port.node + " && sudo chmod 660 " + port.node});
      }
    } else if (error == EBUSY) {
      port.issues.push_back({PortState::heldByPrinter, port.node + " is in use by another driver",
                             "sudo modprobe -r lp"});
    } else if (error != 0) {
      port.issues.push_back({PortState::openFailed, port.node + ": " + std::strerror(error), ""});
    }
    // Tested apart from the chain above, so a port can carry both an access issue and this one.
    // Even an idle but attached lp counts as an issue, which makes CheckUsablePorts skip the port.
    if (const std::string hold = PrinterHold(roots, info); !hold.empty())
      port.issues.push_back({PortState::heldByPrinter, hold, "sudo modprobe -r lp"});
    check.ports.push_back(std::move(port));
  }
  return check;
}

LinkCheck CheckLink(PortIo& port) {
  LinkCheck check;
  check.layer = port.Name();
  // Measured before the port is opened, so the figure exists even when the early return is taken.
  check.pacingPassNs = PacingPassNs();
  // The recorder writes straight into check.trace by reference, so check has to outlive it. The
  // link is built on the recorder, not on port, or the test's accesses would go unrecorded.
  TraceRecorder recorder(port, check.trace);
  if (!recorder.Open()) {
    check.reason = port.Reason();
    return check;
  }
  check.opened = true;
  BusLink link(recorder);
  const uint16_t n = recorder.NumPorts();
  for (uint16_t i = 1; i <= n; ++i) {
    recorder.SelectPort(i);
    const uint16_t base = recorder.SelectedBase();
    if (base == 0) continue;
    link.SetBase(base);
    // The loop goes on after a hit, so the report covers every listed port with a base, unlike
    // FindInterface, which stops at the first.
    check.probes.push_back({base, InterfacePresent(link)});
  }
  recorder.recording = false;

  using steady = std::chrono::steady_clock;
  if (!check.probes.empty()) {
    link.SetBase(check.probes.front().base);
    constexpr uint64_t kReads = 2000;
    // If the 2000 reads take 2 ms, one access costs 1000 ns; the recorder's forwarding call is
    // included in that figure.
    const auto start = steady::now();
    for (uint64_t i = 0; i < kReads; ++i)
      recorder.Read(link.StatusPort());
    check.registerAccessNs = NanosecondsPer(steady::now() - start, kReads);
  }
  recorder.Close();
  return check;
}

LinkCheck CheckUsablePorts(const SystemCheck& system,
                           const std::function<std::unique_ptr<PortIo>(int number)>& open) {
  LinkCheck all;
  all.pacingPassNs = PacingPassNs();
  for (const PortCheck& port : system.ports) {
    // A port with a known issue is not opened at all; its issues already explain it to Judge.
    if (!port.issues.empty()) continue;
    const std::unique_ptr<PortIo> layer = open(port.info.number);
    LinkCheck one = CheckLink(*layer);
    all.layer = one.layer;
    if (!one.opened) {
      // One port that fails to open does not end the check. With several failures the last reason
      // stands, and Judge uses it just when no port opened.
      all.reason = one.reason;
      continue;
    }
    all.opened = true;
    all.probes.insert(all.probes.end(), one.probes.begin(), one.probes.end());
    all.trace.insert(all.trace.end(), one.trace.begin(), one.trace.end());
    // The first non-zero timing stands for all ports.
    if (all.registerAccessNs == 0) all.registerAccessNs = one.registerAccessNs;
  }
  if (!all.opened && all.reason.empty()) all.reason = "no parallel port can be opened";
  return all;
}

Verdict Judge(const SystemCheck& system, const LinkCheck& link, bool hardware) {
  Verdict v;
  // An answering Linkbox outweighs everything else: the verdict returns at once with no fixes,
  // even if another port has issues.
  for (const ProbeResult& p : link.probes) {
    if (p.found) {
      v.kind = VerdictKind::linkboxFound;
      v.foundAt = p.base;
      v.summary = "The Linkbox answers at " + Hex4(p.base) + "; the programs will find it.";
      return v;
    }
  }
  bool first = true;
  // The first call sets the kind and the summary; later calls just append a fix. The order of the
  // checks below is therefore their rank.
  auto add = [&](VerdictKind kind, const std::string& summary, Fix fix) {
    if (first) {
      v.kind = kind;
      v.summary = summary;
      first = false;
    }
    v.fixes.push_back(std::move(fix));
  };
  if (hardware) {
    if (system.ports.empty()) {
      if (!system.parportModule) {
        add(VerdictKind::moduleMissing,
            "The kernel's parallel-port support is not loaded, so no port is listed.",
            {"the module parport_pc is not loaded", "sudo modprobe parport_pc"});
      } else {
        add(VerdictKind::noParallelPort, "This system has no parallel port.",
            {"no parallel port: the Linkbox needs one (a PCI or PCI Express card works; a USB "
             "printer cable does not), or try the program on the simulated Linkbox",
             ""});
      }
    }
    for (const PortCheck& port : system.ports) {
      for (const PortIssue& issue : port.issues) {
        const std::string where = "parport" + std::to_string(port.info.number) + " at " +
                                  Hex4(port.info.base) + ": " + issue.detail;
        switch (issue.state) {
          case PortState::noPpdevModule:
            add(VerdictKind::moduleMissing, "The module ppdev is not loaded.", {where, issue.fix});
            break;
          case PortState::noDeviceNode:
            add(VerdictKind::noDeviceNode, "A port has no device node.", {where, issue.fix});
            break;
          case PortState::notInGroup:
          case PortState::noPermission:
            add(VerdictKind::noPermission, "This user may not open the parallel port.",
                {where, issue.fix});
            break;
          case PortState::heldByPrinter:
            add(VerdictKind::heldByPrinter, "The printer driver lp holds the parallel port.",
                {where, issue.fix});
            break;
          case PortState::openFailed:
            add(VerdictKind::layerUnusable, "A parallel port cannot be opened.",
                {where, issue.fix});
            break;
        }
      }
    }
  } else if (link.opened && link.probes.empty()) {
    add(VerdictKind::noParallelPort, "The port layer lists no parallel port.",
        {"the port layer " + link.layer + " lists no parallel port", ""});
  }
  // Past this line no cause has been found yet. With hardware set, an issue on one port therefore
  // wins over "not detected", even if another port opened and was tested.
  if (!first) return v;
  if (!link.opened) {
    add(VerdictKind::layerUnusable, "The port layer " + link.layer + " cannot be opened.",
        {link.reason.empty() ? "the port layer cannot be opened" : link.reason, ""});
    return v;
  }
  add(VerdictKind::notDetected, "The ports open, but no Linkbox answered.",
      {"no Linkbox answered: connect it to the port and to the handheld, switch the handheld on "
       "(not in the middle of a program), then run the check again",
       ""});
  return v;
}

Verdict JudgeDetection(const SystemCheck& system, bool hardware, bool layerOpened,
                       const std::string& reason, const std::vector<uint32_t>& tried) {
  // Probes are entered as not found, so this path cannot return linkboxFound. An empty tried list
  // with an opened layer reads as a port layer that lists no port, unless hardware is set.
  LinkCheck link;
  link.opened = layerOpened;
  link.reason = reason;
  for (uint32_t base : tried)
    link.probes.push_back({static_cast<uint16_t>(base), false});
  return Judge(system, link, hardware);
}

std::vector<std::string> AdviceLines(const Verdict& verdict) {
  std::vector<std::string> out = {"Likely cause: " + verdict.summary};
  for (const Fix& fix : verdict.fixes) {
    out.push_back("  " + fix.problem);
    if (!fix.command.empty()) out.push_back("  Fix: " + fix.command);
  }
  return out;
}

std::vector<std::string> DoctorReport(const SystemCheck& system, const LinkCheck& link,
                                      bool hardware, const Verdict& verdict) {
  std::vector<std::string> out;
  auto loaded = [](bool on) { return on ? "loaded" : "not loaded"; };
  char buf[160];
  out.push_back("Port layer: " + link.layer);
  if (hardware) {
    out.push_back(std::string("Kernel modules: parport_pc ") + loaded(system.parportModule) +
                  ", ppdev " + loaded(system.ppdevModule) + ", lp " + loaded(system.lpModule));
    out.push_back("Parallel ports the system knows:");
    if (system.ports.empty()) out.push_back("  none");
    for (const PortCheck& port : system.ports) {
      std::string line = "  parport" + std::to_string(port.info.number) + " at " +
                         Hex4(port.info.base) + " (" + port.node + "): ";
      if (port.issues.empty()) {
        line += "can be opened";
      } else {
        line += "cannot be used: ";
        // Two issues on one port are joined as "cannot be used: first; second".
        for (size_t i = 0; i < port.issues.size(); ++i)
          line += (i ? "; " : "") + port.issues[i].detail;
      }
      out.push_back(line);
    }
  }
  out.push_back("Linkbox detection:");
  if (!link.opened) {
    out.push_back("  not run: the port layer cannot be opened" +
                  (link.reason.empty() ? std::string() : " (" + link.reason + ")"));
  } else if (link.probes.empty()) {
    out.push_back("  no port to test");
  }
  for (const ProbeResult& p : link.probes)
    out.push_back("  " + Hex4(p.base) + ": " + (p.found ? "the Linkbox answers" : "no answer"));
  out.push_back("Timing:");
  // Without a tested port there is no access time to show, and the line is left out.
  if (link.registerAccessNs > 0) {
    std::snprintf(buf, sizeof buf, "  one register access: %.0f ns (%s)", link.registerAccessNs,
                  link.layer.c_str());
    out.push_back(buf);
  }
  // At 2.50 ns a pass the line shows 400 per µs; a zero time prints 0 instead of dividing by it.
  std::snprintf(buf, sizeof buf, "  one pass of the counted pacing loop: %.2f ns (%.0f per µs)",
                link.pacingPassNs, link.pacingPassNs > 0 ? 1000.0 / link.pacingPassNs : 0.0);
  out.push_back(buf);
  out.push_back("Verdict: " + verdict.summary);
  for (const Fix& fix : verdict.fixes) {
    out.push_back("  " + fix.problem);
    if (!fix.command.empty()) out.push_back("    fix: " + fix.command);
  }
  return out;
}

}  // namespace vexil
