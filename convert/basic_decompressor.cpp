// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/basic_decompressor.h"

#include <array>

#include "common/vexil/error.h"
#include "convert/basic_tokens.h"
#include "convert/format.h"

namespace vexil {

namespace {

namespace code = basic_code;

bool StartsWord(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '@' || c == '_';
}

void AppendNumber(std::string& out, unsigned v) {
  char buf[8];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0)
    out += buf[--n];
}

// Refers to the program bytes, file name and token table without copying them, so all three must
// outlive it. Run moves the output away and therefore serves once.
class Lister {
 public:
  Lister(std::span<const uint8_t> data, const std::string& sourceName,
         const BasicTokenTexts& tokens)
      : data_(data), file_(sourceName), tokens_(tokens) {}

  std::string Run() {
    if (data_.size() < 2 || !IsBasicMark(Word(0))) {
      throw ConversionError(ErrorRec{0, 0, file_, {}});
    }
    ReadIdentifiers();
    out_.reserve(data_.size() * 3);
    pos_ = 4;
    lineNumber_ = RawWord();
    // The number is read ahead: ListLine prints lineNumber_ and leaves the next line's number in
    // it.
    while (lineNumber_ != 32767)
      ListLine();
    return std::move(out_);
  }

 private:
  // While the identifier table is read, lineNumber_ and row_ are still 0, and faults there are
  // reported so.
  [[noreturn]] void Damaged(std::string_view what) {
    RaiseConversionError(kBasicDecompressor, lineNumber_, what, row_, 0, file_);
  }

  // Does no bounds check; each caller first makes sure that at + 1 lies inside the data.
  uint16_t Word(size_t at) const { return static_cast<uint16_t>(data_[at] | data_[at + 1] << 8); }

  // A byte outside the line's items: the length byte and the line numbers.
  uint8_t RawByte() {
    if (pos_ >= data_.size()) Damaged("program ends before its end line!");
    return data_[pos_++];
  }
  uint16_t RawWord() {
    // Read in a statement of its own, since C++ does not fix which operand of | is evaluated
    // first.
    uint8_t lo = RawByte();
    return static_cast<uint16_t>(lo | RawByte() << 8);
  }
  // A byte of the line's items: counts against the line's length.
  uint8_t Byte() {
    --remaining_;
    return RawByte();
  }
  uint16_t ItemWord() {
    uint8_t lo = Byte();
    return static_cast<uint16_t>(lo | Byte() << 8);
  }

  void ReadIdentifiers() {
    if (data_.size() < 4) Damaged("program ends before its end line!");
    // The word at offset 2 counts from offset 4, where the lines start: 0x0100 puts the table at
    // 0x0104.
    size_t at = size_t{Word(2)} + 4;
    if (at >= data_.size()) Damaged("identifier table lies outside the file!");
    int count = data_[at++];
    // Names are stored from the highest id down to 32: a count of 35 gives ids 34, 33 and 32. Ids
    // from 128 up are stepped over, as Item takes only bytes 0x20 to 0x7F for identifiers.
    for (int id = count - 1; id >= 32; --id) {
      if (at >= data_.size()) Damaged("identifier table lies outside the file!");
      size_t k = data_[at++];
      if (k == 0) break;
      if (k > data_.size() - at) Damaged("identifier table lies outside the file!");
      if (id < 128) {
        std::string& name = names_[static_cast<size_t>(id)];
        name.assign(reinterpret_cast<const char*>(data_.data() + at), k);
        name.back() = static_cast<char>(static_cast<uint8_t>(name.back()) & 0x7F);
        known_[static_cast<size_t>(id)] = true;
      }
      at += k;
    }
  }

