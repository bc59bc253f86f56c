// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/disk/program_files.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "server/disk/disk_commands.h"
#include "server/file_names.h"

namespace vexil {
namespace {

// Without the dot, upper case.
std::string Bare(std::string_view extension) {
  // Takes off one leading dot at most, so ".b60" and "b60" both become "B60".
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  return UpperAscii(extension);
}

bool OneOf(const std::string& ext, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

}  // namespace

bool IsProgramLoadExtension(std::string_view extension) {
  // Tested before Bare, because a lone "." also becomes empty there but is not in the list and
  // gives false.
  if (extension.empty()) return true;
  return OneOf(Bare(extension),
               {"S60", "B60", "PGM", "P60", "P20", "K80", "B20", "S20", "C60", "C20"});
}

std::string ImageNameFor(const std::string& sourceName, std::string_view givenExtension,
                         Model model) {
  const std::string given = Bare(givenExtension);
  std::string_view image;
  // The given extension decides, not the one in sourceName: "GAME.B60" with ".B60" gives
  // "GAME.C60", while ".PGM" yields no image extension and the name stays.
  if (given.empty()) {
    image = DefaultExtension(ExtSituation::ImageForSource, model);
  } else {
    image = ImageExtForSource(given);
  }
  return image.empty() ? sourceName : ChangeExt(sourceName, image);
}

bool ImageIsCurrent(std::filesystem::file_time_type image, std::filesystem::file_time_type source) {
  // 0.00001 day.
  return image + std::chrono::milliseconds(864) >= source;
}

bool RecreatesSource(std::string_view extension, uint8_t lun, const ProgramOptions& options) {
  const std::string ext = Bare(extension);
  // Without createB60, or on another LUN, these three fall through to the last list, which lacks
  // them, and give false.
  if (lun == 0 && options.createB60 && OneOf(ext, {"PGM", "C60", "C20"})) return true;
  // A keystroke program always gets its source back; CreateK80 only spares the question before
  // an existing source is overwritten.
  if (lun == 0 && ext == "B80") return true;
  return OneOf(ext, {"B60", "S60", "B20", "S20", "P60", "P20", "K80"});
}

bool IsProgramImage(std::string_view extension) {
  return OneOf(Bare(extension), {"PGM", "C60", "C20", "B80"});
}

bool IsKeystrokeFile(std::string_view extension) {
  const std::string ext = Bare(extension);
  return ext == "B80" || ext == "K80";
}

std::string OverwriteQuestion(const std::string& fileName) {
  return "File " + fileName + " exists and may contain comments." + "\n\r" + "Overwrite anyway?";
}

}  // namespace vexil
