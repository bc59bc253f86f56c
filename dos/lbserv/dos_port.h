// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the text-mode programs reach the Linkbox: the port layer's backend chosen by VEXIL_PORT,
// every register access traced to VEXIL_SIM_TRACE when it is set, and, on the simulated Slotbus,
// the handheld's replies written in the simulator's output format to VEXIL_SIM_OUT (standard
// error when unset).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/port_io.h"

namespace vexil::lbserv {

class DosPort {
 public:
  virtual ~DosPort() = default;
  virtual PortIo& Port() = 0;
  // The base addresses of the parallel ports the system lists, in its order (the table of
  // printer ports).
  virtual std::vector<uint16_t> ParallelPorts() = 0;
  // True once a simulated handheld has played its whole script.
  virtual bool Finished() = 0;
  // Writes what a simulated handheld received; nothing for real hardware.
  virtual void WriteResults() = 0;

  // nullptr with the reason when no port can be opened.
  static std::unique_ptr<DosPort> Open(std::string& error);
};

}  // namespace vexil::lbserv
