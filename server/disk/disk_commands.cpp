// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/disk/disk_commands.h"

#include <algorithm>
#include <system_error>

#include "link/protocol.h"
#include "server/file_names.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

// Looks at the name itself without following a link, so a link whose target is gone still counts
// as existing.
bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// A name to create with "*" or "?" could never be told apart from a pattern.
bool HasWildcard(const fs::path& p) {
  return p.filename().string().find_first_of("*?") != std::string::npos;
}

// Makes one level only: create_directory fails when the parent folder is missing.
uint8_t MakeFolder(const std::string& arg, const fs::path& current, const Reach& reach) {
  if (arg.empty()) return status::kFileCommandFailed;
  std::error_code ec;
  const fs::path p = LocalPath(arg, current);
  if (Exists(p) || HasWildcard(p) || !reach.Allows(p)) return status::kFileCommandFailed;
  return fs::create_directory(p, ec) && !ec ? status::kOk : status::kFileCommandFailed;
}

// current is assigned after all checks, so a failed CD leaves it as it was. It is stored as an
// absolute path with links resolved, so later commands do not depend on the working folder of the
// process.
uint8_t ChangeFolder(const std::string& arg, fs::path& current, const Reach& reach) {
  if (arg.empty()) return status::kFileCommandFailed;
  std::error_code ec;
  const fs::path p = LocalPath(arg, current);
  if (!fs::is_directory(p, ec) || !reach.Allows(p)) return status::kFileCommandFailed;
  fs::path canonical = fs::weakly_canonical(fs::absolute(p, ec), ec);
  if (ec) return status::kFileCommandFailed;
  current = std::move(canonical);
  return status::kOk;
}

uint8_t Delete(const std::string& arg, const fs::path& current, const Reach& reach,
               const std::function<void(const fs::path&)>& keep) {
  if (arg.empty()) return status::kFileCommandFailed;
  std::error_code ec;
  const fs::path p = LocalPath(arg, current);
  if (!Exists(p) || !reach.Allows(p, false)) return status::kFileCommandFailed;
  // Told before the removal, while the file is still there. A removal that fails afterwards has
  // been announced all the same.
  if (keep) keep(p);
  // fs::remove takes a folder only when it is empty, as the command means.
  return fs::remove(p, ec) && !ec ? status::kOk : status::kFileCommandFailed;
}

uint8_t Rename(const std::string& arg, const fs::path& current, const Reach& reach) {
  // The first "=" separates the names, so only the new one can contain another: "A=B=C" renames
  // "A" to "B=C".
  const size_t eq = arg.find('=');
  if (eq == std::string::npos) return status::kFileCommandFailed;
  const std::string from = TrimBlanks(std::string_view(arg).substr(0, eq));
  const std::string to = TrimBlanks(std::string_view(arg).substr(eq + 1));
  if (from.empty() || to.empty()) return status::kFileCommandFailed;
  const fs::path source = LocalPath(from, current);
  const fs::path target = LocalPath(to, current);
  // Wildcards are refused in the new name only, so a file that already has one in its name can
  // still be renamed.
  if (!Exists(source) || HasWildcard(target)) return status::kFileCommandFailed;
  if (!reach.Allows(source, false) || !reach.Allows(target, false))
    return status::kFileCommandFailed;
  std::error_code ec;
  // Never replace another file: a rename that would is refused like on the handheld's home
  // systems. A change of case only is the same file.
  if (Exists(target) && !fs::equivalent(source, target, ec)) return status::kFileCommandFailed;
  fs::rename(source, target, ec);
  return ec ? status::kFileCommandFailed : status::kOk;
}

}  // namespace

std::string TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  // Without the cast, bytes from 0x80 on would be negative where char is signed, and letters
  // outside ASCII would be trimmed as blanks.
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
    ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
    --e;
  return std::string(s.substr(b, e - b));
}

// "MD A,CD A" gives MD with "A", then CD with "A". The first blank ends the verb and the argument
// runs up to the comma, so an argument may contain blanks but no comma.
std::vector<DirectoryCommand> ParseDirectoryCommands(std::string_view text) {
  std::vector<DirectoryCommand> out;
  std::string rest = TrimBlanks(text);
  while (!rest.empty()) {
    const size_t a = rest.find(' ');
    if (a == std::string::npos) break;
    size_t b = rest.find(',');
    if (b == std::string::npos) b = rest.size();
    DirectoryCommand c;
    c.verb = rest.substr(0, a);
    if (b > a) c.argument = TrimBlanks(std::string_view(rest).substr(a + 1, b - a - 1));
    out.push_back(std::move(c));
    rest = b < rest.size() ? TrimBlanks(std::string_view(rest).substr(b + 1)) : std::string();
  }
  return out;
}

// Commands that ran before the failing one stay done; nothing is rolled back. Verbs are compared
// in upper case, so callers upper-case the text first.
uint8_t RunDirectoryCommands(std::string_view text, fs::path& current, const Reach& reach,
                             const std::function<void(const fs::path&)>& keep) {
  for (const DirectoryCommand& c : ParseDirectoryCommands(text)) {
    uint8_t st = status::kOk;
    const std::string& v = c.verb;
    // A NUL byte would silently cut the path short.
    if (c.argument.find('\0') != std::string::npos) {
      st = status::kFileCommandFailed;
    } else if (v == "MD" || v == "MKDIR") {
      st = MakeFolder(c.argument, current, reach);
    } else if (v == "CD" || v == "CHDIR") {
      st = ChangeFolder(c.argument, current, reach);
    } else if (v == "DEL" || v == "DELETE") {
      st = Delete(c.argument, current, reach, keep);
    } else if (v == "RN" || v == "RENAME" || v == "MV" || v == "MOVE") {
      st = Rename(c.argument, current, reach);
    }
    if (st != status::kOk) return st;
  }
  return status::kOk;
}

fs::path LocalPath(std::string_view name, const fs::path& current) {
  std::string s(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  // A lone "/" is kept, since it names the root.
  while (s.size() > 1 && s.back() == '/')
    s.pop_back();
  // Tries the whole path first, then only its folder. With a folder "Sub" on disk and nothing
  // called "NEW" in it, "SUB/NEW" becomes "Sub/NEW" under current, so a new file lands in the
  // folder that exists.
  if (auto existing = ResolveExistingPath(s, current)) return *existing;
  const DeviceName d = SplitDeviceName(s);
  if (!d.hasFolder) return current.empty() ? fs::path(d.file) : current / d.file;
  auto folder = ResolveExistingPath(d.folder, current);
  if (folder) return *folder / d.file;
  // The folder does not exist either. The path is still put together as given, and the caller
  // meets the failure in its own file operation.
  const fs::path f(d.folder);
  return (f.is_absolute() || current.empty() ? f : current / f) / d.file;
}

}  // namespace vexil
