// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/file_names.h"
#include "common/vexil/ascii.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "common/vexil/read_files.h"
#include "common/vexil/user_places.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

// Handheld names are single-byte text; only ASCII letters fold, so that a UTF-8 name on disk is
// never matched by accident.
bool EqualNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperAscii(x) == UpperAscii(y);
         });
}

std::string WithSlashes(std::string_view s) {
  std::string out(s);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

fs::path FromBase(const fs::path& p, const fs::path& base) {
  // With an empty base a relative path stays relative and counts from the working directory of the
  // process.
  return (base.empty() || p.is_absolute()) ? p : base / p;
}

bool IsDirectory(const fs::path& p) {
  std::error_code ec;
  // An error, such as a missing path, gives false instead of an exception.
  return fs::is_directory(p, ec);
}

bool IsFile(const fs::path& p) {
  std::error_code ec;
  auto st = fs::status(p, ec);
  // Links are followed, so a dangling one is no file; whatever exists and is not a folder counts
  // as one.
  return !ec && fs::exists(st) && !fs::is_directory(st);
}

// The entry of dir named like name without regard to case: an exact match first, else the
// smallest of the case variants (so the choice does not depend on the listing order).
std::optional<fs::path> MatchInFolder(const fs::path& dir, const std::string& name, bool wantFile) {
  if (name.empty()) return std::nullopt;
  const fs::path exact = dir / name;
  // An exact name is settled without listing the folder.
  if (wantFile ? IsFile(exact) : IsDirectory(exact)) return exact;
  std::error_code ec;
  // An empty path cannot be listed, so "." stands in for it; the result is still joined to dir and
  // carries no "./".
  fs::directory_iterator it(dir.empty() ? fs::path(".") : dir,
                            fs::directory_options::skip_permission_denied, ec);
  std::optional<std::string> best;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string entry = it->path().filename().string();
    // Names compare by byte value, so of "Game.C60" and "GAME.c60" the second wins, "A" being
    // below "a". The type is looked up only for an entry that could still win.
    if (!EqualNoCase(entry, name) || (best && entry >= *best)) continue;
    if (wantFile ? IsFile(dir / entry) : IsDirectory(dir / entry)) best = std::move(entry);
  }
  if (!best) return std::nullopt;
  return dir / *best;
}

// True when ancestor is p or one of p's parents (both canonical).
bool IsAncestorOrSelf(const fs::path& ancestor, const fs::path& p) {
  // Compares whole components, so "/a/b" is an ancestor of "/a/b/c" but not of "/a/bc".
  auto [a, b] = std::mismatch(ancestor.begin(), ancestor.end(), p.begin(), p.end());
  return a == ancestor.end();
}

// Depth first, in listing order: dir itself, then each subfolder with all of its own subfolders
// before the next one. Folders reached through symbolic links are searched unless the link leads
// back into the chain being searched.
std::optional<fs::path> SearchTree(const fs::path& dir, const std::string& name,
                                   std::vector<fs::path>& chain) {
  // The chain holds the canonical folders from the root of the search down to dir. The caller must
  // put the root in it, since chain.back() is read below.
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  std::optional<std::string> best;
  bool exact = false;
  std::vector<fs::directory_entry> subfolders;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code typeEc;
    if (entry.is_directory(typeEc)) {
      // Subfolders wait until the files of dir are done, so a match in dir itself wins over one
      // further down.
      subfolders.push_back(entry);
      continue;
    }
    if (exact || typeEc || !entry.exists(typeEc)) continue;
    std::string entryName = entry.path().filename().string();
    if (entryName == name) {
      best = std::move(entryName);
      exact = true;
    } else if (EqualNoCase(entryName, name) && (!best || entryName < *best)) {
      best = std::move(entryName);
    }
  }
  if (best) return dir / *best;
  for (const auto& sub : subfolders) {
    std::error_code linkEc;
    fs::path canonical;
    if (sub.is_symlink(linkEc)) {
      canonical = fs::canonical(sub.path(), linkEc);
      if (linkEc) continue;
      // A link inside "/d/a" that leads to "/d" is skipped, because "/d" is an ancestor of a
      // folder in the chain. A link to a folder beside the chain is followed.
      bool loops = std::any_of(chain.begin(), chain.end(),
                               [&](const fs::path& c) { return IsAncestorOrSelf(canonical, c); });
      if (loops) continue;
    } else {
      // A real subfolder of a canonical folder is canonical too, so no further lookup is needed.
      canonical = chain.back() / sub.path().filename();
    }
    chain.push_back(std::move(canonical));
    auto found = SearchTree(sub.path(), name, chain);
    // Undone before the next subfolder, which must see only its own ancestors in the chain.
    chain.pop_back();
    if (found) return found;
  }
  return std::nullopt;
}

