// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keystroke assembler: a first pass over the source that assembles each line into key codes
// and lists it, and a second pass that reports the labels, the errors and the cross reference.
//
// qxc80_assembler.cpp reads the lines, their words and directives; qxc80_operands.cpp assembles a
// key with its operand; qxc80_report.cpp writes the second pass.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/tools/qxc80_keys.h"
#include "dos/tools/qxc80_listing.h"
#include "dos/tools/tool_frame.h"

namespace vexil::dostools {

inline constexpr size_t kKeystrokeRamSize = 7200;

struct AsmOptions {
  bool opcodes = false;    // D: the key codes of each line in the listing
  bool noListing = false;  // L: source lines are not listed
  bool xref = false;       // X: cross reference of all labels
};

// A table entry that could not be allocated: 1 label, 2 reference, 3 error entry.
struct AllocFailure {
  int kind;
};

// Message numbers; from kWarning on the same texts stand for warnings.
namespace asm_message {
inline constexpr int kRamSize = 1;
inline constexpr int kDuplicateLabel = 3;
inline constexpr int kUndefinedLabel = 4;
inline constexpr int kIllegalLabel = 5;
inline constexpr int kIllegalConstant = 6;
inline constexpr int kIllegalField = 7;
inline constexpr int kOutOfRange = 8;
inline constexpr int kEndOfLine = 23;
inline constexpr int kUnrecognized = 24;
inline constexpr int kWarning = 128;
inline constexpr int kInfoField = kWarning + kIllegalField;
inline constexpr int kNoEnd = kWarning + 16;
inline constexpr int kUnknownDirective = kWarning + 18;
inline constexpr int kLetterExpected = kWarning + 25;
}  // namespace asm_message

class Qxc80Assembler {
 public:
  explicit Qxc80Assembler(AsmOptions options);

  // First pass over the whole source; ends at END, at the end of the source or at the RAM limit.
  void AssembleSource(std::string_view source);
  // Second pass: label reports, error summary, cross reference.
  void ResolveLabels();

  const Bytes& program() const { return program_; }  // forward order
  const std::string& listing() const { return listing_.text(); }
  int errors() const;
  int warnings() const;
  int labels() const { return static_cast<int>(labels_.size()); }

 private:
  struct Label {
    std::string name;
    int value = 0;
    int defLine = 0;
    bool defined = false;
    bool duplicate = false;
    std::vector<int> refLines;
  };
  struct ErrorEntry {
    int code;  // from asm_message::kWarning: a warning
    int line;
    int step;
  };
  struct LineAbort {};

  // The line loop, its words and directives.
  void AssembleLine(const std::string& text);
  void ListLine(int lineStep);
  void Words();
  bool Directive(const std::string& word, bool& stop);
  std::string OperandWord();
  std::string ReadWord();
  void SkipSpaces();
  void Emit(uint8_t byte);
  void Report(int code);
  void AddError(int code, int line, int step);
  Label& LabelEntry(const std::string& name);
  void Reference(const std::string& name);
  int Step() const { return static_cast<int>(program_.size()); }

  // Keys and their operands.
  void Key(const AsmKey& asmKey);
  void DecimalOperand(AsmForm form);
  void HexOperand(AsmForm form);
  void NameOperand();
  void LabelDefinition();
  void KeyText();
  void NumberEntry(const std::string& word);
  void Dfn();
  template <typename Direct>
  void IndirectOr(Direct direct);
  void RegisterValue(const std::string& word);
  int Digits(const std::string& word, size_t max);
  void EmitPacked(int value, int bytes);

  // The second pass.
  void ListReferences(const Label& label);
  void ListErrors();
  void ListCrossReference();

  AsmOptions options_;
  Listing listing_;
  Bytes program_;
  std::map<std::pair<int, std::string>, Label> labels_;  // by list, then name
  std::vector<ErrorEntry> errors_;
  int lineNo_ = 0;
  int sectionStart_ = 0;
  bool ended_ = false;
  bool ramFull_ = false;
  // the current line
  std::string raw_;  // as typed
  std::string up_;   // in capitals
  size_t pos_ = 0;
  Bytes lineBytes_;
  std::vector<std::string> marks_;
  std::vector<std::string> after_;  // listed after the line (END, MARK)
  bool pageAfter_ = false;
  std::optional<std::string> titleAfter_;
};

}  // namespace vexil::dostools
