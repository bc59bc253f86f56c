// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/vexil/places.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace vexil {
namespace {

namespace fs = std::filesystem;

// As many links as the system follows in one name before it gives up.
constexpr int kMaxLinks = 40;

// Pushes the elements of p (after its root) so that the first is taken next.
void PushElements(std::vector<fs::path>& todo, const fs::path& p) {
  const fs::path rel = p.relative_path();
  std::vector<fs::path> elements(rel.begin(), rel.end());
  todo.insert(todo.end(), elements.rbegin(), elements.rend());
}

}  // namespace

fs::path RealPlace(const fs::path& path, bool followLast) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) p = path;
  // The place is built element by element, as the system walks a name: "LINK/.." is where the
  // link leads, up one, not the folder the link is in.
  fs::path place = p.root_path();
  std::vector<fs::path> todo;
  PushElements(todo, p);
  int links = 0;
  while (!todo.empty()) {
    const fs::path e = todo.back();
    todo.pop_back();
    if (e.empty() || e == ".") continue;
    if (e == "..") {
      place = place.parent_path();
      continue;
    }
    fs::path next = place / e;
    // A trailing separator does not make the last element a folder to enter.
    const bool last =
        std::all_of(todo.begin(), todo.end(), [](const fs::path& t) { return t.empty(); });
    if ((followLast || !last) && links < kMaxLinks &&
        fs::is_symlink(fs::symlink_status(next, ec))) {
      fs::path target = fs::read_symlink(next, ec);
      if (!ec) {
        ++links;
        if (target.is_absolute()) place = target.root_path();
        PushElements(todo, target);
        continue;
      }
    }
    place = std::move(next);
  }
  return place;
}

bool IsWithin(const fs::path& folder, const fs::path& p) {
  auto f = folder.begin(), fe = folder.end();
  // A trailing separator leaves an empty last element.
  if (f != fe && std::prev(fe)->empty()) --fe;
  auto [a, b] = std::mismatch(f, fe, p.begin(), p.end());
  return a == fe;
}

}  // namespace vexil
