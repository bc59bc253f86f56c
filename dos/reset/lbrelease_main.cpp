// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/reset/reset.h"

// Runs the shared reset program as its standard-port release tool.
int main(int argc, char** argv) {
  return vexil::reset::RunTool(vexil::reset::Tool::release, argc, argv);
}
