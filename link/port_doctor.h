// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A guided check of the parallel-port interface for a user whose Linkbox is not found: the ports
// the system knows, whether each can be opened and why not, whether the Linkbox answers on it,
// what one register access and one pass of the counted pacing loop cost, and a verdict with the
// command that fixes each problem found. `vexil doctor` prints it; the desktop program takes its
// likely cause from it.
//
// The /proc, /sys and /dev roots and the permission check are parameters, so that the checks
// can be driven against fake trees (the tests run as root, where every file opens).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/port_hw.h"
#include "link/port_io.h"

namespace vexil {

struct SystemRoots {
  std::string proc = "/proc";
  std::string sys = "/sys";
  std::string dev = "/dev";

  std::string ParportDir() const { return proc + "/sys/dev/parport"; }
};

// How the checks learn whether this process may use a device node.
struct AccessCheck {
  // 0 when the node can be opened for reading and writing, else the errno that refuses it.
  std::function<int(const std::string& path)> openError;
  // The name of the group that owns the node ("" when unknown).
  std::function<std::string(const std::string& path)> groupOf;
  // Whether the process belongs to the group (primary or supplementary).
  std::function<bool(const std::string& group)> inGroup;
  std::string userName;
};
// The check of the running process (access(2), stat(2), getgroups(2)).
AccessCheck ProcessAccessCheck();

// Why a port the system lists cannot be used.
enum class PortState {
  noPpdevModule,  // ppdev is not loaded, so there is no node
  noDeviceNode,   // ppdev is loaded but the node is missing
  notInGroup,     // the node belongs to a group the user is not in
  noPermission,   // refused for another reason of file modes
  heldByPrinter,  // the printer driver lp has the port
  openFailed,     // some other error
};

struct PortIssue {
  PortState state = PortState::openFailed;
  std::string detail;  // why the port cannot be used
  std::string fix;     // the command that fixes it; empty when there is none
};

struct PortCheck {
  ParportInfo info;
  std::string node;               // dev/parportN
  std::vector<PortIssue> issues;  // empty when the port can be opened
};

struct SystemCheck {
  bool parportModule = false;  // the kernel's parallel-port support (parport_pc) is there
  bool ppdevModule = false;
  bool lpModule = false;
  std::vector<PortCheck> ports;
};

SystemCheck CheckSystem(const SystemRoots& roots, const AccessCheck& access);

struct ProbeResult {
  uint16_t base = 0;
  bool found = false;
};

struct LinkCheck {
  std::string layer;  // the port layer's name
  bool opened = false;
  std::string reason;  // why it could not be opened
  std::vector<ProbeResult> probes;
  std::vector<std::string> trace;  // every register access of the detection, "W 378 10"
  double registerAccessNs = 0;     // one register read through the port layer
  double pacingPassNs = 0;         // one pass of the counted busy loop
};

// Opens the port layer, runs the presence test on every port it lists and measures it; closes
// the layer again.
LinkCheck CheckLink(PortIo& port);

// CheckLink on each port the system's checks found usable, each opened alone by open(N), so
// that a port the printer driver holds does not keep the others from being tested.
LinkCheck CheckUsablePorts(const SystemCheck& system,
                           const std::function<std::unique_ptr<PortIo>(int number)>& open);

enum class VerdictKind {
  linkboxFound,
  noParallelPort,  // the system lists none (and its support is loaded)
  moduleMissing,   // parport_pc or ppdev is not loaded
  noDeviceNode,
  noPermission,  // not in the group, or other file modes
  heldByPrinter,
  notDetected,    // the ports open, but no Linkbox answered
  layerUnusable,  // the port layer cannot be opened for another reason
};

struct Fix {
  std::string problem;
  std::string command;  // empty when no command fixes it
};

struct Verdict {
  VerdictKind kind = VerdictKind::notDetected;
  std::string summary;     // one sentence
  std::vector<Fix> fixes;  // one per problem found
  uint16_t foundAt = 0;
};

// hardware: the port layer is ppdev or direct I/O, so the system's findings apply to it.
Verdict Judge(const SystemCheck& system, const LinkCheck& link, bool hardware);

// The verdict on a detection that found no Linkbox (it has run already, trying the bases in
// tried), from the system's checks: the likely cause the desktop program shows.
Verdict JudgeDetection(const SystemCheck& system, bool hardware, bool layerOpened,
                       const std::string& reason, const std::vector<uint32_t>& tried);

// "Likely cause: SUMMARY", then each problem and the command that fixes it.
std::vector<std::string> AdviceLines(const Verdict& verdict);

// The whole report as printed, one line each.
std::vector<std::string> DoctorReport(const SystemCheck& system, const LinkCheck& link,
                                      bool hardware, const Verdict& verdict);

}  // namespace vexil
