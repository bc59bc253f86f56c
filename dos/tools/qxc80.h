// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// qxc80: assembles QX-80 key mnemonics into a keystroke program (".B80", steps reversed) and a
// paged listing (".LST") with error marks, label reports, an error summary and a cross reference.

#include <string>
#include <vector>

#include "dos/tools/qxc80_assembler.h"

namespace vexil::dostools {

// The whole program: args without the program name; what it prints goes to out, why it fails
// to err.
int RunQxc80(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace vexil::dostools
