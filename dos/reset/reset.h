// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The interface reset tools: put the Linkbox's lines into a fixed state and end, silently when
// they succeed.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/port_io.h"

namespace vexil::reset {

// The link port of lbrelease and lbhold: /0 0x378 (default), /1 0x278, /2 0x3BC; nullopt for any
// other letter, which then goes to illegal when given. Parsing stops at the first argument that
// is not an option.
std::optional<uint16_t> ParsePortOptions(const std::vector<std::string>& args,
                                         char* illegal = nullptr);

// Release HSK and leave the data lines at 0 (D4 low).
void ReleaseStandard(PortIo& port, uint16_t base, std::chrono::nanoseconds passTime);
void ReleaseMaker(PortIo& port, std::chrono::nanoseconds passTime);
// Drive 0xFF on the data register and hold HSK low.
void HoldStandard(PortIo& port, uint16_t base);
void HoldMaker(PortIo& port);

enum class Tool { release, hold, releaseQx, holdQx };
// The whole program: --help, --version and /? (answered without touching the port), options,
// port, register sequence; returns the exit code. A failure says why on standard error.
int RunTool(Tool tool, int argc, char** argv);

}  // namespace vexil::reset
