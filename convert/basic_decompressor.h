// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The BASIC decompressor: a BASIC program file of the QX-60 or the RZ-20 to its source listing.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "convert/conversion.h"

namespace vexil {

// The token variant for a listing: the QX-60's for a B60 or S60 source, else the RZ-20's.
bool DecompressorVocabulary(std::string_view sourceName);

// Lists program as Windows-1252 text, CR LF between lines, no line break after the last.
// sourceName is the source the listing is for (it appears in error reports). Throws
// ConversionError: "illegal token!" and the faults of a damaged file with their row, and a record
// without a message when the file's mark is no BASIC mark.
std::string DecompressBasic(std::span<const uint8_t> program, const std::string& sourceName,
                            bool qx60Vocabulary, const ConversionEnv& env);

}  // namespace vexil
