// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files written whole into a temporary file beside their target and put in place by a rename, so
// that a write that breaks off (disk full, a file-size limit, a crash) never leaves half a file.
// The temporary names are short, ".saving-PID-N", so that they fit wherever the target's name
// fits, and tell which process made them, so that those of dead processes can be cleared away.

#include <filesystem>
#include <string>
#include <string_view>

namespace vexil {

inline constexpr std::string_view kSavingMark = ".saving-";

// A fresh temporary name in the folder of target (the folder a symbolic link leads to).
std::string TemporaryBeside(const std::string& target);

// Whether a file name is such a temporary file (also the longer ".NAME.saving-PID-N" of earlier
// versions).
bool IsSaveInProgress(std::string_view fileName);

// Where a write to path lands: through a symbolic link, the file it leads to.
std::string ThroughLinks(const std::string& path);

// Gives the temporary file the permission bits of the file it replaces, or those a newly
// created file would get when there is none.
void TakePermissions(const std::string& temporary, const std::string& target);

// Writes bytes to a temporary file beside path and renames it over path: through a symbolic link
// to the file it leads to, with the permissions of the file replaced. False with the system's
// reason when anything fails; the temporary file is then gone and path as it was.
bool WriteReplacing(const std::string& path, std::string_view bytes, std::string* reason = nullptr);

// Puts a finished temporary file (closed, from TemporaryBeside) in place of path, as
// WriteReplacing does. False with the system's reason; the temporary file is then gone.
bool ReplaceWith(const std::string& temporary, const std::string& path,
                 std::string* reason = nullptr);

// Removes the temporary files in folder left by processes that no longer run; returns how many.
int RemoveStaleSaves(const std::filesystem::path& folder);

// A write beyond the file-size limit then fails with an error (and takes the error path that
// removes its temporary file) instead of killing the process.
void IgnoreFileSizeSignal();

}  // namespace vexil
