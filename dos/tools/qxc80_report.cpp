// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <array>

#include "dos/tools/qxc80_assembler.h"

namespace vexil::dostools {

using namespace asm_message;

namespace {

// Message texts by number; from kWarning the same texts stand for warnings.
constexpr std::array<std::string_view, 27> kMessages{
    "UNKNOWN ERROR ENCOUNTERED...",
    "Program exceeds RAM size",
    "",
    "Duplicate label",
    "Undefined label",
    "Illegal label",
    "Illegal constant",
    "Illegal field",
    "Value out of range",
    "Unknown command",
    "Duplicate directive",
    "",
    "",
    "Characters after directive ignored",
    "",
    "",
    "Lines after END ignored",
    "",
    "Unknown directive encountered",
    "",
    "",
    "",
    "",
    "Unexpected end of line",
    "Unrecognized keystroke code",
    "A - Z expected",
    "",
};

}  // namespace

int Qxc80Assembler::errors() const {
  return static_cast<int>(std::count_if(errors_.begin(), errors_.end(),
                                        [](const ErrorEntry& e) { return e.code < kWarning; }));
}

int Qxc80Assembler::warnings() const {
  // Each entry is either an error or a warning, so the rest after errors() are warnings. Undefined
  // labels are counted once ResolveLabels has run.
  return static_cast<int>(errors_.size()) - errors();
}

void Qxc80Assembler::ListReferences(const Label& label) {
  if (!label.refLines.empty()) {
    listing_.Line(" referenced in lines:");
    // Ten line numbers go in a row: 23 references make rows of 10, 10 and 3.
    for (size_t i = 0; i < label.refLines.size(); i += 10) {
      std::string row;
      for (size_t j = i; j < std::min(i + 10, label.refLines.size()); ++j)
        row += Printf("%5d ", label.refLines[j]);
      listing_.Line(row);
    }
  }
  listing_.Line("");
}

void Qxc80Assembler::ResolveLabels() {
  for (const auto& [key, label] : labels_) {
    if (!label.defined) {
      // Undefined labels become errors here, with line and step 0 because no single place is at
      // fault. This has to precede ListErrors, or the summary would miss them; a second call would
      // add them again.
      AddError(kUndefinedLabel, 0, 0);
      listing_.Line("Undefined Label: " + label.name);
      ListReferences(label);
    } else if (label.duplicate) {
      // No error is added for a duplicate: LabelDefinition recorded one at the line of each
      // repeated definition.
      listing_.Line("Duplicate Label: " + label.name);
      ListReferences(label);
    }
  }
  ListErrors();
  if (options_.xref) ListCrossReference();
}

void Qxc80Assembler::ListErrors() {
  for (const auto& e : errors_) {
    bool warning = e.code >= kWarning;
    // Warnings share the texts of errors through the offset: code 135 is warning 7, "Illegal
    // field". A new code needs an entry in kMessages, since the index is not checked.
    listing_.Line(Printf(
        " Line:%5d :%c %s at step:%4d.", e.line, warning ? 'W' : 'E',
        kMessages[static_cast<size_t>(warning ? e.code - kWarning : e.code)].data(), e.step));
  }
}

void Qxc80Assembler::ListCrossReference() {
  listing_.Line("");
  listing_.Line("SYM  VALU  DEFN  REFLN");
  listing_.Line("");
  for (const auto& [key, label] : labels_) {
    std::string row = Printf(" %2s", label.name.c_str()) +
                      (label.defined ? Printf("  %4d", label.value) : std::string("  UNDF")) +
                      Printf(" %5d", label.defLine);
    for (size_t i = 0; i < label.refLines.size(); ++i) {
      // Nine references fit in a row. The 15 blanks equal the widths of the name, value and
      // definition columns (3 + 6 + 6), so continued numbers line up; i > 0 keeps the first row
      // from being split before its first reference.
      if (i > 0 && i % 9 == 0) {
        listing_.Line(row);
        row = std::string(15, ' ');
      }
      row += Printf(" %5d", label.refLines[i]);
    }
    listing_.Line(row);
  }
}

}  // namespace vexil::dostools
