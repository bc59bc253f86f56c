// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/keystroke_decompressor.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "convert/format.h"
#include "convert/keystroke_keys.h"
#include "convert/source_lines.h"

namespace vexil {
namespace {

// Turns a keystroke program, whose bytes are stored last step first, into listing lines. Run walks
// the reversed bytes and sends comments, digit runs, text and keys down separate branches that
// append to line_; EndLine then adds the prefix and moves the line to out_. pos_ counts bytes
// while pc_ counts program steps, so a byte that is a step has to be taken through NextStep. The
// key table supplies a key's spelling and operand form. A Lister serves one Run, since the result
// is moved out of it.
constexpr char kHex[] = "0123456789ABCDEF";

class Lister {
 public:
  Lister(std::span<const uint8_t> file, const std::string& sourcePath, const ConversionEnv& env)
      : bytes_(file.rbegin(), file.rend()),
        sourcePath_(sourcePath),
        image_(IsKeystrokeMemoryImage(file.size())),
        showPc_(env.options.showPc),
        tabWidth_(std::max(0, env.options.tabWidth)) {
    out_.reserve(bytes_.size() * 4);
  }

  std::string Run() {
    bool checkLength = true;
    while (pos_ < bytes_.size()) {
      // The test comes before the next step is added, so a line can pass the limit by the element
      // appended last.
      if (checkLength && line_.size() > LineLimit()) EndLine();
      checkLength = true;
      uint8_t t = bytes_[pos_];
      if (IsCommentKey(t)) {
        ++pos_;
        Comment(t);
        continue;
      }
      uint32_t stepPc = pc_;
      t = NextStep();
      if (IsDigitEntryKey(t)) {
        Write(KeyTable()[t].listed, stepPc);
        // Digit-entry keys join without blanks: 0x81 0x82 0x0E 0x85 lists as 12.5 with one blank
        // after the run.
        while (pos_ < bytes_.size() && IsDigitEntryKey(bytes_[pos_])) {
          line_ += KeyTable()[NextStep()].listed;
        }
        line_ += ' ';
        prevKey_ = t;
        checkLength = false;  // the byte that ended the run is taken at once
        continue;
      }
      // A code without a key is program text and is listed between backquotes.
      if (KeyTable()[t].mnemonic.empty()) {
        Text(t, stepPc);
        continue;
      }
      Key(t, stepPc);
    }
    EndLine();
    return std::move(out_);
  }

 private:
  // Room for line_ itself, without its prefix: with a tab width of 6 and step numbers shown, an
  // indented line gets 70 - 6 - 5 = 59 characters. The 5 stands for four digits and a blank. A
  // very wide tab gives 0, because a negative limit would wrap in the cast to size_t.
  size_t LineLimit() const {
    int limit = 70 - (IndentNow() ? tabWidth_ : 0) - (showPc_ ? 5 : 0);
    return static_cast<size_t>(std::max(limit, 0));
  }
  bool IndentNow() const { return indent_ && !labelLine_; }

  [[noreturn]] void Damaged(std::string_view text) const {
    RaiseConversionError(kKeystrokeDecompressor, 0, text, 0, 0, sourcePath_);
  }

  // Takes one byte as a program step and advances both counters. Operand bytes are steps too, so
  // they must come through here or the step numbers shown would fall behind.
  uint8_t NextStep() {
    if (pos_ >= bytes_.size()) Damaged("program ends inside a step!");
    ++pc_;
    return bytes_[pos_++];
  }

  // The first text on an empty line fixes the step number that LinePrefix shows; later text leaves
  // it alone.
  void Write(std::string_view text, uint32_t stepPc) {
    if (line_.empty()) linePc_ = stepPc;
    line_ += text;
  }

