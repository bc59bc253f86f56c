// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Running the text-mode programs against the simulated Slotbus, as a user would: a script for
// the simulated handheld, its replies and the register trace read back afterwards.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace vexil::lbserv::test {

struct RegisterAccess {
  bool write = false;
  uint16_t port = 0;
  uint8_t value = 0;
};

struct SimRun {
  vexil::test::RunResult run;
  std::vector<std::string> replies;  // one line per exchange: status=…, silent or broken
  std::vector<RegisterAccess> trace;

  // The last value written to each port.
  std::map<uint16_t, uint8_t> LastWrites() const;
  std::vector<RegisterAccess> Writes() const;
};

// Runs build/bin/PROGRAM in dir with the script for the simulated handheld (a hang ends after
// 60 seconds with status 124). simOptions are added to the simulator's options, which hold the
// text-mode servers' register convention and a short patience of the handheld.
SimRun RunSim(const vexil::test::TempDir& dir, const std::string& program,
              const std::vector<std::string>& args, const std::string& script,
              const std::string& simOptions = {}, const std::vector<std::string>& env = {},
              const std::string& input = {});

}  // namespace vexil::lbserv::test
