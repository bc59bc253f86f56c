// SPDX-License-Identifier: GPL-3.0-or-later
// Memory-image BASIC programs on arbitrary bytes: the preparation either fails with
// ConversionError or gives a program file that the BASIC decompressor and renumbering walk
// without reading outside it.

#include <cstddef>
#include <cstdint>
#include <span>

#include "convert/basic_decompressor.h"
#include "convert/image.h"
#include "convert/renumber.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexil;
  std::vector<uint8_t> program;
  try {
    program = PrepareImageProgram({data, size}, "F.B60");
  } catch (const ConversionError&) {
    return 0;
  }
  try {
    DecompressBasic(program, "F.B60", true, ConversionEnv{});
  } catch (const ConversionError&) {
  }
  try {
    RenumberBasicProgram(program, 10, 10, "F.B60");
  } catch (const ConversionError&) {
  }
  return 0;
}
