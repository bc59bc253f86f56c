// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rules that tie a program the handheld loads or saves to its files on the PC: which
// extensions make an open a program load, which image belongs to a source, when an image is
// current, and when a saved program's source is re-created.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/vexil/options.h"

namespace vexil {

// A LUN 0 INPUT open with a name whose extension (with its dot, or empty) is one of these loads a
// program: none, S60, B60, PGM, P60, P20, K80, B20, S20, C60, C20 (any case).
bool IsProgramLoadExtension(std::string_view extension);

// The image a found source compiles to, named after sourceName; givenExtension is the extension
// the handheld gave (with its dot, or empty): K80 → B80; B60, S60, P60 → C60; B20, S20, P20 →
// C20; none → the model's image extension; PGM, C60, C20 and anything else → unchanged.
std::string ImageNameFor(const std::string& sourceName, std::string_view givenExtension,
                         Model model);

// The image is current when it is not older than the source by more than 0.00001 day.
bool ImageIsCurrent(std::filesystem::file_time_type image, std::filesystem::file_time_type source);

// Whether the close of a file saved (opened for OUTPUT) with this extension re-creates its source:
// PGM, C60, C20 on LUN 0 with CreateB60; B80 on LUN 0; a source extension on any LUN.
bool RecreatesSource(std::string_view extension, uint8_t lun, const ProgramOptions& options);
// The program images a load may take directly: PGM, C60, C20, B80 (with the dot or without).
bool IsProgramImage(std::string_view extension);
// Keystroke programs and sources (B80, K80): re-created only after the overwrite question.
bool IsKeystrokeFile(std::string_view extension);

// The overwrite question for a source that may hold comments.
std::string OverwriteQuestion(const std::string& fileName);

}  // namespace vexil
