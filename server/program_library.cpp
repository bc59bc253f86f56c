// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/program_library.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <system_error>

#include "common/vexil/ascii.h"
#include "common/vexil/error.h"
#include "common/vexil/read_files.h"
#include "common/vexil/save_files.h"
#include "convert/converters.h"
#include "convert/format.h"
#include "convert/program_figures.h"
#include "server/disk/program_files.h"
#include "server/versions.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

// A program file's first two bytes carry its mark; a listing only reads whole files that small.
constexpr std::uintmax_t kLargestProgram = 1 << 20;

// ext must be in upper case and without its dot, as UpperExtension yields it. An extension that
// belongs to no single model gives nullopt, and the caller then looks elsewhere.
std::optional<Model> ModelOfExtension(const std::string& ext) {
  for (const char* e : {"B60", "S60", "P60", "C60"})
    if (ext == e) return Model::QX60;
  for (const char* e : {"B20", "S20", "P20", "C20"})
    if (ext == e) return Model::RZ20;
  if (ext == "K80" || ext == "B80") return Model::QX80;
  return std::nullopt;
}

// C60, C20 and B80 name a model in ModelOfExtension but are no sources, so they give nullopt here.
std::optional<LibraryKind> SourceKindOf(const std::string& ext) {
  for (const char* e : {"B60", "S60", "B20", "S20"})
    if (ext == e) return LibraryKind::kBasicSource;
  if (ext == "P60" || ext == "P20") return LibraryKind::kPascalSource;
  if (ext == "K80") return LibraryKind::kKeystrokeSource;
  return std::nullopt;
}

LibraryKind ProgramKindOf(ProgramKind kind) {
  switch (kind) {
    case ProgramKind::BasicProgram:
      return LibraryKind::kBasicProgram;
    case ProgramKind::PascalProgram:
      return LibraryKind::kPascalProgram;
    case ProgramKind::ImageProgram:
      return LibraryKind::kImage;
    case ProgramKind::KeystrokeProgram:
      break;
  }
  return LibraryKind::kKeystrokeProgram;
}

// The time and the counterpart's name are needed only while ListFolder pairs sources with
// programs; just the entry leaves this file.
struct Scanned {
  LibraryEntry entry;
  fs::file_time_type time{};
  std::string counterpartName;  // upper-cased name of its source or program
};

// Reads one file's facts without looking at its neighbours. The counterpart's name is worked out
// here, but whether such a file exists is settled later in ListFolder. Errors from the file system
// go to ec, so a file that vanishes meanwhile does not end the listing.
Scanned Scan(const fs::path& path, const std::string& name, Model selected) {
  Scanned s;
  LibraryEntry& e = s.entry;
  e.path = path;
  e.name = name;
  std::error_code ec;
  e.fileBytes = fs::file_size(path, ec);
  s.time = fs::last_write_time(path, ec);
  const std::string ext = UpperExtension(name);
  std::vector<uint8_t> bytes;
  const bool image = IsProgramImage(ext);
  const bool source = SourceKindOf(ext).has_value();
  // Files with other extensions are not opened and stay kData. When file_size fails it returns the
  // largest value of its type, so the size test skips the read in that case too.
  if ((image || source) && e.fileBytes <= kLargestProgram) ReadFileInto(path.string(), bytes);
  // The word is read low byte first and bit 5 is cleared, so marks that differ only in that bit
  // compare equal: bytes 20 01 (hex) form 0120, which becomes 0100. The size test must come first,
  // as the lambda reads two bytes.
  const bool marked = bytes.size() >= 2 && [&] {
    const auto w = static_cast<uint16_t>((bytes[0] | bytes[1] << 8) & 0xFFDF);
    return IsBasicMark(w) || IsPascalMark(w);
  }();
  // A file that starts with a program's mark is a program whatever its extension.
  if (image || marked) {
    // An unmarked B80 file is taken as a keystroke program by its extension alone; otherwise the
    // contents decide. For an image above kLargestProgram, bytes is empty here.
    const ProgramKind kind =
        ext == "B80" && !marked ? ProgramKind::KeystrokeProgram : DetectProgramKind(bytes);
    e.kind = ProgramKindOf(kind);
    e.storedBytes = FiguresOf(kind, bytes).bytes;
    const std::string sourceName = SourceNameFor(name, kind, bytes, selected);
    e.model = ModelOfExtension(ext);
    // An extension shared by several models says nothing, so the name chosen for the source, which
    // depends on the contents and the selected model, settles it.
    if (!e.model) e.model = ModelOfExtension(UpperExtension(sourceName));
    s.counterpartName = UpperAscii(sourceName);
  } else if (const auto kind = SourceKindOf(ext)) {
    e.kind = *kind;
    e.model = ModelOfExtension(ext);
    s.counterpartName = UpperAscii(ImageNameFor(name, "." + ext, selected));
  }
  e.versions = static_cast<int>(ListVersions(path).size());
  return s;
}

