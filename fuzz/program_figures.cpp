// SPDX-License-Identifier: GPL-3.0-or-later
// What the editor and the program library read from a program file's bytes (the served folder
// holds what the handheld saved): its kind, its figures read as each kind, and its source's name.
#include <cstddef>
#include <cstdint>
#include <span>

#include "convert/format.h"
#include "convert/program_figures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexil;
  const std::span<const std::uint8_t> bytes(data, size);
  const ProgramKind detected = DetectProgramKind(bytes);
  for (const ProgramKind kind : {ProgramKind::BasicProgram, ProgramKind::PascalProgram,
                                 ProgramKind::ImageProgram, ProgramKind::KeystrokeProgram})
    (void)FiguresOf(kind, bytes);
  for (const char* name : {"F.B60", "F.B20", "F.B80", "F.P60", "F.K60", "F.IMG", "F"})
    for (const Model model : {Model::QX60, Model::RZ20, Model::QX80})
      (void)SourceNameFor(name, detected, bytes, model);
  return 0;
}
