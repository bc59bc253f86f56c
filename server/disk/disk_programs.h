// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The disk devices' program loads and saves: a load compiles its source when the program file is
// missing or older; the close of a save re-creates its source. The rules they follow are in
// server/disk/program_files.h.

#include <string>

#include "link/protocol.h"
#include "server/disk/disk_folders.h"

namespace vexil {

// Steps from the name of a LUN 0 INPUT open to the path to open: status 0, or 3 when there is
// nothing to open. outside: the name may lie outside the folders (see DiskFolders).
uint8_t ResolveProgramLoad(const DiskFolders& folders, const std::string& name, bool outside,
                           std::string& path);

// After the close of a program saved to the file saved: re-creates its source (asking first
// where the source may hold more than the program), or, when that fails, renames the older
// sources a load would compile over it NAME~.
void RecreateSource(const DiskFolders& folders, const std::string& saved, const PAB& pab);

}  // namespace vexil