  std::string LinePrefix() const {
    std::string prefix;
    if (showPc_) {
      char buf[16];
      if (image_) {
        // Step 0x0123 of a memory image shows as 4123. The largest image ends at 0x4000 + 0x7FFF =
        // 0xBFFF, so four hex digits are enough.
        uint32_t a = 0x4000 + linePc_;
        buf[0] = kHex[(a >> 12) & 15];
        buf[1] = kHex[(a >> 8) & 15];
        buf[2] = kHex[(a >> 4) & 15];
        buf[3] = kHex[a & 15];
        buf[4] = 0;
      } else {
        std::snprintf(buf, sizeof buf, "%04u", linePc_);
      }
      prefix = buf;
      prefix += ' ';
    }
    if (IndentNow()) prefix.append(static_cast<size_t>(tabWidth_), ' ');
    return prefix;
  }

  // Steps are separated by blanks, so a line's trailing blank is dropped; a comment's trailing
  // blanks are its text and stay.
  void EndLine(bool trim = true) {
    if (trim) {
      while (!line_.empty() && line_.back() == ' ')
        line_.pop_back();
    }
    if (line_.empty()) return;
    AppendListingLine(out_, firstLine_, LinePrefix() + line_);
    line_.clear();
    // Indentation starts after the first label line. Later label lines still stand at the margin
    // because IndentNow tests labelLine_ as well.
    if (labelLine_) {
      labelLine_ = false;
      indent_ = true;
    }
  }

  // Comment bytes bypass NextStep because they are not program steps, so the comment line and the
  // step after it show the same number. Whichever comment key comes next closes the text, and so
  // does the end of the file.
  void Comment(uint8_t code) {
    EndLine();
    Write(code == key::kCommentQuote ? "'" : code == key::kCommentSemicolon ? ";" : "COM", pc_);
    while (pos_ < bytes_.size()) {
      uint8_t c = bytes_[pos_++];
      if (IsCommentKey(c)) break;
      line_ += static_cast<char>(HandheldToPcChar(c));
    }
    EndLine(false);
  }

  void Text(uint8_t t, uint32_t stepPc) {
    Write("`", stepPc);
    AppendTextChar(t);
    while (pos_ < bytes_.size() && bytes_[pos_] >= 0x20 && bytes_[pos_] <= 0x7F) {
      AppendTextChar(NextStep());
    }
    line_ += "` ";
    // No key code has this value, so an INV before the text does not affect an SBL after it.
    prevKey_ = 0xFFFF;
  }

  void AppendTextChar(uint8_t c) {
    line_ += static_cast<char>(c);
    if (c == '`') line_ += '`';  // the compressor reads two backquotes as one
  }

  void Key(uint8_t t, uint32_t stepPc) {
    const KeyInfo& k = KeyTable()[t];
    // These keys start a new line. The pending line has to end before labelLine_ is set below, or
    // it would lose its own indentation.
    if ((t == key::kDfn || t == key::kDfa || t == key::kLbl) && !line_.empty()) EndLine();
    if (t == key::kLbl) labelLine_ = true;
    Write(k.listed, stepPc);
    // Must be read before prevKey_ is replaced: an SBL right after INV takes a two-byte address
    // instead of a label.
    bool afterInv = prevKey_ == key::kInv;
    prevKey_ = t;
    if (t == key::kRtn) {
      EndLine();
      return;
    }
    line_ += ' ';
    OperandForm form = k.form;
    if (t == key::kSbl && afterInv) form = OperandForm::Address;
    if (form != OperandForm::None) {
      Operand(form);
      if (form == OperandForm::KeyDefinition || form == OperandForm::KeyAssignment) {
        EndLine();
        return;
      }
      line_ += ' ';
    }
    switch (t) {
      case key::kHlt:
      case key::kBrk:
      case key::kGtl:
      case key::kSbl:
      case key::kGto:
      case key::kSbr:
      case key::kSba:
      case key::kLbl:
        EndLine();
        break;
      default:
        break;
    }
  }

  void HexByte(uint8_t b) {
    line_ += kHex[b >> 4];
    line_ += kHex[b & 15];
  }

  // Drops one leading zero at most: 02 34 lists as 234, 12 34 as 1234 and 00 05 as 005.
  void NumberOperand(uint8_t hi, uint8_t lo) {
    if ((hi >> 4) != 0) line_ += kHex[hi >> 4];
    line_ += kHex[hi & 15];
    HexByte(lo);
  }

