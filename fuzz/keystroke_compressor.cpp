// SPDX-License-Identifier: GPL-3.0-or-later
// The keystroke compressor on arbitrary text, with and without kept comments (first byte): it
// compresses or throws ConversionError, and the decompressor survives what it wrote.

#include <cstddef>
#include <cstdint>
#include <span>

#include "convert/keystroke_compressor.h"
#include "convert/keystroke_decompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexil;
  if (size == 0) return 0;
  ConversionEnv env;
  try {
    std::vector<uint8_t> file =
        CompressKeystrokes({data + 1, size - 1}, "F.K80", env, (data[0] & 1) != 0);
    DecompressKeystrokes(file, "F.K80", env);
  } catch (const ConversionError&) {
  }
  return 0;
}
