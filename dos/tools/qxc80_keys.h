// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keys the keystroke assembler knows: the mnemonics of the QX-80 key table (convert/) with the
// assembler's own reading of their operands.

#include <cstdint>
#include <string_view>

namespace vexil::dostools {

enum class AsmForm : uint8_t {
  kNone,
  kRegister,         // IND reg, a letter, or up to four digits
  kHex4,             // four hexadecimal digits
  kHex3,             // three hexadecimal digits
  kColumn,           // two digits, 1 to 80
  kDigits3,          // up to three digits
  kDigits1,          // one digit
  kDigits2,          // up to two digits
  kLabelDef,         // LBL
  kLabelRef,         // a label: two characters
  kChars3,           // three characters of a name
  kRegisterOrEqual,  // a register or "="
  kKeyDefinition,    // DFN
  kIndirect,         // IND alone
};

struct AsmKey {
  std::string_view name;
  uint8_t code;
  AsmForm form;
};

// The key of an upper-case mnemonic, or nullptr.
const AsmKey* FindAsmKey(std::string_view mnemonic);

// The code of a function key a DFN may define (F1 to F5, LR), or -1.
int FunctionKeyCode(std::string_view key);

}  // namespace vexil::dostools
