// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/vexil/user_places.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "common/build_info.h"

namespace vexil {

namespace fs = std::filesystem;

namespace {

// An unset, empty or relative value gives an empty path, which the callers take as the sign to use
// their fallback.
fs::path AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return {};
  fs::path p(value);
  return p.is_absolute() ? p : fs::path();
}

fs::path HomeFolder() {
  if (fs::path home = AbsoluteFromEnvironment("HOME"); !home.empty()) return home;
  // The strings of entry point into this buffer, so it must live until pw_dir has been copied into
  // the returned path.
  std::string buffer(16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry; found is then null, so both are tested.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  return "/";
}

// Also through a link to the folder, or when neither exists yet.
bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // This compares the folders themselves, but fails when they do not exist; the resolved paths are
  // compared then.
  if (fs::equivalent(a, b, ec)) return true;
  std::error_code ecA, ecB;
  const fs::path realA = fs::weakly_canonical(a, ecA), realB = fs::weakly_canonical(b, ecB);
  return !ecA && !ecB && realA == realB;
}

}  // namespace

fs::path RunningProgramFolder() {
  // One readlink: read_symlink makes an lstat of the link first.
  std::string exe(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0) {
      std::error_code ec;
      return fs::current_path(ec);
    }
    // readlink cuts a long path without an error and adds no NUL. A result that fills the buffer
    // may be cut, so 256 bytes become 512 and the link is read again.
    if (static_cast<std::size_t>(n) < exe.size()) {
      exe.resize(static_cast<std::size_t>(n));
      return fs::path(exe).parent_path();
    }
    exe.resize(exe.size() * 2);
  }
}

fs::path InstalledBindir() {
  return kInstalledBindir;
}

UserPlaces UserPlacesFor(const fs::path& programFolder, const fs::path& installedBindir) {
  UserPlaces places;
  // Set first, because the fallbacks for configHome and stateHome are built on it.
  places.home = HomeFolder();
  places.configHome = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
  if (places.configHome.empty()) places.configHome = places.home / ".config";
  places.stateHome = AbsoluteFromEnvironment("XDG_STATE_HOME");
  if (places.stateHome.empty()) places.stateHome = places.home / ".local" / "state";
  places.systemConfig = "/etc/vexil2";
  places.programFolder = programFolder;
  places.installed = !installedBindir.empty() && SameFolder(programFolder, installedBindir);
  return places;
}

UserPlaces CurrentUserPlaces() {
  return UserPlacesFor(RunningProgramFolder());
}

std::vector<fs::path> ConfigFolders(const UserPlaces& places) {
  std::vector<fs::path> folders = {places.configHome / "Vexil2", places.systemConfig};
  if (!places.installed) folders.push_back(places.programFolder);
  return folders;
}

fs::path FindConfigFile(const UserPlaces& places, std::string_view name, const fs::path& given) {
  // Returned without a look at the disk, so a mistyped path is not silently replaced by a file
  // from the standard folders.
  if (!given.empty()) return given;
  for (const fs::path& folder : ConfigFolders(places)) {
    std::error_code ec;
    fs::path file = folder / name;
    // A folder of that name, or an error while looking, counts as not found, and the search goes
    // on with the next place.
    if (fs::is_regular_file(file, ec)) return file;
  }
  return {};
}

fs::path LogFolder(const UserPlaces& places) {
  return places.stateHome / "vexil2";
}

fs::path DefaultServedFolder(const UserPlaces& places) {
  return places.home / "Vexil2";
}

}  // namespace vexil
