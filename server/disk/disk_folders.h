// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the disk devices' names lead: the served folder, the current folder of the directory
// commands (the device's own, not the process's, so that several servers can run side by side)
// and the fence around them. A look-up "outside" may leave the folders: the editor's own file is
// the user's choice, not the handheld's, and may lie anywhere.

#include <filesystem>
#include <string>

#include "convert/conversion.h"
#include "server/device.h"
#include "server/disk/reach.h"
#include "server/versions.h"

namespace vexil {

class DiskFolders {
 public:
  // Removes what a server killed in the middle of a save left behind in the served folders.
  explicit DiskFolders(ServerContext& context);

  ServerContext& Context() const { return context_; }
  const std::filesystem::path& Current() const { return current_; }
  std::filesystem::path& Current() { return current_; }

  // Where the handheld's names may lead now; a refusal is told in the status bar.
  Reach Fence(bool outside = false) const;
  // A found file outside the fence is not found; a target outside it is empty (nothing created).
  std::string Find(const std::string& name, bool* found, bool outside = false) const;
  std::string Target(const std::string& name, bool outside = false) const;
  // Keeps the file at path as a version before it is replaced, truncated or removed, within the
  // settings' limits; when none can be kept the change goes on and the status bar says why.
  void KeepVersion(const std::filesystem::path& path, Replacement how) const;
  // The conversions of program files, placing what they write as Target does.
  ConversionEnv Env(bool outside = false) const;

 private:
  ServerContext& context_;
  std::filesystem::path served_;
  std::filesystem::path current_;
};

}  // namespace vexil
