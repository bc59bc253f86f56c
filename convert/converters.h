// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two entry points of the converters: a source file into its program file, and a program
// file back into its source. Both dispatch by extension and kind to the language converters,
// report at most one fault through ConversionEnv::reportError and write their output only when
// the conversion succeeded.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convert/conversion.h"

namespace vexil {

// Compresses sourcePath into programPath: BASIC for B60, S60, B20, S20; PASCAL for P60, P20;
// keystrokes for any other extension. Returns false after a conversion fault (reported unless
// it shows no box). Throws vexil::Error when the source cannot be read or the program file
// cannot be written.
bool CompressSourceFile(const std::string& sourcePath, const std::string& programPath,
                        const ConversionEnv& env);

// Compresses a source text in memory by its extension, as CompressSourceFile does, and returns
// the program file's bytes. Throws ConversionError with the fault; reports nothing itself.
std::vector<uint8_t> CompressSource(std::span<const uint8_t> source, const std::string& sourcePath,
                                    const ConversionEnv& env);

struct DecompressResult {
  bool ok = false;
  std::string sourcePath;  // the source written, or on failure the one that would have been
};

// Decompresses a program file into the source that SourceNameFor names, placed by
// env.targetPath (beside the program file when that is empty). A program file whose mark does
// not fit fails without a report. Throws vexil::Error when the program file cannot be read, is
// shorter than two bytes, or the source cannot be written.
DecompressResult DecompressProgramFile(const std::string& programPath, const ConversionEnv& env);

// "\"PATH\" is too short for a program file (N bytes)".
std::string TooShortForAProgram(const std::string& path, size_t size);

// Whole-file helpers the converters and their callers share. Both throw vexil::Error.
std::vector<uint8_t> ReadWholeFile(const std::string& path);
// Writes a temporary file in the same folder and renames it over path (through a symbolic link,
// keeping the permissions), so that a failure never leaves a half-written file.
void WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace vexil
