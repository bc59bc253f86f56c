// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What `vexil compress` and `vexil decompress` share: their options, the conversion environment
// they build from them, and how they find their input.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "convert/conversion.h"
#include "server/file_names.h"

namespace vexil::cli {

struct ConversionSetup {
  ConversionEnv env;
  RedirectionTable table;
  std::string output;  // -o PATH, or empty
  std::string input;   // the file to convert, as found
};

// Parses "--model", "--red", "--tokens", "-o" and "--set" with one positional input. Prints the
// reason and returns nothing on a usage error or an input that cannot be read.
std::optional<ConversionSetup> SetUpConversion(const std::string& command, const std::string& usage,
                                               const std::vector<std::string>& argv,
                                               std::ostream& err);

}  // namespace vexil::cli
