// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's script reader on arbitrary text: a script or a ScriptError, nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "link/sim_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    vexil::SimScript s =
        vexil::ParseSimScript(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const vexil::SimStep& step : s.steps)
      if (step.kind == vexil::SimStep::Kind::exchange) (void)step.exchange.Bytes();
  } catch (const vexil::ScriptError&) {
  }
  return 0;
}
