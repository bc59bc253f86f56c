// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/keystroke_compressor.h"
#include "common/vexil/ascii.h"

#include <algorithm>
#include <cctype>

#include "convert/basic_compressor.h"
#include "convert/keystroke_keys.h"
#include "convert/source_lines.h"

namespace vexil {
namespace {

// Translates keystroke source text into key codes, word by word. Run splits the text into lines,
// skips program counters if the listing has them, and passes each line on; a key that takes an
// operand either reads it at once from fixed columns or leaves its form in expect_ for the next
// word. That state survives the line end, so an operand may stand on the following line. Labels
// are collected on the way and checked after the last line, since a jump may come before its
// label. The finished bytes are returned in reverse order.
bool IsUpperHex(char c) {
  // Lower-case letters do not count, so "00a5" is no program counter.
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Only w is folded to upper case; the second argument must already be in upper case.
bool EqualsUpperAscii(std::string_view w, std::string_view upper) {
  if (w.size() != upper.size()) return false;
  for (size_t i = 0; i < w.size(); ++i) {
    if (UpperAscii(w[i]) != upper[i]) return false;
  }
  return true;
}

// Holds for 0 to 99 only: 47 gives 0x47, but 100 would give 0xA0. Larger values are therefore
// split by the callers into v / 100 and v % 100.
uint8_t Bcd(unsigned v) {
  return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

// Starting the digit-entry runs: ( ) * + - . / 0-9 = A-F.
bool StartsDigitRun(char c) {
  return std::string_view("()*+-./=").find(c) != std::string_view::npos || (c >= '0' && c <= '9') ||
         (c >= 'A' && c <= 'F');
}

class Compressor {
 public:
  Compressor(const std::string& sourcePath, bool keepComments)
      : sourcePath_(sourcePath), keepComments_(keepComments) {}

  std::vector<uint8_t> Run(std::span<const uint8_t> source) {
    std::vector<std::string_view> lines = SplitSourceLines(source);
    std::vector<size_t> starts(lines.size(), 0);
    bool counters = CounterMode(lines, starts);
    for (size_t r = 0; r < lines.size() && !ended_; ++r) {
      std::string_view s = lines[r];
      size_t i = starts[r];
      if (counters) {
        // CounterMode has made sure that a blank or the line end follows the fourth digit, so this
        // skips exactly the counter.
        while (i < s.size() && IsUpperHex(s[i]))
          ++i;
      }
      row_ = static_cast<uint32_t>(r + 1);
      Line(s, i);
    }
    // A key or IND at the very end of the source is still waiting for its operand. After END this
    // cannot happen, because END is recognised only when no operand is awaited.
    if (expect_ != OperandForm::None) {
      Fail(std::string(KeyTable()[lastKey_].mnemonic) + " operand missing", lastCol_);
    }
    for (const auto& ref : refs_) {
      if (!defined_[LabelKey(ref.LabelName)]) {
        RaiseConversionError(kKeystrokeCompressor, ref.row, ref.LabelName + ": undefined Label",
                             ref.row, ref.col, sourcePath_);
      }
    }
    // Bytes are collected in reading order and stored backwards: the first key of the source
    // becomes the last byte. Of a two-byte value, the byte emitted first thus ends up behind the
    // other.
    return std::vector<uint8_t>(out_.rbegin(), out_.rend());
  }

 private:
  // Whether every line carries a program counter, as a listing with counters has them: four
  // decimal or hexadecimal digits and a blank. The first counter must be where listings start
  // (0000, or 4000 for a memory image), so that a program whose only line begins with four digit
  // keys is not mistaken for one. starts receives where each line's text begins.
  static bool CounterMode(const std::vector<std::string_view>& lines, std::vector<size_t>& starts) {
    bool any = false;
    bool counters = true;
    for (size_t r = 0; r < lines.size(); ++r) {
      std::string_view s = lines[r];
      size_t i = 0;
      while (i < s.size() && static_cast<uint8_t>(s[i]) <= ' ')
        ++i;
      starts[r] = i;
      if (i == s.size()) continue;  // empty lines are skipped anyway; they decide nothing
      std::string_view pc = s.substr(i, 4);
      // "0000" alone or followed by a blank passes, while "00001" does not. One line without a
      // counter switches the mode off for the whole source.
      if (pc.size() < 4 || !std::all_of(pc.begin(), pc.end(), IsUpperHex) ||
          (i + 4 < s.size() && static_cast<uint8_t>(s[i + 4]) > ' ') ||
          (!any && pc != "0000" && pc != "4000")) {
        counters = false;
      }
      any = true;
    }
    // A source with nothing but empty lines has no counters.
    return counters && any;
  }

  [[noreturn]] void Fail(const std::string& text, size_t col) const {
    RaiseConversionError(kKeystrokeCompressor, static_cast<int>(row_), text, row_,
                         static_cast<uint32_t>(col), sourcePath_);
  }

  void Emit(uint8_t b) { out_.push_back(b); }

  void Line(std::string_view s, size_t i) {
    line_ = s;
    while (true) {
      while (i < s.size() && static_cast<uint8_t>(s[i]) <= ' ')
        ++i;
      if (i >= s.size()) return;
      if (s[i] == '`') {
        i = Text(i);
        continue;
      }
      size_t j = i;
      while (j < s.size() && static_cast<uint8_t>(s[j]) > ' ')
        ++j;
      std::string_view word = s.substr(i, j - i);
      // Comments, text and IND are handled before the operand check, so a comment may stand
      // between a key and its operand without disturbing expect_.
      if (word[0] == '\'' || word[0] == ';') {
        Comment(word[0] == '\'' ? key::kCommentQuote : key::kCommentSemicolon, i + 1);
        return;
      }
      // The first three letters decide, not the whole word: "COMMENT" opens a comment whose text
      // begins with "MENT".
      if (word.size() >= 3 && EqualsUpperAscii(word.substr(0, 3), "COM")) {
        Comment(key::kCommentCom, i + 3);
        return;
      }
      // Remembered for the missing-operand error, which is raised when no word is left to point
      // at.
      lastCol_ = j;
      if (EqualsUpperAscii(word, "IND")) {
        Indirect(word, j);
        i = j;
        continue;
      }
      if (expect_ != OperandForm::None) {
        i = Operand(word, i, j);
        continue;
      }
      std::string upper = UpperAscii(word);
      if (upper == "END") {
        ended_ = true;
        return;
      }
      uint8_t code = 0;
      // Whole mnemonics go first; only a word that is no key is tried as a run of single-character
      // keys.
      if (KeyCode(upper, code)) {
        i = Key(code, j);
        continue;
      }
      if (!StartsDigitRun(upper[0])) Fail(std::string(word) + " invalid expression", j);
      // The whole word is checked before any of it is emitted. "12.5" then gives four key codes,
      // one for each character.
      for (char c : upper) {
        if (!KeyCode(std::string_view(&c, 1), code)) {
          Fail(std::string(word) + " invalid char in expression", j);
        }
      }
      for (char c : upper) {
        KeyCode(std::string_view(&c, 1), code);
        Emit(code);
      }
      afterInv_ = false;
      i = j;
    }
  }

  // Reads a text between backticks, starting at the opening one, and returns the index behind the
  // closing one. A doubled backtick stands for one character, so `a``b` yields the three
  // characters a`b. The text must close on its own line.
  size_t Text(size_t i) {
    std::string_view s = line_;
    size_t k = i + 1;
    std::string text;
    while (true) {
      if (k >= s.size()) Fail("lexical string not terminated", s.size());
      if (s[k] == '`') {
        if (k + 1 < s.size() && s[k + 1] == '`') {
          text += '`';
          k += 2;
          continue;
        }
        break;
      }
      text += s[k++];
    }
    // Other bytes would be read back as keys: only the codes that no key has are text.
    for (char c : text) {
      auto u = static_cast<uint8_t>(c);
      if ((u < 0x20 || u > 0x7F) && u != 0xD3 && u != 0xD4) {
        Fail(std::string(s.substr(i, k + 1 - i)) + " invalid char in text", k + 1);
      }
    }
    for (char c : text)
      Emit(static_cast<uint8_t>(c));
    return k + 1;
  }

  void Comment(uint8_t code, size_t from) {
    // The caller drops the rest of the line in either case; without keepComments_ it leaves no
    // bytes at all.
    if (!keepComments_) return;
    Emit(code);
    for (size_t k = from; k < line_.size(); ++k) {
      auto c = static_cast<uint8_t>(line_[k]);
      // Inside the stream the three comment codes would end the comment: keep the letters in
      // lower case instead, as the character mapping does for umlauts.
      if (IsCommentKey(c)) c = static_cast<uint8_t>(c + 0x20);
      Emit(c);
    }
    // The same code opens and closes a comment, which is why it must not occur in between.
    Emit(code);
  }

  void Indirect(std::string_view word, size_t end) {
    if (afterShw_) Fail(std::string(word) + " not allowed", end);
    Emit(key::kInd);
    // Whatever operand the key before wanted, a register now follows instead.
    expect_ = OperandForm::Indirect;
    afterShw_ = false;
  }

  // Writes a key and reads the operands that are taken from the line as they stand.
  size_t Key(uint8_t code, size_t end) {
    Emit(code);
    lastKey_ = code;
    OperandForm form = KeyTable()[code].form;
    // SBL directly after INV takes a hexadecimal address instead of a label. This test has to come
    // before the next line, which overwrites the flag with the state for the present key.
    if (code == key::kSbl && afterInv_) form = OperandForm::Address;
    afterInv_ = code == key::kInv;
    if (code == key::kRun) afterRun_ = true;
    afterShw_ = code == key::kShw;
    // Labels and names may contain blanks, so they can't wait for the next word and are cut from
    // the line here.
    if (form == OperandForm::Label || form == OperandForm::Name) {
      return FixedOperand(code, form == OperandForm::Label ? 2 : 3, end);
    }
    expect_ = form;
    return end;
  }

  // The label or name after exactly one separator character, padded with blanks.
  size_t FixedOperand(uint8_t code, size_t width, size_t end) {
    std::string_view s = line_;
    // Just one separator is skipped; a second blank would already belong to the label or name.
    size_t from = end + 1;
    // IND counts only as a complete word, so a name that merely begins with these letters is not
    // taken for it.
    if (from + 3 <= s.size() && EqualsUpperAscii(s.substr(from, 3), "IND") &&
        (from + 3 == s.size() || static_cast<uint8_t>(s[from + 3]) <= ' ')) {
      if (code == key::kLbl) Fail("LBL IND: indirect not allowed", from + 3);
      Emit(key::kInd);
      expect_ = OperandForm::Indirect;
      return from + 3;
    }
    std::string text;
    // "LBL A" at the end of a line gives the label "A " with a blank. In "LBL AB12" the label is
    // "AB", and reading goes on at "12" as the next word.
    for (size_t k = 0; k < width; ++k)
      text += from + k < s.size() ? s[from + k] : ' ';
    size_t next = std::min(from + width, s.size());
    for (char c : text)
      Emit(static_cast<uint8_t>(c));
    // The operands of other keys are written but take no part in the label check.
    if (code != key::kLbl && code != key::kGtl && code != key::kSbl) return next;
    if (code == key::kLbl) {
      // A label may be defined once in the source; the flag is tested before it is set.
      if (defined_[LabelKey(text)]) Fail(text + ": duplicate Label", next);
      defined_[LabelKey(text)] = true;
    }
    Reference(text, next);
    return next;
  }

  void Reference(const std::string& name, size_t col) {
    // The first label met after RUN is not recorded and so need not be defined in this source. The
    // flag stays set until such a label comes, whatever keys stand in between.
    if (afterRun_) {
      afterRun_ = false;
      return;
    }
    // Only the first use of a name is kept, so an undefined label is reported once, at the place
    // where it first appears.
    if (referenced_[LabelKey(name)]) return;
    referenced_[LabelKey(name)] = true;
    refs_.push_back(LabelInfo{name, static_cast<uint16_t>(row_),
                              static_cast<uint16_t>(std::min<size_t>(col, 0xFFFF))});
  }

  // A decimal (or hexadecimal) operand of at most maxDigits digits.
  unsigned Digits(std::string_view word, size_t maxDigits, bool hex, size_t end) {
    unsigned v = 0;
    for (char c : word) {
      char u = UpperAscii(c);
      unsigned d;
      if (u >= '0' && u <= '9') {
        d = static_cast<unsigned>(u - '0');
      } else if (hex && u >= 'A' && u <= 'F') {
        d = static_cast<unsigned>(u - 'A' + 10);
      } else {
        Fail(std::string(word) + " invalid char in numeric expression", end);
      }
      // The cap keeps a long digit string from overflowing, yet lies far above 9999, so the range
      // check in Register still notices it.
      v = std::min(v * (hex ? 16 : 10) + d, 0xFFFFFu);
    }
    // Written digits count, including leading zeros: "0012" is four digits long. A wrong character
    // is reported before a wrong length.
    if (word.size() > maxDigits) Fail(std::string(word) + " field too long", end);
    return v;
  }

  // A single letter becomes one byte, its upper-case character. A number becomes two packed
  // decimal bytes: 1234 gives 0x12 0x34, and 7 gives 0x00 0x07. With anyLength, leading zeros may
  // make the number longer than four digits, but its value still may not exceed 9999.
  void Register(std::string_view word, size_t end, bool anyLength) {
    if (word.size() == 1 && UpperAscii(word[0]) >= 'A' && UpperAscii(word[0]) <= 'Z') {
      Emit(static_cast<uint8_t>(UpperAscii(word[0])));
      return;
    }
    unsigned v = Digits(word, anyLength ? word.size() : 4, false, end);
    if (v > 9999) Fail(std::string(word) + " field too long", end);
    Emit(Bcd(v / 100));
    Emit(Bcd(v % 100));
  }

  // Looks at the first two characters only and accepts F1 to F5. Callers check what follows: "F12"
  // passes here and fails there for want of a colon.
  bool FKey(std::string_view word, uint8_t& code) const {
    if (word.size() < 2 || UpperAscii(word[0]) != 'F' || word[1] < '1' || word[1] > '5')
      return false;
    code = static_cast<uint8_t>(key::kF1 + (word[1] - '1'));
    return true;
  }

  // Reads n characters of the line from `from`, blanks where the line ends.
  std::string Take(size_t from, size_t n) const {
    std::string t;
    for (size_t k = 0; k < n; ++k)
      t += from + k < line_.size() ? line_[from + k] : ' ';
    return t;
  }

  // Reads the operand that expect_ announced and returns where reading goes on: behind the word,
  // or further right for forms that span several words. expect_ is cleared first, so the word
  // after it is read as a key again.
  size_t Operand(std::string_view word, size_t start, size_t end) {
    OperandForm form = expect_;
    expect_ = OperandForm::None;
    afterShw_ = false;
    switch (form) {
      case OperandForm::OneDigit:
        // Stored as the plain value 0 to 9.
        Emit(static_cast<uint8_t>(Digits(word, 1, false, end)));
        break;
      case OperandForm::TwoDigits:
        Emit(Bcd(Digits(word, 2, false, end)));
        break;
      case OperandForm::Number: {
        unsigned v = Digits(word, 3, false, end);
        // 345 is stored as 0x03 0x45.
        Emit(Bcd(v / 100));
        Emit(Bcd(v % 100));
        break;
      }
      case OperandForm::Register:
      case OperandForm::Indirect:
        Register(word, end, false);
        break;
      case OperandForm::RegisterOrEq:
        if (word == "=") {
          Emit(key::kEquals);
        } else {
          Register(word, end, true);
        }
        break;
      case OperandForm::Address:
      case OperandForm::ShortAddress: {
        // Addresses are hexadecimal, and the digit limit keeps them within two bytes: "1F0" gives
        // 0x01 and 0xF0.
        unsigned v = Digits(word, form == OperandForm::Address ? 4 : 3, true, end);
        Emit(static_cast<uint8_t>(v >> 8));
        Emit(static_cast<uint8_t>(v & 0xFF));
        break;
      }
      case OperandForm::KeyDefinition: {
        uint8_t code = 0;
        if (EqualsUpperAscii(word, "CLR")) {
          Emit(key::kClr);
          break;
        }
        if (!FKey(word, code)) Fail(std::string(word) + " invalid field value", end);
        // A bare "F1" is complete by itself, without name or label.
        if (word.size() == 2) {
          Emit(code);
          break;
        }
        if (word[2] != ':') Fail(std::string(word) + " invalid field value", end);
        // Name and label are taken by column, since the name may contain blanks. In "F1:ABC XY"
        // the name is "ABC", the character behind it is skipped and the label is "XY". A shorter
        // name must be filled up with blanks to three characters.
        std::string name = Take(start + 3, 3);
        std::string label = Take(start + 7, 2);
        Emit(code);
        for (char c : name + label)
          Emit(static_cast<uint8_t>(c));
        size_t next = std::min(start + 9, line_.size());
        // The label counts as used, so it has to be defined somewhere in the source unless a RUN
        // is still pending.
        Reference(label, next);
        return next;
      }
      case OperandForm::KeyAssignment: {
        uint8_t code = 0;
        if (!FKey(word, code) || word.size() < 3 || word[2] != ':') {
          Fail(std::string(word) + " invalid field value", end);
        }
        std::string name = Take(start + 3, 3);
        // The address starts at the same column as the label in a key definition, but runs to the
        // next blank: "F2:ABC 1F0" writes the key, "ABC", 0x01 and 0xF0.
        size_t h = std::min(start + 7, line_.size());
        size_t e = h;
        while (e < line_.size() && static_cast<uint8_t>(line_[e]) > ' ')
          ++e;
        std::string_view hexWord = line_.substr(h, e - h);
        if (hexWord.empty()) Fail(std::string(word) + " invalid field value", e);
        unsigned v = Digits(hexWord, 4, true, e);
        Emit(code);
        for (char c : name)
          Emit(static_cast<uint8_t>(c));
        Emit(static_cast<uint8_t>(v >> 8));
        Emit(static_cast<uint8_t>(v & 0xFF));
        return e;
      }
      // These forms don't arrive here: Key reads labels and names itself, and Line calls Operand
      // only while one is awaited.
      case OperandForm::None:
      case OperandForm::Label:
      case OperandForm::Name:
        break;
    }
    return end;
  }

  const std::string& sourcePath_;
  bool keepComments_;
  // A view into the text given to Run, which must stay alive until Run returns.
  std::string_view line_;
  uint32_t row_ = 0;
  size_t lastCol_ = 0;
  uint8_t lastKey_ = 0;
  bool ended_ = false;
  OperandForm expect_ = OperandForm::None;
  bool afterInv_ = false;
  bool afterRun_ = false;
  bool afterShw_ = false;
  // Labels are two characters: one flag per possible name.
  static size_t LabelKey(const std::string& name) {
    // "AB" gives 0x4142. The casts keep characters above 0x7F from turning into negative indexes.
    // The name must have at least two characters, which the padding ensures.
    return static_cast<uint8_t>(name[0]) << 8 | static_cast<uint8_t>(name[1]);
  }
  std::vector<bool> defined_ = std::vector<bool>(65536);
  std::vector<bool> referenced_ = std::vector<bool>(65536);
  std::vector<LabelInfo> refs_;
  std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> CompressKeystrokes(std::span<const uint8_t> source,
                                        const std::string& sourcePath, const ConversionEnv& env,
                                        bool keepComments) {
  (void)env;
  // The converted text is held here because the compressor works on views into it; rows and
  // columns in errors refer to this text.
  std::string text =
      SourceTextToAnsi({reinterpret_cast<const char*>(source.data()), source.size()});
  return Compressor(sourcePath, keepComments)
      .Run({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

}  // namespace vexil
