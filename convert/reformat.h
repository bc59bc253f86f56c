// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reformatting a K80 keystroke source: compressed into memory with its comments kept, then
// listed anew over the source file.

#include <string>

#include "convert/conversion.h"

namespace vexil {

// Returns false after a fault reported through env.reportError; the file is left unchanged then.
// Throws vexil::Error when the file cannot be read or written.
bool ReformatFile(const std::string& sourcePath, const ConversionEnv& env);

}  // namespace vexil