// Resolves each existing component of folder without regard to case; with create, makes the
// missing ones (named as given). Returns the folder to use, or nothing when a component is
// missing and not created.
std::optional<fs::path> ResolveFolder(const fs::path& folder, const fs::path& base, bool create) {
  const fs::path full = FromBase(folder, base);
  // Empty for a relative path, in which case the matching starts in the working directory.
  fs::path cur = full.root_path();
  bool missing = false;
  int newFolders = 0;
  for (const auto& part : full.relative_path()) {
    const std::string s = part.string();
    if (s.empty()) continue;
    if (missing || s == "." || s == "..") {
      // The first missing component was counted below, and the later ones are counted here. A path
      // that needs more than kMaxNewFolders new folders is turned down before any of them is made,
      // whether create is set or not.
      if (missing && s != "." && s != ".." && ++newFolders > kMaxNewFolders) return std::nullopt;
      cur /= part;
      continue;
    }
    if (auto m = MatchInFolder(cur, s, false)) {
      cur = *m;
    } else {
      // Nothing can exist below a missing folder, so the remaining components are added as given
      // without a lookup.
      missing = true;
      ++newFolders;
      cur /= part;
    }
  }
  if (!missing) return cur;
  if (!create) return std::nullopt;
  std::error_code ec;
  fs::create_directories(cur, ec);
  if (ec) return std::nullopt;
  return cur;
}

std::string InFolder(const std::optional<fs::path>& folder, const std::string& file) {
  if (!folder) return file;
  // An existing file is returned as it is spelt on disk, a new one as it was given.
  if (auto existing = MatchInFolder(*folder, file, true)) return existing->string();
  return (*folder / file).string();
}

std::string TargetPathImpl(const std::string& name, const RedirectionTable& table,
                           const fs::path& base, bool create) {
  const DeviceName d = SplitDeviceName(name);
  if (d.hasFolder) {
    auto folder = ResolveFolder(d.folder, base, create);
    // A folder that could not be resolved or made still gives a full path, with the names as they
    // came.
    if (!folder) return (FromBase(d.folder, base) / d.file).string();
    return InFolder(folder, d.file);
  }
  // Only the first folder of the list receives new files, whereas FindFile searches them all.
  const std::string folder = FolderField(table.FolderList(ExtensionOf(d.file)), 0);
  if (folder.empty()) return InFolder(base.empty() ? fs::path() : base, d.file);
  const fs::path posixFolder = WithSlashes(folder);
  // Folders of the table are never created here; create applies only to a folder given in the name
  // itself.
  auto resolved = ResolveFolder(posixFolder, base, false);
  if (!resolved) return (FromBase(posixFolder, base) / d.file).string();
  return InFolder(resolved, d.file);
}

constexpr std::string_view kNone[] = {""};

}  // namespace

void RedirectionTable::LoadText(std::string_view text) {
  table_.clear();
  std::string line;
  auto flush = [&] {
    auto eq = line.find('=');
    // A line without "=" or with nothing before it is dropped. "*.b60 = src;lib" is stored as key
    // "*.B60" with the list "src;lib", its blanks already removed.
    if (eq != std::string::npos && eq > 0)
      table_.emplace(UpperAscii(line.substr(0, eq)), line.substr(eq + 1));
    line.clear();
  };
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      flush();
    } else if (c != ' ' && c != '\t') {
      // Blanks go wherever they stand, so a folder name in the table cannot contain one.
      line += c;
    }
  }
  // The last line may come without a line end.
  flush();
}

void RedirectionTable::LoadRedirection(const std::string& fileName) {
  table_.clear();
  auto path = ResolveExistingPath(fileName);
  // The table was cleared above, so a missing or unreadable file leaves it empty and not with its
  // earlier entries.
  if (!path || !IsFile(*path)) return;
  std::string text;
  if (ReadFileInto(path->string(), text) != 0) return;
  LoadText(text);
}

std::string RedirectionTable::FolderList(std::string_view extension) const {
  // The extension comes with its dot: ".b60" looks up "*.B60", and a name without extension looks
  // up "*".
  auto it = table_.find("*" + UpperAscii(extension));
  return it == table_.end() ? std::string() : it->second;
}

std::vector<std::string> RedirectionTable::AllFolders() const {
  std::vector<std::string> out;
  for (const auto& [key, list] : table_) {
    for (int n = 0;; ++n) {
      std::string folder = FolderField(list, n);
      // An empty field ends the list, so "a;;b" gives only "a"; FindFile stops in the same way.
      if (folder.empty()) break;
      out.push_back(std::move(folder));
    }
  }
  return out;
}

