// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/disk/disk_catalog.h"

#include <algorithm>
#include <system_error>

#include "common/vexil/save_files.h"
#include "server/disk/disk_commands.h"
#include "server/file_names.h"
#include "server/versions.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

// Walks along both strings and, at a mismatch, lets the last "*" take one character more and tries
// again from there. Going back to an earlier star could gain nothing. For "A*C" against "ABBC" the
// star takes nothing, then "B", then "BB", after which the C fits.
bool MatchFrom(std::string_view p, std::string_view n) {
  // Iterative with one back-track point for the last "*".
  size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || UpperAscii(p[pi]) == UpperAscii(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  // The name is used up, so the rest of the pattern may hold nothing but stars, which can stand
  // for no characters.
  while (pi < p.size() && p[pi] == '*')
    ++pi;
  return pi == p.size();
}

// Names that differ only in case still need a fixed order, so they fall back to a plain byte
// comparison. The second pass, with the sides swapped, tells "equal but for case" from "greater";
// std::sort relies on a strict ordering.
bool LessNoCase(const TDir& a, const TDir& b) {
  const auto& x = a.name;
  const auto& y = b.name;
  auto cmp =
      std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                   [](char l, char r) { return UpperAscii(l) < UpperAscii(r); });
  if (cmp) return true;
  auto rev =
      std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end(),
                                   [](char l, char r) { return UpperAscii(l) < UpperAscii(r); });
  return !rev && x < y;
}

// Low byte first. Higher bits are dropped, so the value must fit 16 bits.
void PutWord(std::vector<uint8_t>& out, size_t w) {
  out.push_back(static_cast<uint8_t>(w & 0xFF));
  out.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (MatchFrom(pattern, name)) return true;
  // As on the handheld's home systems: "*.*" and "NAME." also take names without a dot.
  if (name.find('.') == std::string_view::npos) {
    // "README" is tried again as "README.", which "*.*" and "README." both match.
    std::string dotted(name);
    dotted += '.';
    return MatchFrom(pattern, dotted);
  }
  return false;
}

namespace {

struct CatalogName {
  std::string folder;  // empty: the base folder
  std::string pattern;
};

// "SUB\*.BAS" gives the folder "SUB" and the pattern "*.BAS"; "SUB/" gives "SUB" and "*"; an empty
// path gives no folder and "*".
CatalogName SplitCatalogName(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  while (!p.empty() && static_cast<unsigned char>(p.front()) <= ' ')
    p.erase(p.begin());
  while (!p.empty() && static_cast<unsigned char>(p.back()) <= ' ')
    p.pop_back();
  if (p.empty() || p.back() == '/') p += '*';
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return {{}, p};
  // With the only slash in front, substr(0, 0) would be empty and mean the base folder instead of
  // the root.
  return {slash == 0 ? "/" : p.substr(0, slash), p.substr(slash + 1)};
}

}  // namespace

std::optional<fs::path> CatalogFolder(std::string_view path, const fs::path& base) {
  const CatalogName n = SplitCatalogName(path);
  if (n.folder.empty()) return base.empty() ? fs::path(".") : base;
  return ResolveExistingPath(n.folder, base);
}

std::vector<TDir> BuildCatalog(std::string_view path, const fs::path& base) {
  const std::string pattern = SplitCatalogName(path).pattern;
  std::vector<TDir> entries;
  const auto resolved = CatalogFolder(path, base);
  // A missing folder gives an empty catalog, not an error.
  if (!resolved) return entries;
  const fs::path& folder = *resolved;
  std::error_code ec;
  // A failure to open the folder or to step on sets ec and ends the loop, so the catalog then
  // holds what was read up to there.
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (IsSaveInProgress(name) || IsVersionsFolderName(name) || !WildcardMatch(pattern, name))
      continue;
    TDir d;
    d.name = std::move(name);
    // A separate error code keeps one unreadable entry from ending the loop through ec: it is
    // listed with size 0 instead.
    std::error_code typeEc;
    if (it->is_directory(typeEc)) {
      d.dirtype = 'D';
    } else {
      auto size = it->file_size(typeEc);
      d.size = typeEc ? 0 : size;
    }
    entries.push_back(std::move(d));
  }
  std::sort(entries.begin(), entries.end(), LessNoCase);
  return entries;
}

std::string SizeField(uint64_t size) {
  std::string text;
  if (size < 100000) {
    text = std::to_string(size);
  } else {
    // 123392 bytes are 120 KB with 512 left over, and 512 * 10 / 1024 is 5, so the text is
    // "120.5". Below 1000 KB it is at most "999.9", which keeps the padding count below from going
    // negative.
    const uint64_t kb = size / 1024;
    if (kb >= 1000) return "?????";
    text = std::to_string(kb) + "." + std::to_string(size % 1024 * 10 / 1024);
  }
  return std::string(5 - text.size(), ' ') + text;
}

std::string CatalogLine(const TDir& entry) {
  return std::to_string(entry.size) + "," + entry.name.substr(0, 255) + "," + entry.dirtype;
}

// 4 bytes ahead of the lines, 33 for each line and 7 for the end. This must agree with what
// CatalogProgram writes, because an open on LUN 0 reports it as the record length. Three entries
// give 110.
size_t CatalogProgramSize(size_t entries) {
  return 33 * std::min(entries, kMaxCatalogProgramEntries) + 11;
}

std::vector<uint8_t> CatalogProgram(const std::vector<TDir>& entries) {
  const size_t n = std::min(entries.size(), kMaxCatalogProgramEntries);
  std::vector<uint8_t> out;
  out.reserve(CatalogProgramSize(n));
  out.push_back(0x80);
  out.push_back(0x03);
  // One less than the line area's size, as catalog programs have always been written; readers
  // go by the end line.
  PutWord(out, 33 * n + 4);
  for (size_t i = 0; i < n; ++i) {
    PutWord(out, i + 1);
    out.push_back(0x1F);
    out.push_back(0xA0);  // "!" remark
    out.push_back(0xCA);  // unquoted text
    out.push_back(0x1A);
    // The text has the same 26 characters for any entry: 5 of size, a blank and a quote, 18 for
    // the name with its closing quote and padding, and the type. The line header above is fixed,
    // so a change of width here would break it and the 33 bytes a line.
    std::string text = SizeField(entries[i].size) + " \"";
    const std::string name = entries[i].name.substr(0, 17);
    text += name + "\"" + std::string(17 - name.size(), ' ') + entries[i].dirtype;
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0x00);
  }
  static constexpr uint8_t kEnd[] = {0xFF, 0x7F, 0x03, 0x86, 0x00, 0x20, 0x00};
  out.insert(out.end(), std::begin(kEnd), std::end(kEnd));
  return out;
}

}  // namespace vexil
