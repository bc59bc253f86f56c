// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The end of every program's run: text meant for standard output that never got there (a full
// disk, a closed file) makes the run a failure, and standard error says so.

#include <string>
#include <string_view>

namespace vexil {

// Flushes standard output. When anything written there was lost, writes "PROGRAM: cannot write
// standard output: REASON" on standard error and returns 1 for a status of 0; otherwise status.
int FinishStandardOutput(std::string_view program, int status);

// The line --version prints: "PROGRAM (Vexil2) VERSION".
std::string VersionLine(std::string_view program);

}  // namespace vexil
