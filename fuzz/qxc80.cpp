// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a keystroke source for qxc80; the size picks the listing options.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dos/tools/qxc80.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexil::dostools::AsmOptions options;
  options.opcodes = size % 2 == 1;
  options.noListing = size % 3 == 1;
  options.xref = size % 5 != 0;
  vexil::dostools::Qxc80Assembler assembler(options);
  assembler.AssembleSource(std::string_view(reinterpret_cast<const char*>(data), size));
  assembler.ResolveLabels();
  return 0;
}
