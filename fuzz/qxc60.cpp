// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a BASIC source for qxc60, and as its control file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dos/tools/qxc60.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto control = vexil::dostools::ParseControlFile(text);
  vexil::dostools::CompressQxc60(text, control.extensions, size % 2 == 1);
  return 0;
}
