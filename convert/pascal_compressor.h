// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Compresses a PASCAL source of the QX-60 or RZ-20 into a PASCAL program file.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convert/conversion.h"

namespace vexil {

// Returns the program file's bytes. Reads env.options.remIndent. Throws ConversionError.
std::vector<uint8_t> CompressPascal(std::span<const uint8_t> source, const std::string& sourcePath,
                                    const ConversionEnv& env);

}  // namespace vexil