// The test for an empty name has to come first, since name[0] is read next.
bool Hidden(const std::string& name) {
  return name.empty() || name[0] == '.' || IsSaveInProgress(name);
}

// Works in three steps: scan the files present, add names that survive only in the versions
// folder, then pair sources with programs. The map's order gives the output its order by name. A
// folder that cannot be opened adds nothing.
void ListFolder(const fs::path& folder, Model selected, std::vector<LibraryEntry>& out) {
  std::map<std::string, Scanned> byName;  // upper-cased: the handheld's names ignore case
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    // A separate error code, because ec controls the loop: one entry whose type cannot be read is
    // skipped without ending the listing.
    if (Hidden(name) || !it->is_regular_file(typeError)) continue;
    // emplace keeps the first of two names that differ only in case, so "Demo.b60" and "DEMO.B60"
    // give one entry, whichever the directory yields first.
    byName.emplace(UpperAscii(name), Scan(it->path(), name, selected));
  }
  // Files of which only versions are left.
  for (fs::directory_iterator it(folder / kVersionsFolder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (Hidden(name) || byName.count(UpperAscii(name))) continue;
    const fs::path file = folder / name;
    const int versions = static_cast<int>(ListVersions(file).size());
    if (versions == 0) continue;
    Scanned s;
    s.entry.path = file;
    s.entry.name = name;
    // There are no current contents to inspect, so the name alone decides: a program extension is
    // listed as a BASIC program, whatever language the versions hold.
    s.entry.kind = SourceKindOf(UpperExtension(name))
                       .value_or(IsProgramImage(UpperExtension(name)) ? LibraryKind::kBasicProgram
                                                                      : LibraryKind::kData);
    s.entry.model = ModelOfExtension(UpperExtension(name));
    s.entry.versions = versions;
    s.entry.gone = true;
    byName.emplace(UpperAscii(name), std::move(s));
  }
  // Each side of a pair is visited on its own turn and fills in only its own entry, reading the
  // other's.
  for (auto& [upper, s] : byName) {
    LibraryEntry& e = s.entry;
    if (e.gone || s.counterpartName.empty() || s.counterpartName == upper) continue;
    const auto other = byName.find(s.counterpartName);
    if (other == byName.end() || other->second.entry.gone) continue;
    const Scanned& o = other->second;
    // Set before the kinds are compared: two files that name each other but are not a source and a
    // program keep the link, while newer stays kAlone.
    e.counterpart = o.entry.path;
    const bool isSource = IsSourceKind(e.kind);
    if (isSource && !IsProgramKind(o.entry.kind)) continue;
    if (!isSource && !IsSourceKind(o.entry.kind)) continue;
    const fs::file_time_type sourceTime = isSource ? s.time : o.time;
    const fs::file_time_type programTime = isSource ? o.time : s.time;
    // The same test is asked in both directions. A program not current against its source means
    // the source is newer, the reverse means the program is, and kSame remains when each is
    // current against the other.
    if (!ImageIsCurrent(programTime, sourceTime))
      e.newer = Newer::kSource;
    else if (!ImageIsCurrent(sourceTime, programTime))
      e.newer = Newer::kProgram;
    else
      e.newer = Newer::kSame;
    if (isSource) e.storedBytes = o.entry.storedBytes;
  }
  // Entries are moved out only after all pairing is done, because a later pair may still read an
  // earlier entry's path, kind or size.
  for (auto& [upper, s] : byName)
    out.push_back(std::move(s.entry));
}

}  // namespace

std::string_view LibraryKindName(LibraryKind kind) {
  switch (kind) {
    case LibraryKind::kBasicSource:
      return "BASIC source";
    case LibraryKind::kPascalSource:
      return "PASCAL source";
    case LibraryKind::kKeystrokeSource:
      return "keystroke source";
    case LibraryKind::kBasicProgram:
      return "BASIC program";
    case LibraryKind::kPascalProgram:
      return "PASCAL program";
    case LibraryKind::kKeystrokeProgram:
      return "keystroke program";
    case LibraryKind::kImage:
      return "image";
    case LibraryKind::kData:
      break;
  }
  return "data";
}

