#pragma once
// The programs' main functions, shared by their builds.

#include "dos/lbserv/sbus.h"

namespace vexil::lbserv {

int LbservMain(int argc, char** argv, Pacing pacing);
int LbservQxMain(int argc, char** argv);
int LbminiMain(int argc, char** argv);

}  // namespace vexil::lbserv