  void Chars(size_t n) {
    for (size_t i = 0; i < n; ++i)
      line_ += static_cast<char>(NextStep());
  }

  // A byte from A to Z is a register letter and stands alone. Another value is the high half of a
  // number, so a second step is read.
  void Register(uint8_t first) {
    if (first >= 'A' && first <= 'Z') {
      line_ += static_cast<char>(first);
    } else {
      NumberOperand(first, NextStep());
    }
  }

  bool IsFKey(uint8_t c) const { return c >= key::kF1 && c <= key::kF5; }

  void Operand(OperandForm form) {
    uint8_t b = NextStep();
    // IND takes the place of the operand whatever the form is, and a register follows it.
    if (b == key::kInd) {
      line_ += "IND ";
      Register(NextStep());
      return;
    }
    switch (form) {
      case OperandForm::None:
        break;
      case OperandForm::OneDigit:
        line_ += kHex[b & 15];
        break;
      case OperandForm::TwoDigits:
        HexByte(b);
        break;
      case OperandForm::Number:
        NumberOperand(b, NextStep());
        break;
      case OperandForm::Register:
      case OperandForm::Indirect:
        Register(b);
        break;
      case OperandForm::RegisterOrEq:
        if (b == key::kEquals) {
          line_ += '=';
        } else {
          Register(b);
        }
        break;
      case OperandForm::Label:
        line_ += static_cast<char>(b);
        Chars(1);
        break;
      case OperandForm::Name:
        line_ += static_cast<char>(b);
        Chars(2);
        break;
      case OperandForm::Address:
        HexByte(b);
        HexByte(NextStep());
        break;
      case OperandForm::ShortAddress:
        // The high half of the first byte is not shown: 01 23 lists as 123.
        line_ += kHex[b & 15];
        HexByte(NextStep());
        break;
      case OperandForm::KeyDefinition:
        // Three layouts are accepted: CLR alone, a function key with CLR, or a function key with
        // three characters, @ and two more.
        if (b == key::kClr) {
          line_ += KeyTable()[key::kClr].listed;
        } else if (IsFKey(b)) {
          line_ += KeyTable()[b].listed;
          if (pos_ < bytes_.size() && bytes_[pos_] == key::kClr) {
            NextStep();
            line_ += ' ';
            line_ += KeyTable()[key::kClr].listed;
          } else {
            line_ += ':';
            Chars(3);
            line_ += '@';
            Chars(2);
          }
        } else {
          RaiseConversionError(kKeystrokeDecompressor, 0, "Fx token expected!", 0, 0, "");
        }
        break;
      case OperandForm::KeyAssignment:
        if (!IsFKey(b)) {
          RaiseConversionError(kKeystrokeDecompressor, 0, "Fx token expected!", 0, 0, "");
        }
        line_ += KeyTable()[b].listed;
        line_ += ':';
        Chars(3);
        line_ += '@';
        HexByte(NextStep());
        HexByte(NextStep());
        break;
    }
  }

  std::vector<uint8_t> bytes_;
  // Held by reference, so the caller's string has to outlive the Lister.
  const std::string& sourcePath_;
  bool image_;
  bool showPc_;
  int tabWidth_;
  size_t pos_ = 0;
  uint32_t pc_ = 0;
  uint32_t linePc_ = 0;
  unsigned prevKey_ = 0xFFFF;
  bool indent_ = false;
  bool labelLine_ = false;
  bool firstLine_ = true;
  std::string line_;
  std::string out_;
};

}  // namespace

bool IsKeystrokeMemoryImage(size_t fileSize) {
  return fileSize == 8192 || fileSize == 16384 || fileSize == 32768;
}

std::string DecompressKeystrokes(std::span<const uint8_t> file, const std::string& sourcePath,
                                 const ConversionEnv& env) {
  return Lister(file, sourcePath, env).Run();
}

}  // namespace vexil
