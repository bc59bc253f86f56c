// SPDX-License-Identifier: GPL-3.0-or-later
// The port choice text (VEXIL_PORT or the setting) on arbitrary text: a spec within its limits,
// or false with a reason.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "link/port_factory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexil;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  PortSpec spec;
  std::string error;
  if (!ParsePortSpec(text, spec, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (spec.socketDeadline <= std::chrono::milliseconds::zero() ||
      spec.socketDeadline > std::chrono::hours(1))
    std::abort();
  const bool network = spec.kind == PortSpec::Kind::socket || spec.kind == PortSpec::Kind::tcp;
  if (network && spec.target.empty()) std::abort();
  (void)HardwareChoice(text);
  return 0;
}
