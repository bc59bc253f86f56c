// SPDX-License-Identifier: GPL-3.0-or-later
// The second build of lbserv: the same program with the shorter pacing.
#include "common/vexil/save_files.h"
#include "dos/lbserv/lbserv_run.h"

int main(int argc, char** argv) {
  vexil::IgnoreFileSizeSignal();
  return vexil::lbserv::LbservMain(argc, argv, vexil::lbserv::kLbservFastPacing, "lbservf");
}
