// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Compresses a K80 keystroke source into a QX-80 keystroke program file (B80).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convert/conversion.h"

namespace vexil {

// A label reference, kept once per name with the place of its first use.
struct LabelInfo {
  std::string LabelName;
  uint16_t row = 0;
  uint16_t col = 0;
};

// Returns the file bytes (the steps in reverse order). keepComments stores comments in the
// stream so that a listing can restore them (reformatting). Throws ConversionError.
std::vector<uint8_t> CompressKeystrokes(std::span<const uint8_t> source,
                                        const std::string& sourcePath, const ConversionEnv& env,
                                        bool keepComments = false);

}  // namespace vexil
