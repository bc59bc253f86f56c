// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/vexil/program_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "common/build_info.h"

namespace vexil {

// Empties the C++ stream and then C's stdout buffer, so that a loss in either turns success into
// failure, and builds the version text.
int FinishStandardOutput(std::string_view program, int status) {
  // Successful calls leave errno as it was, so without this a stale value could be printed as the
  // reason.
  errno = 0;
  std::cout.flush();  // through standard output's own buffer, which this flushes
  const bool flushed = std::fflush(stdout) == 0;
  const int reason = errno;
  if (flushed && std::cout && !std::ferror(stdout)) return status;
  std::cerr << program << ": cannot write standard output: "
            << (reason ? std::strerror(reason) : "write error") << "\n";
  return status == 0 ? 1 : status;
}

std::string VersionLine(std::string_view program) {
  return std::string(program) + " (" + kBuildProductName + ") " + kBuildVersion;
}

}  // namespace vexil
