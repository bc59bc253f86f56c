// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// qxcp60: compresses a QX-60 PASCAL source into the handheld's PASCAL program file (".PGM").

#include <string>
#include <string_view>
#include <vector>

#include "dos/tools/line_compressor.h"

namespace vexil::dostools {

// Source bytes to program image; the outcome holds the echo and the error report.
CompressOutcome CompressQxcp60(std::string_view source, bool echo);

// The whole program: args without the program name; what it prints goes to out, why it fails
// to err.
int RunQxcp60(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace vexil::dostools