fs::path ProgramFolder() {
  return RunningProgramFolder();
}

fs::path RedirectionFileIn(const fs::path& programFolder) {
  return programFolder / "Vexil2.red";
}

DeviceName SplitDeviceName(std::string_view name) {
  DeviceName d;
  std::string s = WithSlashes(name);
  auto slash = s.rfind('/');
  if (slash == std::string::npos) {
    d.file = std::move(s);
    return d;
  }
  d.hasFolder = true;
  // The root keeps its slash: "/X" gives folder "/" and file "X", while "DIR\X" gives "DIR" and
  // "X". A name ending in a slash has an empty file part.
  d.folder = slash == 0 ? "/" : s.substr(0, slash);
  d.file = s.substr(slash + 1);
  return d;
}

// Returns the index just after the last dot, or 0 for no extension: "A.B60" gives 2, and so does
// "A.". The search stops at a separator, so the dot of "a.b/c" does not count.
size_t ExtPos(std::string_view name) {
  if (name.empty()) return 0;
  size_t i = name.size() - 1;
  auto stops = [](char c) { return c == '.' || c == ':' || c == '\\' || c == '/'; };
  while (i > 0 && !stops(name[i]))
    --i;
  return name[i] == '.' ? i + 1 : 0;
}

std::string_view ExtensionOf(std::string_view name) {
  size_t pos = ExtPos(name);
  // One step back takes in the dot, so "A.B60" gives ".B60" and "A." gives ".".
  return pos == 0 ? std::string_view() : name.substr(pos - 1);
}

std::string AddDefaultExt(const std::string& name, std::string_view extension) {
  // A final dot counts as an extension, so "A." comes back unchanged.
  if (ExtPos(name) != 0) return name;
  std::string out = name + ".";
  // An extension that is empty or starts with a blank or control character adds nothing, and the
  // name ends in its dot.
  if (!extension.empty() && static_cast<unsigned char>(extension[0]) >= 33) out += extension;
  return out;
}

// Appending unconditionally (not through AddDefaultExt) keeps a name with two dots right:
// "A.B.C" becomes "A.B.C60", not "A.B".
std::string ChangeExt(const std::string& name, std::string_view extension) {
  size_t pos = ExtPos(name);
  std::string out = (pos == 0 ? name : name.substr(0, pos - 1)) + ".";
  if (!extension.empty() && static_cast<unsigned char>(extension[0]) >= 33) out += extension;
  return out;
}

bool HasExt(const std::string& name, std::string_view extension) {
  // An empty extension asks for a name without any dot of its own, so "A." does not qualify.
  if (extension.empty()) return ExtPos(name) == 0;
  std::string_view ext = ExtensionOf(name);
  return !ext.empty() && EqualNoCase(ext.substr(1), extension);
}

// Fields count from 0: in "a;b" field 1 is "b" and field 2 is empty. A missing field and an empty
// one look the same to the caller.
std::string FolderField(std::string_view list, int n) {
  if (n < 0) return {};
  size_t start = 0;
  for (int k = 0; k < n; ++k) {
    size_t sep = list.find(';', start);
    if (sep == std::string_view::npos) return {};
    start = sep + 1;
  }
  size_t end = list.find(';', start);
  return std::string(list.substr(start, end == std::string_view::npos ? end : end - start));
}

std::optional<fs::path> ResolveExistingPath(const fs::path& path, const fs::path& base) {
  const fs::path full = FromBase(path, base);
  std::error_code ec;
  if (fs::exists(full, ec)) return full;
  fs::path cur = full.root_path();
  const fs::path relative = full.relative_path();
  std::vector<fs::path> parts(relative.begin(), relative.end());
  // A trailing slash leaves an empty last component; without it the real last name is recognised
  // as last and may match a file.
  while (!parts.empty() && parts.back().empty())
    parts.pop_back();
  if (parts.empty()) return std::nullopt;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string s = parts[i].string();
    if (s.empty() || s == "." || s == "..") {
      cur /= parts[i];
      continue;
    }
    const bool last = i + 1 == parts.size();
    // Every component must be a folder except the last, which may also be a file; if both match,
    // the folder wins.
    auto m = MatchInFolder(cur, s, false);
    if (!m && last) m = MatchInFolder(cur, s, true);
    if (!m) return std::nullopt;
    cur = *m;
  }
  return cur;
}

