// SPDX-License-Identifier: GPL-3.0-or-later
// The BASIC compressor on any text: it compresses or fails cleanly; what it writes lists without
// a fault, and for plain ASCII sources the listing compresses back to the same bytes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "convert/basic_compressor.h"
#include "convert/basic_decompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  vexil::ConversionEnv env;
  env.checkLineLength = false;
  env.options.checkLineNumbers = false;
  std::vector<uint8_t> program;
  try {
    program = vexil::CompressBasic(text, "FUZZ.B60", env);
  } catch (const vexil::ConversionError&) {
    return 0;
  }
  std::string listing;
  try {
    listing = vexil::DecompressBasic(program, "FUZZ.B60", true, env);
  } catch (const vexil::ConversionError&) {
    std::abort();  // the compressor wrote a program its own decompressor rejects
  }
  bool ascii = true;
  for (size_t i = 0; i < size; ++i)
    ascii = ascii && data[i] < 0x80;
  if (ascii && text.substr(0, 3) != "\xEF\xBB\xBF") {
    try {
      if (vexil::CompressBasic(listing, "FUZZ.B60", env) != program) std::abort();
    } catch (const vexil::ConversionError&) {
      std::abort();
    }
  }
  return 0;
}
