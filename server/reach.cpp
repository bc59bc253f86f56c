/*
 * Decides whether a path lies inside the folders the server may reach. Allows turns the path into
 * an absolute place with its links resolved, does the same for the redirection table's folders,
 * and compares them element by element; served is compared as it stands. The served folder is
 * tried first, then each table folder, and a refusal is passed to onRefused.
 */
#include "server/reach.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace vexil {
namespace {

namespace fs = std::filesystem;

fs::path Absolute(const fs::path& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  return ec ? p : a;
}

// weakly_canonical resolves the part that exists and keeps the rest, so a file about to be created
// has a place too.
fs::path Canonical(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : c;
}

std::string WithSlashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

}  // namespace

fs::path RealPlace(const fs::path& path, bool followLast) {
  // No lexical clean-up before the links are resolved: "LINK/.." is where the link leads, up one.
  fs::path p = Absolute(path);
  // Drops trailing separators, "/a/b/" to "/a/b", so that the last name is a real one; the root
  // has no relative part and ends the loop.
  while (p.has_relative_path() && p.filename().empty())
    p = p.parent_path();
  const fs::path last = p.filename();
  // With followLast false a link in last position stands for itself and only its parent is
  // resolved. "." and ".." are no names of their own and must be resolved.
  if (followLast || last.empty() || last == "." || last == "..") return Canonical(p);
  return Canonical(p.parent_path()) / last;
}

// Whole elements are compared, not characters: "/srv/app" holds "/srv/app/x" and itself, but not
// "/srv/apples". A path shorter than the folder fails, as the folder's end is not reached.
bool IsWithin(const fs::path& folder, const fs::path& p) {
  auto f = folder.begin(), fe = folder.end();
  // A trailing separator leaves an empty last element.
  if (f != fe && std::prev(fe)->empty()) --fe;
  auto [a, b] = std::mismatch(f, fe, p.begin(), p.end());
  return a == fe;
}

bool Reach::Allows(const fs::path& path, bool followLast) const {
  if (everywhere) return true;
  // A relative path counts from current, or from the process's working directory when current is
  // empty.
  const fs::path place =
      RealPlace(path.is_absolute() || current.empty() ? path : current / path, followLast);
  if (IsWithin(served, place)) return true;
  for (const std::string& folder : table ? table->AllFolders() : std::vector<std::string>{}) {
    const fs::path f = WithSlashes(folder);
    if (IsWithin(RealPlace(f.is_absolute() ? f : served / f), place)) return true;
    // A relative table folder is accepted from either base, served or current.
    if (!current.empty() && !f.is_absolute() && IsWithin(RealPlace(current / f), place))
      return true;
  }
  if (onRefused) onRefused(place);
  return false;
}

}  // namespace vexil