  void ListLine() {
    ++row_;
    if (row_ > 1) out_ += "\r\n";
    // The line number right-aligned in five columns, then a blank.
    char buf[8];
    int n = 0;
    unsigned v = lineNumber_;
    do {
      buf[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    out_.append(static_cast<size_t>(5 - n), ' ');
    while (n > 0)
      out_ += buf[--n];
    out_ += ' ';
    b_ = 2;
    afterOperator_ = afterParen_ = afterStep_ = inRemark_ = false;
    lastToken_ = -1;

    int length = RawByte();
    // The length counts its own byte, so remaining_ stands at 1, not 0, once the terminator is
    // read. With length 3, the single item byte leaves 2 and the terminator leaves 1.
    remaining_ = length;
    if (length > 1) {
      uint8_t t = Byte();
      if (!(t == 0 && remaining_ == 1)) {
        for (;;) {
          Item(t);
          if (remaining_ <= 1) Damaged("line runs past its length!");
          t = Byte();
          if (remaining_ == 1) break;  // the terminator
        }
      }
    }
    lineNumber_ = RawWord();
  }

  // b_ is 2 at the line start and after a symbol, where no blank is wanted, 1 after a word, name
  // or text, and 0 after a number.
  void Blank() {
    if (b_ < 2) out_ += ' ';
  }

  void Item(uint8_t t) {
    if (t == 0x80 || t == 0x9F || t == 0xBF) {
      uint8_t s = Byte();
      // The look-up code has the first byte low, the reported number has it high: bytes 0x80 0x41
      // are looked up as 0x4180 and reported as 0x8041.
      Token(static_cast<uint16_t>(t | s << 8), t * 256 + s);
      return;
    }
    if (t >= 0x20 && t <= 0x7F) {
      if (!known_[t]) Damaged("identifier missing from the identifier table!");
      Blank();
      out_ += names_[t];
      b_ = 1;
      afterOperator_ = false;
      lastToken_ = -1;
      return;
    }
    if (t >= 0xC2 && t <= 0xC8) {
      size_t n = t & 0x0F;
      // pos_ never passes the end of the data, so the unsigned subtraction cannot wrap.
      if (remaining_ <= static_cast<int>(n) || n > data_.size() - pos_) {
        Damaged("line runs past its length!");
      }
      remaining_ -= static_cast<int>(n);
      Blank();
      try {
        AppendRealConstant(out_, data_.subspan(pos_, n));
      } catch (const Error&) {
        Damaged("illegal numeric constant!");
      }
      pos_ += n;
      b_ = 0;
      lastToken_ = -1;
      return;
    }
    if (t == 0xC9 || t == 0xCA) {
      Text(t == 0xC9 && !inRemark_);
      return;
    }
    if (t == 0xCB) {
      LineReference(ItemWord());
      return;
    }
    if (t == 0xCC) {
      // The distance runs back from the offset of the distance word itself: with at = 100 and d =
      // 20 the line number is read at offset 80, and a negative d points forward. The 64-bit sum
      // lets a target before the file show as negative.
      size_t at = pos_;
      auto d = static_cast<int16_t>(ItemWord());
      auto target = static_cast<int64_t>(at) - d;
      if (target < 0 || target + 2 > static_cast<int64_t>(data_.size())) {
        Damaged("line reference points outside the file!");
      }
      LineReference(Word(static_cast<size_t>(target)));
      return;
    }
    Token(t, t * 256);
  }

  void LineReference(uint16_t number) {
    Blank();
    AppendNumber(out_, number);
    b_ = 0;
    lastToken_ = -1;
  }

  // Quotes are doubled only inside quoted strings, so that the listing compresses back to the
  // same bytes.
  void Text(bool quoted) {
    Blank();
    b_ = 1;
    lastToken_ = -1;
    size_t k = Byte();
    if (remaining_ <= static_cast<int>(k) || k > data_.size() - pos_) {
      Damaged("line runs past its length!");
    }
    remaining_ -= static_cast<int>(k);
    if (quoted) out_ += '"';
    for (size_t i = 0; i < k; ++i) {
      auto c = static_cast<char>(HandheldToPcChar(data_[pos_ + i]));
      out_ += c;
      if (quoted && c == '"') out_ += '"';
    }
    pos_ += k;
    if (quoted) out_ += '"';
  }

  void Token(uint16_t c, int reported) {
    // A separator in front of REM, ELSE or ! is not listed; the token after it takes its place.
    if (c == code::kSeparator && pos_ < data_.size()) {
      uint8_t next = data_[pos_];
      if (next == code::kRem || next == code::kElse || next == code::kBang) {
        c = Byte();
        reported = c * 256;
      }
    }
    const std::optional<std::string_view> found = tokens_.Find(c);
    if (!found) {
      RaiseConversionError(kBasicDecompressor, reported, "illegal token!", row_, 0, file_);
    }
    const std::string_view text = *found;

    // An opening parenthesis straight after a logical operator gets a blank, as in "NOT (". A name
    // in between clears the flag, so "NOT A(1)" keeps its parenthesis close.
    if (c == code::kOr || c == code::kAnd || c == code::kXor || c == code::kNot) {
      afterOperator_ = true;
    } else if (c == code::kOpenParen && afterOperator_) {
      out_ += ' ';
      afterOperator_ = false;
    } else {
      afterOperator_ = false;
    }

    if (c == code::kRem || c == code::kBang) {
      inRemark_ = true;
    } else if (c == code::kCloseParen) {
      afterParen_ = true;
    } else if (c == code::kStep) {
      afterStep_ = true;
    } else if (c == code::kElse || c == code::kThen || c == code::kOr || c == code::kAnd ||
               c == code::kXor || c == code::kUsing) {
      // The closing parenthesis set b_ to 2, so Blank would write nothing; this yields "A(1)
      // THEN". The minus after STEP needs the same help for "STEP -1".
      if (afterParen_) {
        out_ += ' ';
        afterParen_ = false;
      }
    } else if (c == code::kMinus) {
      if (afterStep_) {
        out_ += ' ';
        afterStep_ = false;
      }
    } else {
      afterParen_ = afterStep_ = false;
    }

    if (!text.empty() && StartsWord(text[0])) {
      Blank();
      b_ = 1;
    } else {
      // A token file line may give a code an empty text, which then counts as a symbol.
      char first = text.empty() ? '\0' : text[0];
      // "<" then ">" or "=", and ">" then "=", would read back as one token.
      bool joins = (lastToken_ == code::kLess && (first == '>' || first == '=')) ||
                   (lastToken_ == code::kGreater && first == '=');
      if (first == '#' || joins) out_ += ' ';
      b_ = 2;
    }
    out_ += text;
    lastToken_ = c;
  }

  std::span<const uint8_t> data_;
  const std::string& file_;
  const BasicTokenTexts& tokens_;
  std::array<std::string, 128> names_;
  std::array<bool, 128> known_{};
  std::string out_;
  size_t pos_ = 0;
  int remaining_ = 0;
  uint16_t lineNumber_ = 0;
  uint32_t row_ = 0;
  int b_ = 2;
  bool afterOperator_ = false;
  bool afterParen_ = false;
  bool afterStep_ = false;
  bool inRemark_ = false;
  int lastToken_ = -1;
};

}  // namespace

bool DecompressorVocabulary(std::string_view sourceName) {
  std::string ext = UpperExtension(sourceName);
  return ext == "B60" || ext == "S60";
}

std::string DecompressBasic(std::span<const uint8_t> program, const std::string& sourceName,
                            bool qx60Vocabulary, const ConversionEnv& env) {
  BasicTokenTexts tokens(qx60Vocabulary, env.tokenFile, env.info);
  return Lister(program, sourceName, tokens).Run();
}

}  // namespace vexil
