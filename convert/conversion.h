// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every conversion shares: its environment, the error record and how a fault is raised.
// A conversion is one call with its own state, so the service thread and the main thread may
// convert at the same time.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/vexil/error.h"
#include "common/vexil/options.h"

namespace vexil {

// The fault report handed to the main window (or printed by the command line).
struct ErrorRec {
  uint32_t col = 0;  // 0-based column in the source line
  uint32_t row = 0;  // 1-based line of the source file
  std::string fn;    // the file's full name
  std::string msg;   // the whole message
};

// What a conversion may reach of its caller. Each call gets its own copy of the options.
struct ConversionEnv {
  ProgramOptions options;
  std::string tokenFile;  // BASIC token extension file; empty for none
  // The BASIC compressor's 80-character line check; renumbering switches it off for its run.
  bool checkLineLength = true;
  // Receives the one fault of a failed conversion; waits until the user has seen it.
  std::function<void(const ErrorRec&)> reportError;
  // Receives information texts that never stop a conversion ("Duplicate key ...").
  std::function<void(const std::string&)> info;
  // Places a bare file name that a conversion writes (the redirection rules); when empty, the
  // file goes beside its input.
  std::function<std::string(const std::string& bareName)> targetPath;
};

// Conversion names, as they lead every message.
inline constexpr std::string_view kBasicCompressor = "Vexil-BASIC-compressor";
inline constexpr std::string_view kBasicDecompressor = "Vexil-BASIC-decompressor";
inline constexpr std::string_view kPascalCompressor = "Vexil-PASCAL-compressor";
inline constexpr std::string_view kPascalDecompressor = "Vexil-PASCAL-decompressor";
inline constexpr std::string_view kKeystrokeCompressor = "Vexil-80-compressor";
inline constexpr std::string_view kKeystrokeDecompressor = "Vexil-80-decompressor";
inline constexpr std::string_view kBasicRenumber = "Vexil-BASIC-renumber";
inline constexpr std::string_view kPascalRenumber = "Vexil-PASCAL-renumber";

// A fault inside a conversion. Thrown by RaiseConversionError, caught by the conversion's entry
// point, which reports the record and returns failure. A record with an empty message stands for
// a failure that shows no box (a program file whose mark does not fit).
class ConversionError : public Error {
 public:
  explicit ConversionError(ErrorRec rec) : Error(rec.msg), rec_(std::move(rec)) {}
  const ErrorRec& rec() const { return rec_; }

 private:
  ErrorRec rec_;
};

// who, then ": line" when line > 0, then ": text" when text is not empty.
std::string ConversionMessage(std::string_view who, int line, std::string_view text);

[[noreturn]] void RaiseConversionError(std::string_view who, int line, std::string_view text,
                                       uint32_t row, uint32_t col, const std::string& file);

}  // namespace vexil
