// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <string>
#include <vector>

#include "common/vexil/program_output.h"
#include "common/vexil/save_files.h"
#include "dos/tools/qxcp60.h"

int main(int argc, char** argv) {
  vexil::IgnoreFileSizeSignal();
  std::string out;
  std::string err;
  int code = vexil::dostools::RunQxcp60(std::vector<std::string>(argv + 1, argv + argc), out, err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Standard output is complete before the reason follows, when both go to one place.
  code = vexil::FinishStandardOutput("qxcp60", code);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return code;
}
