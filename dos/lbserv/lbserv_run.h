// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The programs' main functions, shared by their builds.

#include "dos/lbserv/sbus.h"

namespace vexil::lbserv {

// program: the name of the build, for its version line.
int LbservMain(int argc, char** argv, Pacing pacing, const char* program);
int LbservQxMain(int argc, char** argv);
int LbminiMain(int argc, char** argv);

}  // namespace vexil::lbserv
