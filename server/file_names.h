// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device file names to PC paths: default extensions, the redirection table and the subfolder
// search. Device names may use "\" or "/" as folder separator; look-ups ignore case on every
// file system.
//
// Every look-up takes an optional base folder standing for the server's current folder: relative
// names and relative folders of the table are taken from there (empty: the process's current
// folder), and the paths returned include it.

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/vexil/options.h"

namespace vexil {

// The redirection file's table: key "*" + extension (upper-cased, e.g. "*.B60", "*" for names
// without extension) to its ";"-separated folder list, blanks removed.
class RedirectionTable {
 public:
  RedirectionTable() = default;

  // Clears the table, then loads the file when it can be read (a missing or unreadable file
  // leaves the table empty; lines without "=" are ignored; never an error).
  void LoadRedirection(const std::string& fileName);
  // Same from the file's text (for tests and the editor).
  void LoadText(std::string_view text);

  // The folder list for "*" + extension (extension with its dot, or empty); empty when none.
  std::string FolderList(std::string_view extension) const;
  // Every folder of every entry, as written (separators as given).
  std::vector<std::string> AllFolders() const;
  bool empty() const { return table_.empty(); }

 private:
  std::map<std::string, std::string> table_;
};

// The folder of the running executable (the current folder when it cannot be found).
std::filesystem::path ProgramFolder();
// The redirection file next to the program: "Vexil2.red" in programFolder.
std::filesystem::path RedirectionFileIn(const std::filesystem::path& programFolder);

// A device name split at its last "\" or "/". hasFolder tells whether there was a separator at
// all (folder is then what stands before it, "/" for the root); file is the rest.
struct DeviceName {
  bool hasFolder = false;
  std::string folder;  // with "/" separators
  std::string file;
};
DeviceName SplitDeviceName(std::string_view name);

// The name's extension with its dot ("" when it has none), as ExtPos finds it.
std::string_view ExtensionOf(std::string_view name);

struct FoundFile {
  bool found = false;
  // Where it is, spelt as on disk; when not found, the bare name, or empty for a name with a
  // folder part.
  std::string path;
};

// A name with a folder part is looked up there alone. A bare name is searched in each folder of
// its table entry with all their subfolders, then in the current folder.
FoundFile FindFile(const std::string& name, const RedirectionTable& table,
                   const std::filesystem::path& base = {});

// The most missing folders one name may create: one open never builds a deep tree.
inline constexpr int kMaxNewFolders = 8;

// Where a new file of that name goes: a folder part is used as given (its missing folders are
// created, at most kMaxNewFolders of them), a bare name goes to the first folder of its table entry
// or else the current folder. An existing file whose name differs only in case is reused so that
// writing replaces it.
std::string TargetPath(const std::string& name, const RedirectionTable& table,
                       const std::filesystem::path& base = {});
// The same as TargetPath but creates nothing (for showing where a file would go).
std::string PreviewTargetPath(const std::string& name, const RedirectionTable& table,
                              const std::filesystem::path& base = {});
// The path by the rules alone, without looking at the file system (no case matching).
std::string PlannedTargetPath(const std::string& name, const RedirectionTable& table);

// The existing path that matches path when every component is compared without regard to case
// (an exact match wins). Relative paths are taken from base; the result includes base.
std::optional<std::filesystem::path> ResolveExistingPath(const std::filesystem::path& path,
                                                         const std::filesystem::path& base = {});

// Extensions are given without their dot ("B60").
std::string AddDefaultExt(const std::string& name, std::string_view extension);
std::string ChangeExt(const std::string& name, std::string_view extension);
bool HasExt(const std::string& name, std::string_view extension);
size_t ExtPos(std::string_view name);  // 1-based position of the extension's ".", or 0
std::string FolderField(std::string_view list, int n);

// Where the disk device needs a default extension.
enum class ExtSituation {
  SourceLoad,      // program load, LUN 0, INPUT: sources tried in turn
  ImageForSource,  // program image when the source was found and the name had no extension
  ImageNoSource,   // program image when no source was found: tried in turn
  ProgramOutput,   // device 100, OUTPUT or UPDATE
  DataLun0,        // device 101, LUN 0
  Internal,        // any other INTERNAL file, or device 100
  Other,           // any other file
};

// The extensions for a situation and model, first choice first (one for most situations).
std::span<const std::string_view> DefaultExtensions(ExtSituation situation, Model model);
std::string_view DefaultExtension(ExtSituation situation, Model model);  // the first one

// The image extension a source extension compiles to (K80 → B80; B60, S60, P60 → C60; B20, S20,
// P20 → C20), any case; empty for any other extension.
std::string_view ImageExtForSource(std::string_view sourceExtension);

// QX-80 sources without extension that the handheld asks for by these names.
inline constexpr std::array<std::string_view, 4> kSupportFileNames = {"PCL80", "PCS80", "EFL80",
                                                                      "QFL80"};
bool IsSupportFileName(std::string_view name);  // any case

}  // namespace vexil
