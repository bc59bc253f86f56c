// SPDX-License-Identifier: GPL-3.0-or-later
// The PASCAL decompressor on arbitrary bytes: it lists or throws ConversionError, and what it
// lists compresses without crashing. The first byte chooses the line-number option.

#include <cstddef>
#include <cstdint>
#include <span>

#include "convert/pascal_compressor.h"
#include "convert/pascal_decompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexil;
  if (size == 0) return 0;
  ConversionEnv env;
  env.options.hideLnp = (data[0] & 1) != 0;
  std::span<const uint8_t> program(data + 1, size - 1);
  try {
    std::string listed = DecompressPascal(program, "F.P60", env);
    CompressPascal({reinterpret_cast<const uint8_t*>(listed.data()), listed.size()}, "F.P60", env);
  } catch (const ConversionError&) {
  }
  return 0;
}
