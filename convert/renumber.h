// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Renumbering BASIC and PASCAL sources on their token form: the source is compressed into
// memory, its line numbers (and BASIC's line-number references) are rewritten, and the result is
// decompressed over the source file.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convert/conversion.h"

namespace vexil {

// Rewrites the line numbers of a program file from start in steps of step. Throws
// ConversionError ("Linenumber too high!", "Linenumber not found: N") with who = the renumber's
// name and file = sourcePath.
std::vector<uint8_t> RenumberBasicProgram(std::span<const uint8_t> program, uint16_t start,
                                          uint16_t step, const std::string& sourcePath);
std::vector<uint8_t> RenumberPascalProgram(std::span<const uint8_t> program, uint16_t start,
                                           uint16_t step, const std::string& sourcePath);

// B60, S60, B20 and S20 are BASIC; any other extension PASCAL. Returns false after a fault
// reported through env.reportError; the file is left unchanged then. Throws vexil::Error when
// the file cannot be read or written.
bool RenumberFile(const std::string& sourcePath, uint16_t start, uint16_t step,
                  const ConversionEnv& env);

}  // namespace vexil