bool IsSourceKind(LibraryKind kind) {
  return kind == LibraryKind::kBasicSource || kind == LibraryKind::kPascalSource ||
         kind == LibraryKind::kKeystrokeSource;
}

// kData is neither a source nor a program, so a data file never gets a newer text.
bool IsProgramKind(LibraryKind kind) {
  return kind == LibraryKind::kBasicProgram || kind == LibraryKind::kPascalProgram ||
         kind == LibraryKind::kKeystrokeProgram || kind == LibraryKind::kImage;
}

std::string_view NewerText(Newer newer) {
  switch (newer) {
    case Newer::kSource:
      return "source newer";
    case Newer::kProgram:
      return "program newer";
    case Newer::kSame:
      return "up to date";
    case Newer::kAlone:
      break;
  }
  return "";
}

std::vector<fs::path> LibraryFolders(const fs::path& served, const RedirectionTable& table) {
  std::vector<fs::path> out;
  auto add = [&out](const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    const fs::path canonical = fs::weakly_canonical(folder, ec);
    // Comparing resolved paths lets a folder reached through a link or a ".." count once. If
    // resolving fails, the path as given is the key.
    const fs::path key = ec ? folder : canonical;
    if (std::find(out.begin(), out.end(), key) == out.end()) out.push_back(key);
  };
  // Added first, so the served folder keeps its leading place even if the table names it again.
  add(served);
  for (std::string folder : table.AllFolders()) {
    // Table entries may be written with backslashes: "GAMES\OLD" becomes "GAMES/OLD" under the
    // served folder. folder is a copy, so the table keeps its own spelling.
    std::replace(folder.begin(), folder.end(), '\\', '/');
    const fs::path p(folder);
    add(p.is_absolute() ? p : served / p);
  }
  return out;
}

// Each folder is listed by itself, so a source and its program are paired only when they share a
// folder, and equal names in two folders both appear.
std::vector<LibraryEntry> ListLibrary(std::span<const fs::path> folders, Model selected) {
  std::vector<LibraryEntry> out;
  for (const fs::path& folder : folders)
    ListFolder(folder, selected, out);
  return out;
}

// original supplies only the extension; the bytes come from contents, which may be a kept version
// under another name.
std::string ReadableContents(const fs::path& original, const fs::path& contents) {
  if (IsProgramImage(UpperExtension(original.filename().string()))) {
    // The process id separates running programs and the counter separates calls within one, so
    // parallel calls never share a scratch folder: process 4711 uses "vexil-versions-4711-0", then
    // "vexil-versions-4711-1".
    static std::atomic<int> serial{0};
    std::error_code ec;
    const fs::path scratch =
        fs::temp_directory_path() / ("vexil-versions-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(serial.fetch_add(1)));
    fs::create_directories(scratch, ec);
    // The copy keeps the original extension, so the converters pick the same language; the
    // listing goes to the scratch folder and is read back.
    const fs::path copy = scratch / ("V" + original.extension().string());
    fs::copy_file(contents, copy, fs::copy_options::overwrite_existing, ec);
    ConversionEnv env;
    std::string fault;
    // Both callbacks hold references to locals of this call, so env must not be kept beyond it.
    // The last error reported is the one that ends up in the exception.
    env.reportError = [&fault](const ErrorRec& rec) { fault = rec.msg; };
    env.targetPath = [&scratch](const std::string& bare) { return (scratch / bare).string(); };
    std::string text;
    try {
      const DecompressResult r = DecompressProgramFile(copy.string(), env);
      if (!r.ok) {
        fs::remove_all(scratch, ec);
        throw Error(contents.string() + " cannot be listed" + (fault.empty() ? "" : ": " + fault));
      }
      ReadFileInto(r.sourcePath, text);
    } catch (...) {
      // Also reached by the throw above, where removing the folder a second time does nothing. The
      // form with ec does not throw, so the first exception is the one passed on.
      fs::remove_all(scratch, ec);
      throw;
    }
    fs::remove_all(scratch, ec);
    return text;
  }
  std::string text;
  if (const int err = ReadFileInto(contents.string(), text))
    throw Error("cannot read " + contents.string() + ": " + std::generic_category().message(err));
  return text;
}

}  // namespace vexil
