// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/pascal_decompressor.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "convert/format.h"
#include "convert/pascal_tokens.h"
#include "convert/source_lines.h"

namespace vexil {
namespace {

// Lists a tokenised Pascal program as source text. Run checks the file's mark, loads the
// identifier names from behind the line records, then calls ListLine for successive records up to
// the end mark. Item reads an element and either writes it itself or passes its code to Token.
// Blanks are not stored between elements, so b_ and the after flags remember what was written last
// and decide where one is needed. Reads inside a record go through Next, which stops at lineEnd_.
class Lister {
 public:
  Lister(std::span<const uint8_t> p, const std::string& sourcePath, const ConversionEnv& env)
      : p_(p), sourcePath_(sourcePath), hide_(env.options.hideLnp) {}

  std::string Run() {
    if (p_.size() < 2 || !IsPascalMark(static_cast<uint16_t>(p_[0] | p_[1] << 8))) {
      throw ConversionError(ErrorRec{0, 0, sourcePath_, ""});
    }
    if (p_.size() < 5) Damaged();
    // The names have to be loaded before the first line is listed. They start behind the five
    // header bytes and the line area, whose length is at offset 3.
    ReadIdentifiers(Word(3) + 5u);
    out_.reserve(p_.size() * 3);
    pos_ = 5;
    uint16_t number = NextWord();
    while (number != 32767) {
      ListLine(number);
      number = NextWord();
    }
    return std::move(out_);
  }

 private:
  [[noreturn]] void Damaged() const {
    RaiseConversionError(kPascalDecompressor, static_cast<int>(counter_), "damaged program file!",
                         counter_, 0, sourcePath_);
  }

  // Checks against the end of the file and not lineEnd_, because line numbers and the header lie
  // outside the records' counted length.
  uint16_t Word(size_t at) const {
    if (at + 2 > p_.size()) Damaged();
    return static_cast<uint16_t>(p_[at] | p_[at + 1] << 8);
  }
  uint8_t Next() {
    if (pos_ >= p_.size() || pos_ >= lineEnd_) Damaged();
    return p_[pos_++];
  }
  uint16_t NextWord() {
    uint16_t w = Word(pos_);
    pos_ += 2;
    return w;
  }

  void ReadIdentifiers(size_t at) {
    static constexpr std::string_view kPredefined[] = {"INPUT", "OUTPUT", "KEYBOARD"};
    for (size_t c = 0; c < 3; ++c)
      names_[c + 1] = kPredefined[c];
    if (at >= p_.size()) Damaged();
    size_t count = p_[at++];
    for (size_t i = 0; i < count; ++i) {
      if (at >= p_.size()) Damaged();
      size_t k = p_[at++];
      if (k == 0) break;
      if (at + k > p_.size()) Damaged();
      // Names are stored from the highest code down: with a count of 5, the first entry has code 4
      // and the next code 3. A length of 0 ends the table early.
      size_t code = count - 1 - i;
      std::string name;
      for (size_t j = 0; j < k; ++j) {
        // The top bit of a name's last character is not part of the text and is masked off.
        auto c = static_cast<uint8_t>(p_[at + j] & (j + 1 == k ? 0x7F : 0xFF));
        name += static_cast<char>(std::tolower(c));
      }
      at += k;
      // names_ has 128 places and code 0 ends a line, so entries outside 1 to 127 are read past
      // but not kept.
      if (code < 1 || code > 127) continue;
      if (name == "input" || name == "output" || name == "keyboard") {
        for (char& ch : name)
          ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      }
      names_[code] = std::move(name);
    }
  }

  void Blank() { out_ += ' '; }
  // Words, strings and numbers need a blank between them, while a symbol before or after them
  // needs none: x:=5 but begin x.
  void BlankIfWord() {
    if (b_ < 2) Blank();
  }

  void ListLine(uint16_t number) {
    ++counter_;
    if (counter_ > 1) out_ += "\r\n";
    if (!hide_) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%5u", number);
      out_ += buf;
    }
    // The length byte is read before the record's end is known, so the bound is opened to the
    // whole file first.
    lineEnd_ = p_.size();
    uint8_t length = Next();
    // The length counts from its own byte, as the compressor writes it, so a valid record has at
    // least 2.
    size_t lineStart = pos_ - 1;
    lineEnd_ = lineStart + length;
    if (length < 2 || lineEnd_ > p_.size()) Damaged();
    uint8_t indent = Next();
    // One blank of the stored indent separates the line number from the text and goes when the
    // number is hidden.
    if (hide_ && indent > 0) --indent;
    out_.append(indent, ' ');
    b_ = 2;
    afterSeparator_ = afterOperator_ = afterParen_ = afterBracket_ = false;
    while (pos_ < lineEnd_)
      Item();
    lineEnd_ = p_.size();
  }

