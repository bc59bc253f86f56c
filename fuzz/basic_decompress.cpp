// SPDX-License-Identifier: GPL-3.0-or-later
// The BASIC decompressor on any bytes: it lists or fails cleanly, never reading outside the file;
// a listing is fed to the compressor as well.

#include <cstdint>
#include <span>
#include <string>

#include "convert/basic_compressor.h"
#include "convert/basic_decompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexil::ConversionEnv env;
  env.checkLineLength = false;
  env.options.checkLineNumbers = false;
  std::span<const uint8_t> bytes(data, size);
  for (bool qx60 : {true, false}) {
    try {
      std::string listing = vexil::DecompressBasic(bytes, "FUZZ.B60", qx60, env);
      (void)vexil::CompressBasic(listing, qx60 ? "FUZZ.B60" : "FUZZ.B20", env);
    } catch (const vexil::ConversionError&) {
    }
  }
  return 0;
}
