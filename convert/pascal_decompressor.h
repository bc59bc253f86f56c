// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lists a PASCAL program file of the QX-60 or RZ-20 as source text.

#include <cstdint>
#include <span>
#include <string>

#include "convert/conversion.h"

namespace vexil {

// Returns the listing (Windows-1252, CR LF between lines). Reads env.options.hideLnp. A file
// whose mark does not fit fails with a record without message (no box); a damaged file or an
// unknown token throws ConversionError.
std::string DecompressPascal(std::span<const uint8_t> program, const std::string& sourcePath,
                             const ConversionEnv& env);

}  // namespace vexil
