// SPDX-License-Identifier: GPL-3.0-or-later
// The keystroke decompressor on arbitrary bytes: it lists or throws ConversionError, and what it
// lists compresses without crashing. The first byte chooses the counter option and tab width.

#include <cstddef>
#include <cstdint>
#include <span>

#include "convert/keystroke_compressor.h"
#include "convert/keystroke_decompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexil;
  if (size == 0) return 0;
  ConversionEnv env;
  env.options.showPc = (data[0] & 1) != 0;
  env.options.tabWidth = (data[0] >> 1) & 7;
  try {
    std::string listed = DecompressKeystrokes({data + 1, size - 1}, "F.K80", env);
    CompressKeystrokes({reinterpret_cast<const uint8_t*>(listed.data()), listed.size()}, "F.K80",
                       env, true);
  } catch (const ConversionError&) {
  }
  return 0;
}
