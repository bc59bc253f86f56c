// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// qxc60: compresses a QX-60 BASIC source into the handheld's BASIC program file (".PGM"), with
// keywords of the user's own from a control file.

#include <string>
#include <string_view>
#include <vector>

#include "dos/tools/line_compressor.h"

namespace vexil::dostools {

// An extension keyword: always written as two bytes, high byte first.
struct BasicExtension {
  std::string name;  // capitals
  uint16_t code = 0;
  uint8_t follow = 0;  // 0..8, how the words after it are read
};

inline constexpr size_t kMaxExtensions = 49;

struct ControlFile {
  InputName source;
  std::vector<BasicExtension> extensions;
};

// Line 1 names the source; every further line "NAME[ :]CODE[ KIND]" defines an extension.
ControlFile ParseControlFile(std::string_view text);

// Source bytes to program image; the outcome holds the echo and the error report.
CompressOutcome CompressQxc60(std::string_view source,
                              const std::vector<BasicExtension>& extensions, bool echo);

// The whole program: args without the program name; what it prints goes to out, why it fails
// to err.
int RunQxc60(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace vexil::dostools
