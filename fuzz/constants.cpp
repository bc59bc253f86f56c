// SPDX-License-Identifier: GPL-3.0-or-later
// The constant encoder and formatter on any text and any stored bytes: no crash, and a constant
// that encodes lists as text that encodes to the same bytes.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/vexil/error.h"
#include "convert/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  vexil::RealConstant c;
  try {
    c = vexil::EncodeRealConstant(text);
  } catch (const vexil::Error&) {
  }
  if (c.size != 0) {
    // A listing that no longer encodes is as much a fault as one that encodes differently.
    try {
      std::string listed = vexil::FormatRealConstant(c.span().subspan(1));
      vexil::RealConstant again = vexil::EncodeRealConstant(listed);
      if (again.size != c.size || again.bytes != c.bytes) std::abort();
    } catch (const vexil::Error&) {
      std::abort();
    }
  }
  (void)vexil::EncodeIntegerConstant(text);
  if (size >= 2 && size <= 8) {
    try {
      (void)vexil::FormatRealConstant({data, size});
    } catch (const vexil::Error&) {
    }
  }
  return 0;
}
