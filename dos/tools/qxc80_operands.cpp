// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "convert/keystroke_keys.h"
#include "dos/tools/qxc80_assembler.h"

namespace vexil::dostools {

using namespace asm_message;

// Up to max leading digits; anything after them in the word is an illegal constant.
int Qxc80Assembler::Digits(const std::string& word, size_t max) {
  int value = 0;
  size_t n = 0;
  while (n < word.size() && n < max && IsDigit(word[n]))
    value = value * 10 + (word[n++] - '0');
  // With max 2, "7" gives 7, while "123" stops after two digits and is refused because a character
  // is left over. A word with no leading digit is refused too.
  if (n == 0 || n < word.size()) Report(kIllegalConstant);
  return value;
}

void Qxc80Assembler::EmitPacked(int value, int bytes) {
  // Two decimal digits share a byte, tens in the high half, and the upper pair goes first: 1234 in
  // two bytes is 0x12 0x34, and 7 in one byte is 0x07.
  auto bcd = [](int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); };
  if (bytes == 2) Emit(bcd(value / 100 % 100));
  Emit(bcd(value % 100));
}

void Qxc80Assembler::RegisterValue(const std::string& word) {
  if (IsLetter(word[0])) {
    Emit(static_cast<uint8_t>(word[0]));
    // This is a warning, so a longer word keeps its first letter as the register and the line goes
    // on.
    if (word.size() > 1) Report(kLetterExpected);
  } else if (IsDigit(word[0])) {
    // A register number takes two bytes however short it is typed: 5 becomes 0x00 0x05.
    EmitPacked(Digits(word, 4), 2);
  } else {
    Report(kIllegalField);
  }
}

// The operand word goes to direct, unless it is IND: then a register follows.
template <typename Direct>
void Qxc80Assembler::IndirectOr(Direct direct) {
  std::string word = OperandWord();
  if (word != "IND") {
    direct(word);
    return;
  }
  // The IND byte stands between the key code and the register, and the register must be direct: a
  // second IND is an error.
  Emit(key::kInd);
  std::string reg = OperandWord();
  if (reg == "IND") Report(kIllegalField);
  RegisterValue(reg);
}

void Qxc80Assembler::Key(const AsmKey& asmKey) {
  // IND by itself is refused before anything is emitted. For the other keys the code goes out
  // first, so a bad operand leaves the key code in the program.
  if (asmKey.form == AsmForm::kIndirect) Report(kIllegalField);
  Emit(asmKey.code);
  switch (asmKey.form) {
    case AsmForm::kNone:
    case AsmForm::kIndirect:
      break;
    case AsmForm::kRegister:
      IndirectOr([this](const std::string& w) { RegisterValue(w); });
      break;
    case AsmForm::kRegisterOrEqual:
      IndirectOr([this](const std::string& w) {
        if (w == "=") {
          Emit(key::kEquals);
        } else {
          RegisterValue(w);
        }
      });
      break;
    case AsmForm::kColumn:
    case AsmForm::kDigits1:
    case AsmForm::kDigits2:
    case AsmForm::kDigits3:
      DecimalOperand(asmKey.form);
      break;
    case AsmForm::kHex3:
    case AsmForm::kHex4:
      HexOperand(asmKey.form);
      break;
    case AsmForm::kChars3:
      NameOperand();
      break;
    case AsmForm::kLabelRef:
      IndirectOr([this](const std::string& w) {
        if (w.size() != 2) Report(kIllegalLabel);
        // The reference makes the label known even if it is not defined yet. The program stores
        // the two characters of the label and not its step, so the second pass has no bytes to
        // patch.
        Reference(w);
        Emit(static_cast<uint8_t>(w[0]));
        Emit(static_cast<uint8_t>(w[1]));
      });
      break;
    case AsmForm::kLabelDef:
      LabelDefinition();
      break;
    case AsmForm::kKeyDefinition:
      Dfn();
      break;
  }
}

void Qxc80Assembler::DecimalOperand(AsmForm form) {
  size_t max = form == AsmForm::kDigits1 ? 1 : form == AsmForm::kDigits3 ? 3 : 2;
  IndirectOr([&](const std::string& w) {
    int value = Digits(w, max);
    // The range check covers a column typed directly; one reached through IND is a register and
    // passes unchecked.
    if (form == AsmForm::kColumn && (value < 1 || value > 80)) Report(kOutOfRange);
    // Three-digit operands fill two bytes, so 250 becomes 0x02 0x50; the others fit in one, so 80
    // becomes 0x80.
    EmitPacked(value, form == AsmForm::kDigits3 ? 2 : 1);
  });
}

