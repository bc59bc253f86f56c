// SPDX-License-Identifier: GPL-3.0-or-later
// The PASCAL compressor on arbitrary text: it compresses or throws ConversionError, and what it
// writes lists again. The first byte chooses the indentation option.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "convert/pascal_compressor.h"
#include "convert/pascal_decompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexil;
  if (size == 0) return 0;
  ConversionEnv env;
  env.options.remIndent = (data[0] & 1) != 0;
  std::vector<uint8_t> program;
  try {
    program = CompressPascal({data + 1, size - 1}, "F.P60", env);
  } catch (const ConversionError&) {
    return 0;
  }
  // A file the compressor wrote is always a listable file.
  try {
    DecompressPascal(program, "F.P60", env);
  } catch (const ConversionError&) {
    std::abort();
  }
  return 0;
}
