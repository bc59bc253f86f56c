// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/keystroke_keys.h"

#include "convert/packed_text.h"

namespace vexil {
namespace {

// Ties key codes to their names and operand forms. kRows is the one source of the upper-case
// names: EnumKeyMnemonics walks it, and BuildTable and BuildByName both fill their tables through
// that walk. KeyTable then answers by code and KeyCode by name, from statics built on first use. A
// name's position in its row sets its code, so moving an entry changes the code.
struct Row {
  uint8_t first;
  std::array<std::string_view, 16> names;
};

// Codes 0x20-0x7F, 0xD3 and 0xD4 have no key.
constexpr Row kRows[] = {
    {0x00,
     {"NOP", "CE", "CLR", "CMS", "X~T", "INV", "HYP", "HLP", "PAU", "HLT", "BRK", "Y/N", "EE",
      "+/-", ".", "ENG"}},
    {0x10,
     {"=", ")", "(", "SG+", "+", "-", "*", "/", "Y^X", "CUB", "QAD", "NPR", "NCR", "LCM", "PF",
      "CD"}},
    {0x80, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F"}},
    {0x90,
     {"F1", "F2", "F3", "F4", "F5", "LR", "LP", "LL", "LS", "R#", "ASM", "PAR", "CAT", "CFG", "WB",
      "KW"}},
    {0xA0,
     {"1/X", "X^2", "SQR", "LN", "LOG", "SIN", "COS", "TAN", "X!", "ABS", "INT", "FRC", "SGN",
      "RND", "13D", "DRG"}},
    {0xB0,
     {"FRQ", "CS1", "CS2", "S", "Y'", "MN", "M-B", "R", "PI", "OLD", "INS", "DEL", "RTN", "TRC",
      "PRT", "ADV"}},
    {0xC0,
     {"DMS", "P-R", "F-C", "G-L", "I-M", "F-M", "#-K", "D-R", "D-G", "R-G", "DEC", "HEX", "OCT",
      "UNF", "2SC", "RUN"}},
    {0xD0,
     {"'", ";", "COM", "", "", "SF", "RF", "TF", "DEV", "SHW", "CHR", "FIX", "DF", "NAM", "PUT",
      "GET"}},
    {0xE0,
     {"RCL", "EXC", "STO", "ST+", "ST-", "ST*", "ST/", "DSZ", "INC", "IF<", "IF=", "IF>", "MRG",
      "RCA", "STA", "RD"}},
    {0xF0,
     {"WRT", "VFY", "CIO", "WID", "COL", "GTL", "SBL", "DFN", "IND", "GTO", "SBR", "DFA", "SBA",
      "STB", "RCB", "LBL"}},
};

struct Listed {
  uint8_t code;
  std::string_view text;
};
// These spellings replace the listed text alone. Code 0x1C is listed as nCr but keeps the mnemonic
// NCR, and KeyCode finds it under NCR.
constexpr Listed kMixedCase[] = {
    {0x04, "x~t"}, {0x18, "y^x"}, {0xA0, "1/x"}, {0xA1, "x^2"}, {0xAE, "13d"},
    {0xCE, "2sC"}, {0x1C, "nCr"}, {0x1B, "nPr"}, {0xA8, "x!"},  {0xB3, "s"},
    {0xB6, "m-b"}, {0xB7, "r"},   {0xB4, "y'"},  {0xC4, "i-m"}, {0xC5, "f-M"},
};

// The form decides how many bytes the decompressor reads behind a key, so a wrong form would shift
// the reading of the steps that follow.
OperandForm FormOf(uint8_t c) {
  switch (c) {
    case 0xD9:
    case 0xDB:
      return OperandForm::OneDigit;
    case 0xD5:
    case 0xD6:
    case 0xD7:
    case 0xF3:
    case 0xF4:
      return OperandForm::TwoDigits;
    case 0xD8:
    case 0xDA:
      return OperandForm::Number;
    case 0xEC:
    case 0xED:
      return OperandForm::RegisterOrEq;
    case 0xF5:
    case 0xF6:
    case 0xFF:
      return OperandForm::Label;
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
    case 0xEF:
    case 0xF0:
    case 0xF1:
      return OperandForm::Name;
    case 0xF9:
    case 0xFA:
    case 0xFD:
    case 0xFE:
      return OperandForm::Address;
    case 0xFC:
      return OperandForm::ShortAddress;
    case 0xF7:
      return OperandForm::KeyDefinition;
    case 0xFB:
      return OperandForm::KeyAssignment;
    case 0xF8:
      return OperandForm::Indirect;
    case 0xF2:
      return OperandForm::Register;
    default:
      // The range also covers the keys from DSZ to IF>, which take a register like RCL.
      if (c >= 0xE0 && c <= 0xEE) return OperandForm::Register;  // RCL … STA, MRG/RCA above
      return OperandForm::None;
  }
}

std::array<KeyInfo, 256> BuildTable() {
  std::array<KeyInfo, 256> t{};
  EnumKeyMnemonics([&](std::string_view m, uint8_t code) {
    t[code].mnemonic = m;
    t[code].listed = m;
    t[code].form = FormOf(code);
  });
  // Has to follow the walk above, which sets listed to the upper-case name and would overwrite
  // these spellings.
  for (const auto& l : kMixedCase)
    t[l.code].listed = l.text;
  return t;
}

PackedTextMap BuildByName() {
  PackedTextMap m;
  EnumKeyMnemonics([&](std::string_view name, uint8_t code) { m.Add(name, code); });
  return m;
}

}  // namespace

void EnumKeyMnemonics(
    const std::function<void(std::string_view mnemonic, uint8_t code)>& callback) {
  for (const auto& row : kRows) {
    for (size_t i = 0; i < row.names.size(); ++i) {
      // The code is the row's first code plus the index: in row 0xA0, index 2 gives 0xA2 for SQR.
      // The empty names at 0xD3 and 0xD4 are passed over.
      if (!row.names[i].empty()) callback(row.names[i], static_cast<uint8_t>(row.first + i));
    }
  }
}

// The table is built once and lives until the program ends, so the reference can be kept. Its
// names point to string literals.
const std::array<KeyInfo, 256>& KeyTable() {
  static const std::array<KeyInfo, 256> table = BuildTable();
  return table;
}

bool KeyCode(std::string_view mnemonic, uint8_t& code) {
  static const PackedTextMap byName = BuildByName();
  uint16_t c = 0;
  // NOP has code 0, so the result, not the code, tells whether the name was found. On failure the
  // caller's code is left unchanged.
  if (!byName.Find(mnemonic, c)) return false;
  code = static_cast<uint8_t>(c);
  return true;
}

}  // namespace vexil
