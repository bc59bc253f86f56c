// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/converters.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/vexil/read_files.h"
#include "common/vexil/save_files.h"
#include "convert/basic_compressor.h"
#include "convert/basic_decompressor.h"
#include "convert/format.h"
#include "convert/image.h"
#include "convert/keystroke_compressor.h"
#include "convert/keystroke_decompressor.h"
#include "convert/pascal_compressor.h"
#include "convert/pascal_decompressor.h"

namespace vexil {

namespace {

namespace fs = std::filesystem;

// Turns a source file into a program file and back: the input is read whole, converted in memory
// and only then written. Compressing picks the converter from the upper-cased extension;
// decompressing detects the kind from the first word, then derives the source name, which also
// selects the BASIC vocabulary. The two file functions catch a ConversionError and hand it to
// reportError, while read and write failures leave as Error.
bool IsBasicSource(const std::string& ext) {
  return ext == "B60" || ext == "S60" || ext == "B20" || ext == "S20";
}

bool IsPascalSource(const std::string& ext) {
  return ext == "P60" || ext == "P20";
}

std::vector<uint8_t> CompressByExtension(std::span<const uint8_t> source,
                                         const std::string& sourcePath, const ConversionEnv& env) {
  std::string ext = UpperExtension(sourcePath);
  if (IsBasicSource(ext)) {
    return CompressBasic({reinterpret_cast<const char*>(source.data()), source.size()}, sourcePath,
                         env);
  }
  if (IsPascalSource(ext)) return CompressPascal(source, sourcePath, env);
  return CompressKeystrokes(source, sourcePath, env);
}

std::string DecompressByKind(ProgramKind kind, std::span<const uint8_t> program,
                             const std::string& sourceName, const std::string& sourcePath,
                             const ConversionEnv& env) {
  switch (kind) {
    case ProgramKind::BasicProgram:
      // The vocabulary follows the name the program asks for, wherever the listing is placed.
      return DecompressBasic(program, sourcePath, DecompressorVocabulary(sourceName), env);
    case ProgramKind::ImageProgram:
      return DecompressBasic(PrepareImageProgram(program, sourcePath), sourcePath,
                             DecompressorVocabulary(sourceName), env);
    case ProgramKind::PascalProgram:
      return DecompressPascal(program, sourcePath, env);
    case ProgramKind::KeystrokeProgram:
      break;
  }
  return DecompressKeystrokes(program, sourcePath, env);
}

// Both tests are needed: the callback may be unset, and calling an empty std::function throws
// std::bad_function_call.
void Report(const ConversionError& e, const ConversionEnv& env) {
  // A record without a message is a failure that shows no box.
  if (!e.rec().msg.empty() && env.reportError) env.reportError(e.rec());
}

}  // namespace

std::vector<uint8_t> CompressSource(std::span<const uint8_t> source, const std::string& sourcePath,
                                    const ConversionEnv& env) {
  return CompressByExtension(source, sourcePath, env);
}

std::string TooShortForAProgram(const std::string& path, size_t size) {
  return "\"" + path + "\" is too short for a program file (" + std::to_string(size) + " byte" +
         (size == 1 ? "" : "s") + ")";
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  int err = 0;
  try {
    err = ReadFileInto(path, bytes);
  } catch (const std::exception&) {
    // An exception while reading, such as a failed allocation, becomes an error number, so it
    // takes the same path as other read failures and leaves as Error.
    err = ENOMEM;
  }
  if (err == EISDIR) throw Error("cannot read " + path + ": it is a folder");
  if (err != 0) throw Error("cannot read " + path);
  return bytes;
}

void WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes) {
  std::string reason;
  if (!WriteReplacing(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, &reason))
    throw Error("cannot write " + path + ": " + reason);
}

bool CompressSourceFile(const std::string& sourcePath, const std::string& programPath,
                        const ConversionEnv& env) {
  // Read outside the try block, so an unreadable source throws to the caller instead of returning
  // false.
  std::vector<uint8_t> source = ReadWholeFile(sourcePath);
  std::vector<uint8_t> program;
  try {
    program = CompressByExtension(source, sourcePath, env);
  } catch (const ConversionError& e) {
    Report(e, env);
    return false;
  }
  // Reached only with a complete result, so a conversion fault leaves an existing program file as
  // it was.
  WriteFileReplacing(programPath, program);
  return true;
}

DecompressResult DecompressProgramFile(const std::string& programPath, const ConversionEnv& env) {
  std::vector<uint8_t> program = ReadWholeFile(programPath);
  // Without its first word nothing tells the kind: no source is made up for it.
  if (program.size() < 2) throw Error(TooShortForAProgram(programPath, program.size()));
  ProgramKind kind = DetectProgramKind(program);
  // The name must be settled before decompressing: it selects the vocabulary, and the path built
  // from it goes into the fault record and into the result, even on failure.
  std::string bare = SourceNameFor(programPath, kind, program, env.options.model);
  DecompressResult result;
  if (env.targetPath) {
    result.sourcePath = env.targetPath(bare);
  } else {
    // A program path without a folder has an empty parent, so the source name is then used alone.
    result.sourcePath = (fs::path(programPath).parent_path() / bare).string();
  }
  std::string listing;
  try {
    // Gets both names because targetPath may change the file name: bare chooses the vocabulary,
    // while sourcePath is the one that fault records carry.
    listing = DecompressByKind(kind, program, bare, result.sourcePath, env);
  } catch (const ConversionError& e) {
    Report(e, env);
    // ok is still false here, but sourcePath is already filled in for the caller.
    return result;
  }
  WriteFileReplacing(result.sourcePath,
                     {reinterpret_cast<const uint8_t*>(listing.data()), listing.size()});
  result.ok = true;
  return result;
}

}  // namespace vexil
