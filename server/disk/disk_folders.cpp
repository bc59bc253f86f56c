// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/disk/disk_folders.h"

#include <algorithm>

#include "common/vexil/save_files.h"
#include "server/file_names.h"

namespace vexil {

namespace fs = std::filesystem;

DiskFolders::DiskFolders(ServerContext& context) : context_(context), current_(context.dir) {
  served_ = RealPlace(current_);
  RemoveStaleSaves(served_);
  for (std::string folder : context.redirection.AllFolders()) {
    std::replace(folder.begin(), folder.end(), '\\', '/');
    RemoveStaleSaves(served_ / folder);
  }
}

Reach DiskFolders::Fence(bool outside) const {
  WindowRole& window = context_.window;
  return {served_, &context_.redirection, current_, outside || context_.options.allowOutsidePaths,
          [&window](const fs::path& place) {
            window.WriteStatusBar("Refused " + place.string() + ": outside the served folder",
                                  true);
          }};
}

std::string DiskFolders::Find(const std::string& name, bool* found, bool outside) const {
  FoundFile f = FindFile(name, context_.redirection, current_);
  if (f.found && !Fence(outside).Allows(f.path)) f = {};
  if (found) *found = f.found;
  return f.path;
}

std::string DiskFolders::Target(const std::string& name, bool outside) const {
  // Judged before TargetPath creates any folder on the way.
  if (!Fence(outside).Allows(PreviewTargetPath(name, context_.redirection, current_))) return {};
  return TargetPath(name, context_.redirection, current_);
}

void DiskFolders::KeepVersion(const fs::path& path, Replacement how) const {
  const ProgramOptions& o = context_.options;
  const KeepOutcome kept = vexil::KeepVersion(path, how, LimitsOf(o.keepVersions, o.versionsMB));
  if (!kept.kept && !kept.problem.empty())
    context_.window.WriteStatusBar(NoVersionKept(path, kept), true);
}

ConversionEnv DiskFolders::Env(bool outside) const {
  ConversionEnv env;
  env.options = context_.options;
  env.tokenFile = context_.tokenFile;
  WindowRole& window = context_.window;
  env.reportError = [&window](const ErrorRec& rec) { window.ReportConversionError(rec); };
  env.info = [&window](const std::string& s) { window.WriteStatusBar(s, true); };
  env.targetPath = [this, outside](const std::string& bare) { return Target(bare, outside); };
  return env;
}

}  // namespace vexil
