// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The difference between two texts, line by line: the shortest edit (fewest lines removed and
// added), and its unified form with context, as `diff -u` writes it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexil {

enum class DiffOp { kSame, kRemoved, kAdded };

struct DiffLine {
  DiffOp op;
  std::string_view text;  // a line of one of the inputs
};

// The lines of a, then b, in order, each kept, removed from a or added from b.
std::vector<DiffLine> DiffLines(std::span<const std::string_view> a,
                                std::span<const std::string_view> b);

// The lines of a text, without their ends (CR LF or LF); a last line without an end counts.
std::vector<std::string_view> TextLines(std::string_view text);

// "--- aName", "+++ bName", then hunks with `context` lines around each change; empty when the
// texts have the same lines.
std::string UnifiedDiff(std::string_view aName, std::string_view bName, std::string_view a,
                        std::string_view b, int context = 3);

}  // namespace vexil
