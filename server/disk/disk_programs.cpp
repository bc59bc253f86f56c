// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/disk/disk_programs.h"

#include <optional>
#include <system_error>

#include "common/vexil/ascii.h"
#include "common/vexil/error.h"
#include "convert/converters.h"
#include "convert/format.h"
#include "server/disk/program_files.h"
#include "server/file_names.h"
#include "server/versions.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

std::optional<fs::file_time_type> ModTime(const std::string& path) {
  std::error_code ec;
  auto t = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return t;
}

bool SamePath(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  const fs::path x = fs::weakly_canonical(fs::absolute(a, ec), ec);
  const fs::path y = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return UpperAscii(x.string()) == UpperAscii(y.string());
}

bool Compile(const DiskFolders& folders, const std::string& source, const std::string& image,
             bool outside) {
  WindowRole& window = folders.Context().window;
  bool ok = false;
  try {
    ok = CompressSourceFile(source, image, folders.Env(outside));
  } catch (const Error& e) {
    window.WriteStatusBar(e.what(), true);
    return false;
  }
  window.WriteStatusBar(StatusLine(BareName(source), ConversionKind::Compress, ok), true);
  return ok;
}

// When a saved program's source could not be re-created, the older sources a load would compile
// over it go into their versions (renamed NAME~ where no version can be kept), so that no load
// compiles them and nothing is lost.
void MoveStaleSourcesAside(const DiskFolders& folders, const std::string& saved) {
  if (!IsProgramImage(ExtensionOf(saved))) return;
  const ServerContext& context = folders.Context();
  const ProgramOptions& o = context.options;
  const std::string bare(BareName(saved));
  for (std::string_view ext : DefaultExtensions(ExtSituation::SourceLoad, o.model)) {
    bool found = false;
    const std::string source = folders.Find(ChangeExt(bare, ext), &found);
    if (!found || SamePath(source, saved)) continue;
    const std::string name(BareName(source));
    std::error_code ec;
    const KeepOutcome kept =
        KeepVersion(source, Replacement::kByRename, LimitsOf(o.keepVersions, o.versionsMB));
    if (kept.kept && fs::remove(source, ec)) {
      context.window.WriteStatusBar(
          name + " moved to its versions: it does not match the program saved", true);
      continue;
    }
    const std::string backup = source + "~";
    fs::rename(source, backup, ec);
    context.window.WriteStatusBar(
        ec ? "Cannot move " + name + " aside: " + ec.message()
           : name + " moved aside as " + name + "~: it does not match the program saved",
        true);
  }
}

}  // namespace

uint8_t ResolveProgramLoad(const DiskFolders& folders, const std::string& s, bool outside,
                           std::string& path) {
  const ServerContext& context = folders.Context();
  const Model model = context.options.model;
  const std::string_view givenExt = ExtensionOf(s);
  const bool support = IsSupportFileName(s);

  std::string sourceName;
  std::string sourcePath;
  bool sourceFound = false;
  if (s.find('.') != std::string::npos || support) {
    sourceName = s;
    sourcePath = folders.Find(s, &sourceFound, outside);
  } else {
    for (std::string_view ext : DefaultExtensions(ExtSituation::SourceLoad, model)) {
      std::string name = s + "." + std::string(ext);
      sourcePath = folders.Find(name, &sourceFound, outside);
      if (sourceFound) {
        sourceName = std::move(name);
        break;
      }
    }
  }
  // A program being edited goes to disk before it is compiled.
  context.window.SaveActivePage();

  if (sourceFound) {
    const std::string imageName = ImageNameFor(sourceName, givenExt, model);
    bool imageFound = false;
    std::string imagePath = folders.Find(imageName, &imageFound, outside);
    bool current = false;
    if (imageFound) {
      auto imageTime = ModTime(imagePath);
      auto sourceTime = ModTime(sourcePath);
      current = imageTime && sourceTime && ImageIsCurrent(*imageTime, *sourceTime);
    }
    if ((!current || context.options.rebuildPgm) && !SamePath(imagePath, sourcePath)) {
      imagePath = folders.Target(imageName, outside);
      if (imagePath.empty() || !Compile(folders, sourcePath, imagePath, outside))
        return status::kCannotOpen;
    }
    path = imagePath;
    return status::kOk;
  }
  // A missing support file is not looked for as an image.
  if (support) return status::kCannotOpen;
  for (std::string_view ext : DefaultExtensions(ExtSituation::ImageNoSource, model)) {
    bool found = false;
    std::string where = folders.Find(AddDefaultExt(s, ext), &found, outside);
    if (found) {
      path = std::move(where);
      return status::kOk;
    }
  }
  return status::kCannotOpen;
}

void RecreateSource(const DiskFolders& folders, const std::string& saved, const PAB& p) {
  const ServerContext& context = folders.Context();
  WindowRole& window = context.window;
  const fs::path& current = folders.Current();
  const bool keystroke = IsKeystrokeFile(ExtensionOf(saved));
  const std::string bare(BareName(saved));
  std::string testPath;
  std::string shown;
  if (keystroke) {
    const std::string source = ChangeExt(bare, "K80");
    testPath = PreviewTargetPath(source, context.redirection, current);
    shown = fs::path(testPath).lexically_relative(current).string();
    if (shown.empty() || shown.starts_with("..")) shown = testPath;
  } else {
    testPath = (current / bare).string();
    shown = bare;
  }
  bool recreate = true;
  if (!(p.DC != device::kData && p.LUN == 0 && !keystroke) && !context.options.createK80 &&
      ResolveExistingPath(testPath)) {
    recreate = window.ConfirmBox(OverwriteQuestion(shown));
  }
  if (!recreate) return;
  // The source the listing replaces may hold the user's comments: it is kept as a version.
  ConversionEnv env = folders.Env();
  env.targetPath = [&folders, place = env.targetPath](const std::string& name) {
    std::string target = place(name);
    if (!target.empty()) folders.KeepVersion(target, Replacement::kByRename);
    return target;
  };
  DecompressResult r;
  try {
    r = DecompressProgramFile(saved, env);
  } catch (const Error& e) {
    window.WriteStatusBar(e.what(), true);
  }
  if (!r.sourcePath.empty())
    window.WriteStatusBar(StatusLine(BareName(r.sourcePath), ConversionKind::Decompress, r.ok),
                          true);
  if (!r.ok) {
    MoveStaleSourcesAside(folders, saved);
    return;
  }
  if (SamePath(r.sourcePath, window.ActivePageFileName())) window.ReloadActivePage();
}

}  // namespace vexil