FoundFile FindFile(const std::string& name, const RedirectionTable& table, const fs::path& base) {
  const DeviceName d = SplitDeviceName(name);
  if (d.file.empty()) return {};
  // A name with a folder is looked up only there, without the table and without searching
  // subfolders.
  if (d.hasFolder) {
    auto p = ResolveExistingPath(fs::path(d.folder) / d.file, base);
    if (p && IsFile(*p)) return {true, p->string()};
    return {};
  }
  const std::string list = table.FolderList(ExtensionOf(d.file));
  for (int n = 0;; ++n) {
    const std::string folder = FolderField(list, n);
    if (folder.empty()) break;
    auto root = ResolveExistingPath(WithSlashes(folder), base);
    // A folder of the table that does not exist is passed over, and the next one is tried.
    if (!root || !IsDirectory(*root)) continue;
    std::error_code ec;
    std::vector<fs::path> chain{fs::weakly_canonical(*root, ec)};
    // When the canonical form cannot be had, the absolute path starts the chain, which must not be
    // empty.
    if (ec) chain = {fs::absolute(*root, ec)};
    if (auto found = SearchTree(*root, d.file, chain)) return {true, found->string()};
  }
  // The current folder is where an open of the bare name looks; report it as found there so
  // that callers get the name as it is spelt on disk.
  if (auto here = MatchInFolder(base, d.file, true)) return {true, here->string()};
  return {false, d.file};
}

std::string TargetPath(const std::string& name, const RedirectionTable& table,
                       const fs::path& base) {
  // May create the missing folders of the name; PreviewTargetPath resolves the same way but leaves
  // the disk alone.
  return TargetPathImpl(name, table, base, true);
}

std::string PreviewTargetPath(const std::string& name, const RedirectionTable& table,
                              const fs::path& base) {
  return TargetPathImpl(name, table, base, false);
}

// Works from the name and the table alone, without touching the disk, so neither case nor
// existence is checked.
std::string PlannedTargetPath(const std::string& name, const RedirectionTable& table) {
  const DeviceName d = SplitDeviceName(name);
  if (d.hasFolder) return (fs::path(d.folder) / d.file).string();
  const std::string folder = FolderField(table.FolderList(ExtensionOf(d.file)), 0);
  if (folder.empty()) return d.file;
  return (fs::path(WithSlashes(folder)) / d.file).string();
}

std::span<const std::string_view> DefaultExtensions(ExtSituation situation, Model model) {
  static constexpr std::string_view kSources[3][3] = {
      {"B20", "S20", "P20"}, {"B60", "S60", "P60"}, {"K80", "S20", "P20"}};
  static constexpr std::string_view kImages[3][1] = {{"C20"}, {"C60"}, {"B80"}};
  static constexpr std::string_view kImageFallbacks[3][3] = {
      {"C20", "SUB", "PGM"}, {"C60", "SUB", "PGM"}, {"B80", "SUB", "PGM"}};
  static constexpr std::string_view kDataLun0[3][1] = {{"B20"}, {"B60"}, {"TXT"}};
  static constexpr std::string_view kInternal[] = {"INT"};
  static constexpr std::string_view kOther[] = {"TXT"};
  // Picks the row in the tables above; every model other than RZ20 and QX60 takes the third.
  const int m = model == Model::RZ20 ? 0 : model == Model::QX60 ? 1 : 2;
  switch (situation) {
    case ExtSituation::SourceLoad:
      return kSources[m];
    case ExtSituation::ImageForSource:
    case ExtSituation::ProgramOutput:
      return kImages[m];
    case ExtSituation::ImageNoSource:
      return kImageFallbacks[m];
    case ExtSituation::DataLun0:
      return kDataLun0[m];
    case ExtSituation::Internal:
      return kInternal;
    case ExtSituation::Other:
      return kOther;
  }
  // Holds one empty string, not nothing, so that front() in DefaultExtension stays valid.
  return kNone;
}

std::string_view DefaultExtension(ExtSituation situation, Model model) {
  return DefaultExtensions(situation, model).front();
}

std::string_view ImageExtForSource(std::string_view sourceExtension) {
  const std::string ext = UpperAscii(sourceExtension);
  if (ext == "K80") return "B80";
  if (ext == "B60" || ext == "S60" || ext == "P60") return "C60";
  if (ext == "B20" || ext == "S20" || ext == "P20") return "C20";
  // Empty for anything that is not a source extension, which ImageNameFor takes as leaving the
  // name unchanged. The extension is expected without its dot.
  return {};
}

bool IsSupportFileName(std::string_view name) {
  return std::any_of(kSupportFileNames.begin(), kSupportFileNames.end(),
                     [&](std::string_view s) { return EqualNoCase(s, name); });
}

}  // namespace vexil
