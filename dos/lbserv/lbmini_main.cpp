// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/vexil/save_files.h"
#include "dos/lbserv/lbserv_run.h"

int main(int argc, char** argv) {
  // Called ahead of LbminiMain, so it holds before any file is served.
  vexil::IgnoreFileSizeSignal();
  return vexil::lbserv::LbminiMain(argc, argv);
}
