// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a PASCAL source for qxcp60.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dos/tools/qxcp60.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexil::dostools::CompressQxcp60(std::string_view(reinterpret_cast<const char*>(data), size),
                                  size % 2 == 1);
  return 0;
}
