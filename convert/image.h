// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Memory-image BASIC programs (first word 0x0B90): turned into an equivalent BASIC program file
// with line numbers 100, 110, … and invented identifier names (A0, B0, …, Z0, A1, …), so that
// the BASIC decompressor can list them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vexil {

// Throws ConversionError (who = the BASIC decompressor, file = sourcePath) when the image ends
// before its END line or a line runs past its end.
std::vector<uint8_t> PrepareImageProgram(std::span<const uint8_t> image,
                                         const std::string& sourcePath = {});

// The invented name of the index-th identifier met: A0 … Z0, A1 ….
std::string InventedIdentifierName(size_t index);

}  // namespace vexil
