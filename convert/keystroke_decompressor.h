// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lists a QX-80 keystroke program file (B80) as K80 source text.

#include <cstdint>
#include <span>
#include <string>

#include "convert/conversion.h"

namespace vexil {

// A file of one of these sizes is a whole memory image: its steps show addresses from 0x4000.
bool IsKeystrokeMemoryImage(size_t fileSize);

// Returns the listing (Windows-1252, CR LF between lines). Reads env.options.showPc and
// env.options.tabWidth. Throws ConversionError on a damaged file.
std::string DecompressKeystrokes(std::span<const uint8_t> file, const std::string& sourcePath,
                                 const ConversionEnv& env);

}  // namespace vexil
