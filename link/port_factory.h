// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Chooses and builds the port layer. The choice is a text, taken from the environment variable
// VEXIL_PORT when it is set, otherwise from the program's setting, otherwise "ppdev":
//
//   ppdev              Linux /dev/parportN, direct I/O for addresses the kernel does not list
//   direct             direct I/O only (root or CAP_SYS_RAWIO)
//   sim[,OPT...][:SCRIPT]  the simulated Slotbus playing SCRIPT (the `vexil sim` format)
//   socket[,deadline=MS]:PATH    an outside bus peer on a Unix stream socket
//   tcp[,deadline=MS]:HOST:PORT  an outside bus peer over TCP on a loopback address
//
// deadline: how long each request to the peer waits for its answer (default 2000 ms).
//
// Options of sim, comma-separated: model=qx60|rz20|qx80, linkbox=HEX|none (base of the Linkbox,
// default 378), ports=HEX+HEX... (the ports the system lists, default the Linkbox's),
// map=standard|maker, convention=any|desktop|dos, handheld=0|1, busy=MS (BAV held from power-on),
// patience=MS, end=poll|throw (how a finished script ends the run; default poll), fail=N (every
// access after the first N fails, as with an adapter pulled out).
//
// When VEXIL_SIM_TRACE=FILE is set, every register access of the run is written to FILE (see
// link/port_trace.h), whichever backend is in use.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "link/port_io.h"
#include "link/port_socket.h"
#include "link/sim_bus.h"

namespace vexil {

struct PortSpec {
  enum class Kind { ppdev, direct, sim, socket, tcp } kind = Kind::ppdev;
  std::string target;  // script, socket path, or HOST:PORT
  SimConfig sim;
  std::chrono::milliseconds socketDeadline = kSocketDeadline;
};

// False with a reason when the text names no backend or has a bad option.
bool ParsePortSpec(std::string_view text, PortSpec& spec, std::string& error);

struct PortHandle {
  std::unique_ptr<PortIo> port;  // not opened yet: detection opens it
  SimBus* sim = nullptr;         // the simulator when the backend is sim
  std::string choice;            // the text the backend was chosen by
};

// The text the backend is chosen by: VEXIL_PORT when set, else setting, else "ppdev".
std::string PortChoice(std::string_view setting = {});
// True when that choice is the hardware (ppdev or direct I/O).
bool HardwareChoice(std::string_view choice);

// Builds the backend VEXIL_PORT or setting names (see above), wrapped for VEXIL_SIM_TRACE.
// Throws vexil::Error for a bad choice, an unreadable or wrong script, or an uncreatable trace.
PortHandle MakePortLayer(std::string_view setting = {});
PortHandle MakePortLayer(const PortSpec& spec);

}  // namespace vexil
