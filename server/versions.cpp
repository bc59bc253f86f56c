// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/versions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "common/vexil/ascii.h"
#include "common/vexil/error.h"
#include "common/vexil/read_files.h"
#include "common/vexil/save_files.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

// "2027-01-05T04-28-26.123456Z": UTC, fixed width, so that names sort in the order kept.
constexpr size_t kStampLength = 27;

std::string StampNow() {
  using namespace std::chrono;
  // The clock is read once, so the seconds and the microseconds belong to the same instant; two
  // reads could pair an old second with a new fraction and break the order of the names.
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  const auto micros = duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000;
  std::tm utc{};
  gmtime_r(&secs, &utc);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d-%02d-%02d.%06dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(micros));
  return buf;
}

// Turns the stamp at the front of a version's name into local time for lists. Only the first 19
// characters are read, so the fraction, a "~02" and the extension play no part. A name that is too
// short or does not parse comes back unchanged.
std::string ShownTime(std::string_view name) {
  std::tm utc{};
  if (name.size() < kStampLength ||
      std::sscanf(std::string(name.substr(0, 19)).c_str(), "%4d-%2d-%2dT%2d-%2d-%2d", &utc.tm_year,
                  &utc.tm_mon, &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec) != 6)
    return std::string(name);
  // sscanf stored the calendar year and month, while tm counts years from 1900 and months from 0:
  // 2027-01 becomes 127 and 0. timegm then reads the fields as UTC; mktime would take them for
  // local time.
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  const std::time_t secs = timegm(&utc);
  std::tm local{};
  localtime_r(&secs, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return buf;
}

// A test of shape, not a parse: the length, the 'T' at index 10 and the 'Z' at index 26. What
// follows is free, so "2027-01-05T04-28-26.123456Z~02.txt" passes.
bool IsVersionName(const fs::path& p) {
  const std::string name = p.filename().string();
  return name.size() >= kStampLength && name[10] == 'T' && name[kStampLength - 1] == 'Z';
}

// For "docs/a.txt" this is the folder "docs/.versions/a.txt": the file's name becomes a folder's
// name.
fs::path VersionsOf(const fs::path& file) {
  return file.parent_path() / kVersionsFolder / file.filename();
}

// Every version in one folder of versions, oldest first.
std::vector<fs::path> VersionFiles(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  // A missing or unreadable folder sets ec and ends the loop, so a file without versions gives an
  // empty list, not an exception.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (IsVersionName(it->path()) && it->is_regular_file(ec)) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  return out;
}

void RemoveQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// Oldest versions of the whole folder go until its versions fit within the limit.
void PruneFolder(const fs::path& served, std::uintmax_t limit) {
  struct Kept {
    fs::path path;
    std::uintmax_t size;
  };
  std::vector<Kept> all;
  std::uintmax_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(served / kVersionsFolder, ec), end; !ec && it != end;
       it.increment(ec)) {
    for (const fs::path& v : VersionFiles(it->path())) {
      std::error_code sizeError;
      const std::uintmax_t size = fs::file_size(v, sizeError);
      if (sizeError) continue;
      all.push_back({v, size});
      total += size;
    }
  }
  if (total <= limit) return;
  // Age alone decides across all the files of the folder, so a file saved often can push out the
  // last version of one seldom saved.
  std::sort(all.begin(), all.end(),
            [](const Kept& a, const Kept& b) { return a.path.filename() < b.path.filename(); });
  for (const Kept& k : all) {
    if (total <= limit) break;
    RemoveQuietly(k.path);
    total -= k.size;
  }
}

std::string Reason(const std::error_code& ec) {
  return ec.message();
}

// A plain copy by reads and writes, so that a write the disk refuses reports its own reason
// (the library's copy reports a full disk or a size limit as an input/output error).
std::error_code CopyContents(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return {errno, std::generic_category()};
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    // close may change errno, so the reason is saved first.
    const int err = errno;
    ::close(in);
    return {err, std::generic_category()};
  }
  std::error_code ec;
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ec = {errno, std::generic_category()};
      break;
    }
    // write may take fewer bytes than asked, so the rest is offered again from done onward. An
    // interrupted write changes neither done nor ec and is repeated.
    for (ssize_t done = 0; done < n && !ec;) {
      const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno != EINTR) ec = {errno, std::generic_category()};
      if (w > 0) done += w;
    }
    if (ec) break;
  }
  // Some file systems report a failed write only at close, so its result counts too, unless an
  // earlier error already names the cause.
  if (::close(out) != 0 && !ec) ec = {errno, std::generic_category()};
  ::close(in);
  return ec;
}

}  // namespace

