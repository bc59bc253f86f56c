// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The QX-80 key table shared by the keystroke compressor and decompressor: mnemonics, the
// listing's spelling of them and the operand form of every key.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vexil {

// Hands each of the 158 (upper-case mnemonic, code) pairs to the callback, in code order.
void EnumKeyMnemonics(const std::function<void(std::string_view mnemonic, uint8_t code)>& callback);

enum class OperandForm : uint8_t {
  None,
  OneDigit,       // SHW FIX
  TwoDigits,      // SF RF TF WID COL
  Number,         // DEV CHR
  Register,       // RCL EXC STO ... STA CIO
  RegisterOrEq,   // MRG RCA
  Label,          // GTL SBL LBL
  Name,           // DF NAM PUT GET RD WRT VFY
  Address,        // GTO SBR STB RCB (and SBL after INV)
  ShortAddress,   // SBA
  KeyDefinition,  // DFN
  KeyAssignment,  // DFA
  Indirect,       // IND: a register follows
};

struct KeyInfo {
  std::string_view mnemonic;  // upper case; empty for codes without a key
  std::string_view listed;    // as the listing writes it (a few are mixed case)
  OperandForm form = OperandForm::None;
};

// Indexed by code.
const std::array<KeyInfo, 256>& KeyTable();

// Looks up an upper-case mnemonic.
bool KeyCode(std::string_view mnemonic, uint8_t& code);

namespace key {
inline constexpr uint8_t kClr = 0x02, kInv = 0x05, kHlt = 0x09, kBrk = 0x0A, kPoint = 0x0E,
                         kEquals = 0x10, kF1 = 0x90, kF5 = 0x94, kRtn = 0xBC, kRun = 0xCF,
                         kCommentQuote = 0xD0, kCommentSemicolon = 0xD1, kCommentCom = 0xD2,
                         kShw = 0xD9, kGtl = 0xF5, kSbl = 0xF6, kDfn = 0xF7, kInd = 0xF8,
                         kGto = 0xF9, kSbr = 0xFA, kDfa = 0xFB, kSba = 0xFC, kLbl = 0xFF;
}  // namespace key

// Digit-entry keys run together in a listing: . = ) ( + - * / and 0 to F.
inline bool IsDigitEntryKey(uint8_t c) {
  return c == 0x0E || (c >= 0x10 && c <= 0x12) || (c >= 0x14 && c <= 0x17) ||
         (c >= 0x80 && c <= 0x8F);
}

inline bool IsCommentKey(uint8_t c) {
  return c >= 0xD0 && c <= 0xD2;
}

}  // namespace vexil