  void Item() {
    uint8_t t = Next();
    if (t == 0x00) return;
    // The blank after a colon or semicolon waits for the next element, so none is left at the end
    // of a line. Integers and labels go without it, which keeps x:5 together.
    if (afterSeparator_ && t != pas::kLabel && t != pas::kInteger) Blank();
    afterSeparator_ = false;
    if (t == 0xE2 || t == 0xE4 || t == 0xFF) {
      uint8_t s = Next();
      Token(static_cast<uint16_t>(t | s << 8));
    } else if (t >= 0x01 && t <= 0x7F) {
      const std::string& name = names_[t];
      if (name.empty()) {
        RaiseConversionError(kPascalDecompressor, static_cast<int>(counter_),
                             "undefined identifier!", counter_, 0, sourcePath_);
      }
      BlankIfWord();
      b_ = 1;
      out_ += name;
    } else if (t == pas::kLabel || t == pas::kInteger) {
      uint16_t v = static_cast<uint16_t>(Next() | Next() << 8);
      BlankIfWord();
      out_ += std::to_string(v);
      b_ = 0;
    } else if (t >= 0xF2 && t <= 0xF8) {
      // The low half of the lead byte is the number of bytes that follow, 2 to 8 here.
      size_t n = t & 0x0F;
      if (pos_ + n > lineEnd_) Damaged();
      BlankIfWord();
      size_t start = out_.size();
      try {
        AppendRealConstant(out_, p_.subspan(pos_, n));
      } catch (const Error&) {
        Damaged();
      }
      pos_ += n;
      std::string_view text(out_.data() + start, out_.size() - start);
      // A real has to keep a point with digits on both sides: 5 becomes 5.0 and .5 becomes 0.5.
      // Without the point the compressor would read an integer.
      if (text.find('.') == std::string_view::npos) {
        out_ += ".0";
      } else if (text.front() == '.') {
        out_.insert(start, 1, '0');
      }
      b_ = 0;
    } else if (t == pas::kString) {
      BlankIfWord();
      b_ = 1;
      out_ += '\'';
      uint8_t k = Next();
      for (uint8_t i = 0; i < k; ++i) {
        auto c = static_cast<char>(HandheldToPcChar(Next()));
        out_ += c;
        // A quote inside the string is doubled, which the compressor reads back as one.
        if (c == '\'') out_ += '\'';
      }
      out_ += '\'';
    } else {
      Token(t);
    }
  }

  void Token(uint16_t c) {
    std::string_view text = PascalTokens().Text(c);
    if (text.empty()) {
      RaiseConversionError(kPascalDecompressor, static_cast<int>(counter_), "illegal token!",
                           counter_, 0, sourcePath_);
    }
    // An opening parenthesis normally follows without a blank; directly after OR, AND or NOT it
    // gets one, as in not (a.
    if (c == pas::kOr || c == pas::kAnd || c == pas::kNot) {
      afterOperator_ = true;
    } else if (c == pas::kOpenParen && afterOperator_) {
      Blank();
      afterOperator_ = false;
    } else {
      afterOperator_ = false;
    }
    if (c == pas::kCloseBracket) {
      afterBracket_ = true;
    } else if (c == pas::kCloseParen) {
      afterParen_ = true;
    } else if (c == pas::kOf || c == pas::kElse || c == pas::kDo || c == pas::kThen ||
               c == pas::kOr || c == pas::kAnd || c == pas::kDiv || c == pas::kMod) {
      // A closing parenthesis or bracket leaves b_ at 2, so BlankIfWord would add nothing before
      // these words. The blank is added here, as in (a) then.
      if (afterParen_) {
        Blank();
        afterParen_ = false;
      } else if (afterBracket_) {
        Blank();
        afterBracket_ = false;
      }
    } else {
      afterParen_ = afterBracket_ = false;
    }
    char first = text.front();
    if (std::isalpha(static_cast<unsigned char>(first)) || first == '@' || first == '_') {
      BlankIfWord();
      b_ = 1;
    } else {
      if (first == '#') Blank();
      b_ = 2;
    }
    out_ += text;
    if (c == pas::kColon || c == pas::kSemicolon) afterSeparator_ = true;
    // The comment's length and text follow its opening token. The closing token is read as the
    // next item.
    if (c == pas::kOpenStar || c == pas::kOpenBrace) {
      uint8_t k = Next();
      for (uint8_t i = 0; i < k; ++i)
        out_ += static_cast<char>(HandheldToPcChar(Next()));
    }
  }

  // A view of the caller's bytes, which have to outlive the Lister.
  std::span<const uint8_t> p_;
  const std::string& sourcePath_;
  bool hide_;
  // Indexed by identifier code; an empty name means the code is undefined.
  std::array<std::string, 128> names_;
  size_t pos_ = 0;
  size_t lineEnd_ = 0;
  // Counts records from 1 for the error messages; it is not the Pascal line number.
  uint32_t counter_ = 0;
  // What was written last: 0 a number, 1 a word or string, 2 a symbol or nothing yet on this line.
  int b_ = 2;
  bool afterSeparator_ = false, afterOperator_ = false, afterParen_ = false, afterBracket_ = false;
  std::string out_;
};

}  // namespace

std::string DecompressPascal(std::span<const uint8_t> program, const std::string& sourcePath,
                             const ConversionEnv& env) {
  return Lister(program, sourcePath, env).Run();
}

}  // namespace vexil
