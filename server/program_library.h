// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program library: the files of the served folder and of the redirection table's folders as
// the editor's library lists them, each with its kind, model, stored size, whether its source or
// its program is newer, and how many earlier versions are kept. Files of which only versions are
// left (deleted or renamed away) are listed too, so that they can be restored.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/vexil/options.h"
#include "server/file_names.h"

namespace vexil {

enum class LibraryKind {
  kBasicSource,
  kPascalSource,
  kKeystrokeSource,
  kBasicProgram,
  kPascalProgram,
  kKeystrokeProgram,
  kImage,
  kData,
};

// "BASIC source", "PASCAL program", "keystroke program", "image", "data", ...
std::string_view LibraryKindName(LibraryKind kind);
bool IsSourceKind(LibraryKind kind);
bool IsProgramKind(LibraryKind kind);  // an image counts: it loads as a program

// Which of a source and its program changed last.
enum class Newer { kAlone, kSource, kProgram, kSame };
// "", "source newer", "program newer", "up to date".
std::string_view NewerText(Newer newer);

struct LibraryEntry {
  std::filesystem::path path;
  std::string name;  // as on disk
  LibraryKind kind = LibraryKind::kData;
  std::optional<Model> model;
  std::uintmax_t fileBytes = 0;
  // What the program takes on the handheld: a program's own, a source's program's.
  std::optional<size_t> storedBytes;
  std::filesystem::path counterpart;  // the program of a source, the source of a program
  Newer newer = Newer::kAlone;
  int versions = 0;
  bool gone = false;  // only its versions are left
};

// The served folder first, then each folder of the table (relative ones from served), each
// once, those that exist.
std::vector<std::filesystem::path> LibraryFolders(const std::filesystem::path& served,
                                                  const RedirectionTable& table);

// The files of the folders (not their subfolders), by folder then name in any case; hidden
// files, the versions folder and unfinished saves are left out. selected: the model where a
// program's file does not tell its own.
std::vector<LibraryEntry> ListLibrary(std::span<const std::filesystem::path> folders,
                                      Model selected);

// What a file or one of its versions shows in a comparison: a program's listing (decompressed
// in a scratch folder, by the extension of original), any other file's text. Throws vexil::Error
// with the reason when it cannot be read or listed.
std::string ReadableContents(const std::filesystem::path& original,
                             const std::filesystem::path& contents);

}  // namespace vexil
