// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The BASIC compressor: a BASIC source of the QX-60 or the RZ-20 to its program file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/vexil/options.h"
#include "convert/conversion.h"

namespace vexil {

// The token variant for a source: RZ-20 for B20 and S20, QX-60 for B60 and S60, else by model.
bool CompressorVocabulary(std::string_view sourceName, Model model);

// Compresses the source text (Windows-1252, CR LF or LF line ends; UTF-8 or UTF-16 when it
// starts with a byte-order mark) into the bytes of a BASIC program file. sourceName names the
// source in error reports and picks the vocabulary. Reads env.options.model,
// env.options.checkLineNumbers, env.checkLineLength and env.tokenFile. Throws ConversionError with
// the fault's row and column.
std::vector<uint8_t> CompressBasic(std::string_view sourceText, const std::string& sourceName,
                                   const ConversionEnv& env);

// Whether the text starts with a UTF-8, UTF-16 LE or UTF-16 BE byte-order mark.
bool HasUnicodeByteOrderMark(std::string_view text);

// The text as single-byte Windows-1252: a UTF-8 or UTF-16 (LE or BE) byte-order mark is removed
// and the text after it decoded ('?' for what the code page lacks, and for broken sequences);
// any other text is returned unchanged. Windows editors save Unicode text in either form.
std::string SourceTextToAnsi(std::string_view text);

}  // namespace vexil