bool IsVersionsFolderName(std::string_view name) {
  return EqualNoCaseAscii(name, kVersionsFolder);
}

KeepOutcome KeepVersion(const fs::path& file, Replacement how, const VersionLimits& limits) {
  KeepOutcome outcome;
  std::error_code ec;
  // Here kept is false and problem stays empty, which tells the caller that no version was wanted;
  // the failures further down fill problem.
  if (limits.keep <= 0 || limits.folderBytes == 0 || !fs::is_regular_file(file, ec)) return outcome;
  const fs::path folder = VersionsOf(file);
  fs::create_directories(folder, ec);
  if (ec) {
    outcome.problem = Reason(ec);
    return outcome;
  }
  const std::string stamp = StampNow();
  const std::string ext = file.extension().string();
  fs::path target = folder / (stamp + ext);
  // Two versions kept within one microsecond: "~NN" sorts after the plain name.
  for (int n = 2; fs::exists(target, ec); ++n) {
    const std::string count = (n < 10 ? "~0" : "~") + std::to_string(n);
    target = folder / (stamp + count + ext);
  }

  // Through a symbolic link, the contents are those of the file it leads to.
  const fs::path contents = ThroughLinks(file.string());
  bool done = false;
  if (how == Replacement::kByRename) {
    // Where no link can be made, done stays false and the copy below takes over, so this error is
    // not reported.
    fs::create_hard_link(contents, target, ec);
    done = !ec;
  }
  if (!done) {
    // A copy lands under a temporary name first, so that a copy broken off by a full disk never
    // stands as a version.
    const std::string temporary = TemporaryBeside(target.string());
    ec = CopyContents(contents, temporary);
    if (!ec) fs::rename(temporary, target, ec);
    if (ec) {
      RemoveQuietly(temporary);
      outcome.problem = Reason(ec);
      return outcome;
    }
  }

  const std::vector<fs::path> versions = VersionFiles(folder);
  // The list holds the new version too and runs oldest first, so the surplus is at the front: with
  // keep 10 and 12 versions, i takes 0 and 1. Adding keep to i avoids the unsigned wrap that size
  // minus keep would give for a short list.
  for (size_t i = 0; i + static_cast<size_t>(limits.keep) < versions.size(); ++i)
    RemoveQuietly(versions[i]);
  PruneFolder(file.parent_path(), limits.folderBytes);
  // Pruning can take the new version as well when it alone exceeds folderBytes, so only a look at
  // the disk tells whether it stayed.
  outcome.kept = fs::exists(target, ec);
  if (!outcome.kept)
    outcome.problem = "it is larger than the " + std::to_string(limits.folderBytes >> 20) +
                      " MB the folder keeps for versions";
  return outcome;
}

std::string NoVersionKept(const fs::path& file, const KeepOutcome& outcome) {
  return "no version of " + file.filename().string() + " was kept: " + outcome.problem;
}

std::vector<VersionEntry> ListVersions(const fs::path& file) {
  std::vector<VersionEntry> out;
  const std::vector<fs::path> versions = VersionFiles(VersionsOf(file));
  // Walking backwards puts the newest at index 0; RestoreVersion relies on this when it turns
  // number into index number - 1.
  for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(*it, ec);
    out.push_back({*it, ShownTime(it->filename().string()), ec ? 0 : size});
  }
  return out;
}

void RestoreVersion(const fs::path& file, int number, const VersionLimits& limits) {
  const std::vector<VersionEntry> versions = ListVersions(file);
  if (number < 1 || static_cast<size_t>(number) > versions.size())
    throw Error(file.filename().string() + " has no version " + std::to_string(number) + " (" +
                std::to_string(versions.size()) + " kept)");
  const fs::path source = versions[static_cast<size_t>(number) - 1].path;
  std::string bytes;
  // The bytes are read before KeepVersion runs, because that call may drop the oldest version:
  // with keep 10 and 10 versions, number 10 would be gone before it could be restored.
  if (const int err = ReadFileInto(source.string(), bytes))
    throw Error("cannot read " + source.string() + ": " + std::generic_category().message(err));
  KeepVersion(file, Replacement::kByRename, limits);
  std::string reason;
  if (!WriteReplacing(file.string(), bytes, &reason))
    throw Error("cannot write " + file.string() + ": " + reason);
}

}  // namespace vexil
