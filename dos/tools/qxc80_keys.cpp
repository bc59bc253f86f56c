// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/tools/qxc80_keys.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "convert/keystroke_keys.h"

namespace vexil::dostools {

namespace {

// Keys of the table the assembler does not take as mnemonics: the comment keys and the point,
// which its own syntax reads, and GTO, SBR and DFA, which it has never assembled.
constexpr std::array<std::string_view, 7> kNotMnemonics{"'", ";", "COM", ".", "GTO", "SBR", "DFA"};

AsmForm FormOf(const KeyInfo& key) {
  switch (key.form) {
    case OperandForm::None:
      return AsmForm::kNone;
    case OperandForm::OneDigit:
      return AsmForm::kDigits1;
    case OperandForm::TwoDigits:
      // Columns and widths are checked against the 80 columns of a line.
      return key.mnemonic == "COL" || key.mnemonic == "WID" ? AsmForm::kColumn : AsmForm::kDigits2;
    case OperandForm::Number:
      return AsmForm::kDigits3;
    case OperandForm::Register:
      return AsmForm::kRegister;
    case OperandForm::RegisterOrEq:
      return AsmForm::kRegisterOrEqual;
    case OperandForm::Label:
      return key.mnemonic == "LBL" ? AsmForm::kLabelDef : AsmForm::kLabelRef;
    case OperandForm::Name:
      return AsmForm::kChars3;
    case OperandForm::Address:
      return AsmForm::kHex4;
    case OperandForm::ShortAddress:
      return AsmForm::kHex3;
    case OperandForm::KeyDefinition:
      return AsmForm::kKeyDefinition;
    case OperandForm::Indirect:
      return AsmForm::kIndirect;
    case OperandForm::KeyAssignment:
      break;  // DFA, which is no mnemonic here
  }
  return AsmForm::kNone;
}

}  // namespace

const AsmKey* FindAsmKey(std::string_view mnemonic) {
  static const std::unordered_map<std::string_view, AsmKey> table = [] {
    std::unordered_map<std::string_view, AsmKey> map;
    const auto& keys = KeyTable();
    for (size_t code = 0; code < keys.size(); ++code) {
      const KeyInfo& key = keys[code];
      if (key.mnemonic.empty() || std::find(kNotMnemonics.begin(), kNotMnemonics.end(),
                                            key.mnemonic) != kNotMnemonics.end()) {
        continue;
      }
      map.emplace(key.mnemonic, AsmKey{key.mnemonic, static_cast<uint8_t>(code), FormOf(key)});
    }
    return map;
  }();
  auto it = table.find(mnemonic);
  return it == table.end() ? nullptr : &it->second;
}

int FunctionKeyCode(std::string_view key) {
  static constexpr std::array<std::string_view, 6> kDefinable{"F1", "F2", "F3", "F4", "F5", "LR"};
  uint8_t code = 0;
  if (std::find(kDefinable.begin(), kDefinable.end(), key) == kDefinable.end() ||
      !KeyCode(key, code)) {
    return -1;
  }
  return code;
}

}  // namespace vexil::dostools