void Qxc80Assembler::HexOperand(AsmForm form) {
  size_t count = form == AsmForm::kHex3 ? 3 : 4;
  IndirectOr([&](const std::string& w) {
    // The digit count must match exactly. For three digits the first one has a byte to itself: 1A3
    // becomes 0x01 0xA3.
    if (w.size() != count || !std::all_of(w.begin(), w.end(), IsHexDigit)) {
      Report(kIllegalConstant);
    }
    int value = 0;
    for (char c : w)
      value = value * 16 + HexValue(c);
    Emit(static_cast<uint8_t>(value >> 8));
    Emit(static_cast<uint8_t>(value & 0xFF));
  });
}

// Three characters as typed, or IND and a register.
void Qxc80Assembler::NameOperand() {
  SkipSpaces();
  size_t save = pos_;
  if (ReadWord() == "IND") {
    pos_ = save;
    // The word was just seen to be IND, so the empty function is not called; IndirectOr reads IND
    // again from the restored position and emits the register.
    IndirectOr([](const std::string&) {});
    return;
  }
  pos_ = save;
  for (int i = 0; i < 3; ++i) {
    // Blanks, quotes and semicolons count as characters here, and a line that ends early is filled
    // up with spaces.
    Emit(pos_ < raw_.size() ? static_cast<uint8_t>(raw_[pos_]) : ' ');
    if (pos_ < raw_.size()) ++pos_;
  }
}

void Qxc80Assembler::LabelDefinition() {
  std::string w = OperandWord();
  if (w.size() != 2) Report(kIllegalLabel);
  Emit(static_cast<uint8_t>(w[0]));
  Emit(static_cast<uint8_t>(w[1]));
  Label& label = LabelEntry(w);
  if (label.defined) {
    label.duplicate = true;
    Report(kDuplicateLabel);
  }
  label.defined = true;
  // The value is taken after the key and both characters are emitted: LBL at step 10 fills steps
  // 10 to 12 and the label is 13. A duplicate has left through Report by now, so the first
  // definition keeps its value and line.
  label.value = Step();
  label.defLine = lineNo_;
}

// DFN CLR, DFN F1 CLR, or DFN F1:ABC@LL (key, three characters of key text, a label).
void Qxc80Assembler::Dfn() {
  std::string w = OperandWord();
  if (w == "CLR") {
    Emit(key::kClr);
    return;
  }
  size_t colon = w.find(':');
  int fkey = FunctionKeyCode(std::string_view(w).substr(0, colon));
  if (fkey < 0) Report(kIllegalField);
  if (colon == std::string::npos) {
    if (OperandWord() != "CLR") Report(kIllegalField);
    Emit(static_cast<uint8_t>(fkey));
    Emit(key::kClr);
    return;
  }
  std::string rest = w.substr(colon + 1);
  size_t at = rest.find('@');
  // For F1:A@LL the rest is "A@LL": the text is one character, later padded to three, and two
  // characters remain for the label. The check comes before any operand byte is emitted.
  if (at == std::string::npos || at > 3 || rest.size() - at - 1 != 2) Report(kIllegalField);
  std::string text = rest.substr(0, at);
  text.resize(3, ' ');
  std::string label = rest.substr(at + 1);
  Emit(static_cast<uint8_t>(fkey));
  for (char c : text)
    Emit(static_cast<uint8_t>(c));
  Reference(label);
  Emit(static_cast<uint8_t>(label[0]));
  Emit(static_cast<uint8_t>(label[1]));
}

// `text` enters its characters unchanged; a backquote right after the opening one is itself.
void Qxc80Assembler::KeyText() {
  ++pos_;
  // Two backquotes followed by AB and a closing one enter a backquote, A and B. Without a closing
  // backquote the text runs to the end of the line.
  if (pos_ < raw_.size() && raw_[pos_] == '`') {
    Emit('`');
    ++pos_;
  }
  while (pos_ < raw_.size() && raw_[pos_] != '`') {
    Emit(static_cast<uint8_t>(raw_[pos_]));
    ++pos_;
  }
  if (pos_ < raw_.size()) ++pos_;
}

// Digit keys 0 to F (codes 80 to 8F) and the point.
void Qxc80Assembler::NumberEntry(const std::string& word) {
  // The whole word is checked first, so a bad one emits nothing. A1 enters 0x8A 0x81.
  if (!std::all_of(word.begin(), word.end(), [](char c) { return IsHexDigit(c) || c == '.'; })) {
    Report(kIllegalConstant);
  }
  for (char c : word)
    Emit(c == '.' ? key::kPoint : static_cast<uint8_t>(0x80 + HexValue(c)));
}

}  // namespace vexil::dostools
