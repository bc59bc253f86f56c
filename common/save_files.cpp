// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/vexil/save_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <system_error>

namespace vexil {
namespace {

namespace fs = std::filesystem;

// The process that made a temporary file, or 0 when the name is not one.
pid_t OwnerOf(std::string_view name) {
  if (!IsSaveInProgress(name)) return 0;
  // The last mark counts, since a longer name may hold the mark earlier too: ".saving-412-7"
  // leaves "412-7", from which 412 is read.
  std::string_view rest = name.substr(name.rfind(kSavingMark) + kSavingMark.size());
  long pid = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (ec != std::errc() || end == rest.data() || *end != '-' || pid <= 0) return 0;
  return static_cast<pid_t>(pid);
}

bool Running(pid_t pid) {
  // Signal 0 delivers nothing and just tests for the process. EPERM means that it exists under
  // another user, so ESRCH alone counts as gone.
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace

std::string TemporaryBeside(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  // rename cannot cross file systems, so the name is made where the real target lies, not where
  // the link lies.
  const fs::path folder = fs::path(ThroughLinks(target)).parent_path();
  const std::string name =
      std::string(kSavingMark) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  return (folder / name).string();
}

bool IsSaveInProgress(std::string_view name) {
  return name.size() > 1 && name[0] == '.' && name.find(kSavingMark) != std::string_view::npos;
}

std::string ThroughLinks(const std::string& path) {
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return path;
  // Link by link, so that a link to a file not made yet leads to where it will be made.
  fs::path p = fs::absolute(path, ec);
  // Kept apart from ec: a missing target reported there would make the check after the loop give
  // back the unresolved path.
  std::error_code missing;  // where the chain ends there may be nothing yet
  // The bound ends a cycle of links.
  for (int hops = 0; hops < 40 && !ec && fs::is_symlink(p, missing); ++hops) {
    const fs::path to = fs::read_symlink(p, ec);
    // A relative target counts from the link's own folder: /a/x leading to ../b/f gives /a/../b/f,
    // which weakly_canonical then tidies.
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  if (ec) return path;
  fs::path real = fs::weakly_canonical(p, ec);
  return ec ? path : real.string();
}

void TakePermissions(const std::string& temporary, const std::string& target) {
  std::error_code ec;
  const fs::file_status st = fs::status(target, ec);
  if (fs::exists(st)) {
    fs::permissions(temporary, st.permissions(), ec);
    return;
  }
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives 0666 &
  // ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(temporary.c_str(), static_cast<mode_t>(0666 & ~mask));
}

bool WriteReplacing(const std::string& path, std::string_view bytes, std::string* reason) {
  const std::string temporary = TemporaryBeside(path);
  auto fail = [&](int err) {
    if (reason) *reason = std::strerror(err);
    ::unlink(temporary.c_str());
    return false;
  };
  // O_EXCL refuses a name already in use, and 0600 keeps the contents from other users until
  // TakePermissions runs.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    // fail is not used here: it would unlink a file that this call did not create.
    if (reason) *reason = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 is taken as an I/O error, as the loop might otherwise never end.
    if (n <= 0) {
      // Saved first, because close may change errno.
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      return fail(err);
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close, so this is checked before the old file
  // is replaced.
  if (::close(fd) != 0) return fail(errno);
  return ReplaceWith(temporary, path, reason);
}

bool ReplaceWith(const std::string& temporary, const std::string& path, std::string* reason) {
  const std::string target = ThroughLinks(path);
  // Done before the rename, so that the target never appears with the temporary file's 0600.
  TakePermissions(temporary, target);
  if (::rename(temporary.c_str(), target.c_str()) == 0) return true;
  if (reason) *reason = std::strerror(errno);
  ::unlink(temporary.c_str());
  return false;
}

int RemoveStaleSaves(const fs::path& folder) {
  int removed = 0;
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder,
                            fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const pid_t owner = OwnerOf(it->path().filename().string());
    std::error_code typeEc;
    // This process's own files are left alone, as a save may still be under way.
    if (owner == 0 || owner == ::getpid() || Running(owner) || !it->is_regular_file(typeEc))
      continue;
    if (fs::remove(it->path(), typeEc)) ++removed;
  }
  return removed;
}

void IgnoreFileSizeSignal() {
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace vexil
