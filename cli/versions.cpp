// SPDX-License-Identifier: GPL-3.0-or-later
// vexil versions: the earlier contents the server and the editor kept of a file, put one back,
// or compare two of them.

#include <filesystem>
#include <ostream>
#include <string>

#include "cli/args.h"
#include "cli/command.h"
#include "common/vexil/ascii.h"
#include "common/vexil/error.h"
#include "common/vexil/line_diff.h"
#include "common/vexil/read_files.h"
#include "convert/converters.h"
#include "convert/format.h"
#include "server/disk/program_files.h"
#include "server/program_library.h"
#include "server/versions.h"

namespace vexil::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: vexil versions [--dir DIR] NAME\n"
    "       vexil versions restore [--dir DIR] NAME [N]\n"
    "       vexil versions diff [--dir DIR] NAME [N [M]]\n";

// NAME in DIR as it stands on disk: the handheld's names ignore case, so "PROG.C60" finds
// prog.c60, or the versions of a file that is gone.
fs::path Locate(const fs::path& dir, const std::string& name) {
  const fs::path given = dir / name;
  std::error_code ec;
  if (fs::exists(given, ec)) return given;
  const fs::path folder = given.parent_path();
  const std::string bare = given.filename().string();
  for (const fs::path& where : {folder, folder / kVersionsFolder}) {
    for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
      if (EqualNoCaseAscii(it->path().filename().string(), bare))
        return folder / it->path().filename();
    }
  }
  return given;
}

bool IsSourceExtension(const std::string& ext) {
  for (const char* s : {"B60", "S60", "B20", "S20", "P60", "P20", "K80"})
    if (ext == s) return true;
  return false;
}

std::string Extension(const fs::path& p) {
  std::string ext = p.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  return UpperAscii(ext);
}

std::string KindOf(const fs::path& original, const fs::path& contents) {
  const std::string ext = Extension(original);
  if (IsProgramImage(ext)) {
    std::vector<uint8_t> bytes;
    if (ReadFileInto(contents.string(), bytes) == 0 && bytes.size() >= 2)
      return std::string(ProgramKindName(DetectProgramKind(bytes))) + " program";
    return "program";
  }
  return IsSourceExtension(ext) ? "source" : "data";
}

bool ParseNumber(const std::string& s, int& n) {
  if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos)
    return false;
  n = std::stoi(s);
  return n >= 1;
}

int List(const fs::path& file, std::ostream& out, std::ostream& err) {
  const auto versions = ListVersions(file);
  if (versions.empty()) {
    err << "vexil versions: no versions of " << file.string() << " are kept\n";
    return kExitFailed;
  }
  int n = 1;
  for (const VersionEntry& v : versions) {
    out << n++ << "  " << v.keptAt << "  " << v.size << " bytes  " << KindOf(file, v.path) << "\n";
  }
  return kExitOk;
}

int Restore(const fs::path& file, const std::vector<std::string>& rest, std::ostream& out,
            std::ostream& err) {
  int n = 1;
  if (rest.size() > 1 || (rest.size() == 1 && !ParseNumber(rest[0], n))) {
    err << kUsage;
    return kExitUsage;
  }
  RestoreVersion(file, n, VersionLimits{});
  out << file.string() << ": version " << n << " restored; the replaced contents are version 1\n";
  return kExitOk;
}

int Diff(const fs::path& file, const std::vector<std::string>& rest, std::ostream& out,
         std::ostream& err) {
  int older = 1, newer = 0;  // 0: the file as it stands
  if (rest.size() > 2 || (rest.size() >= 1 && !ParseNumber(rest[0], older)) ||
      (rest.size() == 2 && !ParseNumber(rest[1], newer))) {
    err << kUsage;
    return kExitUsage;
  }
  const auto versions = ListVersions(file);
  auto pick = [&](int n, std::string& label) -> fs::path {
    if (n == 0) {
      label = file.filename().string();
      return file;
    }
    if (static_cast<size_t>(n) > versions.size())
      throw Error(file.filename().string() + " has no version " + std::to_string(n) + " (" +
                  std::to_string(versions.size()) + " kept)");
    const VersionEntry& v = versions[static_cast<size_t>(n) - 1];
    label = file.filename().string() + " version " + std::to_string(n) + " (" + v.keptAt + ")";
    return v.path;
  };
  std::string aLabel, bLabel;
  const fs::path a = pick(older, aLabel);
  const fs::path b = pick(newer, bLabel);
  out << UnifiedDiff(aLabel, bLabel, ReadableContents(file, a), ReadableContents(file, b));
  return kExitOk;
}

int RunVersions(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  Args args(argv, {"--dir"});
  if (!args.ok()) {
    err << "vexil versions: " << args.error() << "\n" << kUsage;
    return kExitUsage;
  }
  std::vector<std::string> pos = args.positional();
  std::string action;
  if (!pos.empty() && (pos[0] == "restore" || pos[0] == "diff")) {
    action = pos[0];
    pos.erase(pos.begin());
  }
  if (pos.empty() || (action.empty() && pos.size() != 1)) {
    err << kUsage;
    return kExitUsage;
  }
  const fs::path dir = args.Get("--dir", ".");
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    err << "vexil versions: " << dir.string() << " is not a folder\n";
    return kExitUsage;
  }
  const fs::path file = Locate(dir, pos[0]);
  const std::vector<std::string> rest(pos.begin() + 1, pos.end());
  try {
    if (action == "restore") return Restore(file, rest, out, err);
    if (action == "diff") return Diff(file, rest, out, err);
    return List(file, out, err);
  } catch (const Error& e) {
    err << "vexil versions: " << e.what() << "\n";
    return kExitFailed;
  }
}

const Registrar reg{{"versions", "versions [restore|diff] [--dir DIR] NAME [N [M]]",
                     "list, restore or compare the earlier contents kept of a file", &RunVersions}};

}  // namespace
}  // namespace vexil::cli
