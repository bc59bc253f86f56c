#pragma once
// qxc80: assembles QX-80 key mnemonics into a keystroke program (".B80", steps reversed) and a
// paged listing (".LST") with error marks, label reports, an error summary and a cross reference.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The listing file: pages of 56 lines under a header, CR LF line ends.
class Listing {
 public:
  Listing();
  void Line(const std::string& text);
  void BreakPage() { breakPending_ = true; }
  void SetTitle(std::string title) { title_ = std::move(title); }
  const std::string& text() const { return text_; }

 private:
  void Header();
  std::string text_;
  std::string title_;
  int page_ = 0;
  int onPage_ = 0;
  bool breakPending_ = false;
};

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
    int code;  // from 128: a warning
    int line;
    int step;
  };
  struct Mnemonic;
  struct LineAbort {};

  static const Mnemonic* FindMnemonic(std::string_view word);

  void AssembleLine(const std::string& text);
  void Words();
  bool Directive(const std::string& word, bool& stop);
  void Key(const Mnemonic& m);
  void KeyText();
  void NumberEntry(const std::string& word);
  void Dfn();
  template <typename Direct>
  void IndirectOr(Direct direct);
  void RegisterValue(const std::string& word);
  int Digits(const std::string& word, size_t max);
  std::string OperandWord();
  std::string ReadWord();
  void SkipSpaces();
  void Emit(uint8_t byte);
  void EmitPacked(int value, int bytes);
  void Report(int code);
  void AddError(int code, int line, int step);
  Label& LabelEntry(const std::string& name);
  void Reference(const std::string& name);
  void ListReferences(const Label& label);
  int Step() const { return static_cast<int>(program_.size()); }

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

// The whole program: args without the program name; what it prints goes to out.
int RunQxc80(const std::vector<std::string>& args, std::string& out);

}  // namespace vexil::dostools
