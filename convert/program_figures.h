// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a program takes on the handheld, read from its program file: the stored size against the
// most the handheld holds, the identifiers against their limit, the highest line number. The
// editor shows them while the user types; `vexil compress --check` prints them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "convert/conversion.h"
#include "convert/format.h"

namespace vexil {

struct ProgramFigures {
  size_t bytes = 0;         // the stored size the handheld counts
  size_t limit = 0;         // the most it holds; 0 where no compressor sets one
  int identifiers = -1;     // the program's own identifiers; -1 where the language has none
  int identifierLimit = 0;  // the most a program may have
  int highestLine = -1;     // the highest line number; -1 where lines are not numbered
};

// The figures of a program file's bytes. A file cut short gives what its bytes still tell.
ProgramFigures FiguresOf(ProgramKind kind, std::span<const uint8_t> program);

struct SourceCheck {
  std::optional<ProgramFigures> figures;  // when the source compresses
  std::optional<ErrorRec> fault;          // the compressor's one fault otherwise
};

// Compresses the source in memory, as saving it would, and writes nothing. Reads env as the
// compressors do; its reportError is not called.
SourceCheck CheckSource(std::span<const uint8_t> source, const std::string& sourcePath,
                        const ConversionEnv& env);

// "12,345": the figure with thousands separated, as the status bar shows it.
std::string GroupedNumber(size_t n);

// "12,345 of 40,960 bytes, 12 of 95 identifiers, highest line 1200" (the parts that apply).
std::string FiguresText(const ProgramFigures& f);

}  // namespace vexil
