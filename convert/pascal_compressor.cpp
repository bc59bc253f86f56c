// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/pascal_compressor.h"
#include "common/vexil/ascii.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "convert/basic_compressor.h"
#include "convert/format.h"
#include "convert/pascal_tokens.h"
#include "convert/source_lines.h"

namespace vexil {
namespace {

// Turns Pascal source into a tokenised program file. Run finds out whether the source carries line
// numbers, then Line builds a record for a source line by calling Item until the text is used up.
// Item recognises words, strings, numbers, symbols and comments and has their bytes appended to
// out_. Identifiers get codes in order of first use, and their names follow the records as a
// table. Lengths are written into their reserved places once known. Parenthesis counts and the
// heading state carry over from line to line.
constexpr size_t kMaxProgram = 7700;

// Control characters count as blanks. Without the cast, characters from 0x80 up could be negative
// and pass as blanks too.
bool IsBlank(char c) {
  return static_cast<uint8_t>(c) <= ' ';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsWordStart(char c) {
  char u = UpperAscii(c);
  return (u >= 'A' && u <= 'Z') || u == '_';
}
bool IsWordChar(char c) {
  return IsWordStart(c) || IsDigit(c);
}

// The length of the longest decimal number at the start of s: digits, an optional point with
// digits, an optional exponent. A point that ends it is not part of it (1..5 is 1, "..", 5).
size_t NumberLength(std::string_view s) {
  // The text has to start with a digit, which both callers make sure of; otherwise s[i - 1] below
  // would read in front of it.
  size_t i = 0;
  while (i < s.size() && IsDigit(s[i]))
    ++i;
  if (i < s.size() && s[i] == '.') {
    size_t j = i + 1;
    while (j < s.size() && IsDigit(s[j]))
      ++j;
    i = j;
  }
  // An exponent counts when a digit follows it: 1.5E+ gives length 3 and leaves E+ for the next
  // items.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j]))
        ++j;
      i = j;
    }
  }
  if (s[i - 1] == '.') --i;
  return i;
}

// The kind of element written last in the record. Token needs it to recognise an integer directly
// before a colon.
enum class Kind { None, Integer, Other };

class Compressor {
 public:
  Compressor(const std::string& sourcePath, const ConversionEnv& env)
      : sourcePath_(sourcePath), remIndent_(env.options.remIndent) {
    // These take codes 1, 2 and 3, the same codes the decompressor presets for them.
    for (std::string_view n : {"INPUT", "OUTPUT", "KEYBOARD"})
      NewIdentifier(std::string(n));
    // KEYBOARD fills the 8 significant characters, so without this entry Identifier would report
    // its first use as a truncation clash.
    longNames_.insert("KEYBOARD");
  }

  std::vector<uint8_t> Run(std::span<const uint8_t> source) {
    std::vector<std::string_view> lines = SplitSourceLines(source);
    // The first line that is not empty decides for the whole source: a digit after its leading
    // blanks means numbered lines.
    for (std::string_view l : lines) {
      if (l.empty()) continue;
      size_t i = 0;
      while (i < l.size() && IsBlank(l[i]))
        ++i;
      numbered_ = i < l.size() && IsDigit(l[i]);
      break;
    }
    // Line adds 10 before use, so unnumbered lines become 100, 110, 120 and so on.
    lastNumber_ = numbered_ ? 0 : 90;
    // The last two bytes hold the place for the length of the line area, known after the loop.
    out_ = {0x0F, 0x01, 0x03, 0x00, 0x00};
    out_.reserve(source.size() + 256);
    for (size_t r = 0; r < lines.size(); ++r) {
      row_ = static_cast<uint32_t>(r + 1);
      Line(lines[r]);
    }
    // The first two bytes read as line number 32767, the mark at which the decompressor stops.
    // Source line numbers therefore end at 32766.
    out_.insert(out_.end(), {0xFF, 0x7F, 0x00});
    AppendIdentifierTable(out_, static_cast<uint8_t>(nextCode_), stack_);
    // The 3 is the end mark. The length goes in low byte first, so 300 becomes 2C 01. The five
    // header bytes and the identifier table are not in it, and so do not count towards the size
    // limit.
    size_t s = lineArea_ + 3;
    out_[3] = static_cast<uint8_t>(s & 0xFF);
    out_[4] = static_cast<uint8_t>((s >> 8) & 0xFF);
    if (s > kMaxProgram) {
      RaiseConversionError(kPascalCompressor, 0, "program size exceeds 7.7kB!", row_, 0,
                           sourcePath_);
    }
    return std::move(out_);
  }

 private:
  [[noreturn]] void Fail(const std::string& text, size_t col) const {
    RaiseConversionError(kPascalCompressor, static_cast<int>(messageLine_), text, row_,
                         static_cast<uint32_t>(col), sourcePath_);
  }

  void Line(std::string_view raw) {
    size_t end = raw.size();
    while (end > 0 && IsBlank(raw[end - 1]))
      --end;
    s_ = raw.substr(0, end);
    // An unnumbered source keeps its blank lines as records without content.
    if (numbered_ && s_.empty()) return;
    i_ = 0;
    // Done before the length is measured, so indentation that is removed does not count towards
    // the line limit.
    if (remIndent_) {
      while (i_ < s_.size() && IsBlank(s_[i_]))
        ++i_;
    }
    size_t length = s_.size() - i_;
    if (numbered_) {
      size_t k = i_;
      while (k < s_.size() && IsBlank(s_[k]))
        ++k;
      // Serves the length message below until the line number itself has been parsed.
      messageLine_ = EncodeIntegerConstant(s_.substr(k));
    } else {
      messageLine_ = row_;
    }
    if (length > (numbered_ ? 80u : 75u)) Fail("line too long!", s_.size());

    size_t skipped = SkipBlanks();
    if (numbered_) {
      if (i_ >= s_.size() || !IsDigit(s_[i_])) {
        messageLine_ = row_;
        Fail("no line number present!", 0);
      }
      std::string_view text = s_.substr(i_, NumberLength(s_.substr(i_)));
      i_ += text.size();
      uint32_t number = LeadingValue(text);
      if (number > 32766) Fail(std::string(text) + " range check error", i_);
      // Line numbers have to rise: a line numbered 0, or not above the last one kept, is left out
      // without a message.
      if (number <= lastNumber_) return;
      lastNumber_ = number;
      messageLine_ = number;
      size_t blanks = SkipBlanks();
      StartRecord(number, remIndent_ ? 1 : blanks);
    } else {
      lastNumber_ += 10;
      // The extra 1 is the blank between line number and text: two leading blanks are stored as 3,
      // and a listing with hidden numbers takes one off again.
      StartRecord(lastNumber_, skipped + 1);
    }
    while (i_ < s_.size()) {
      Item();
      SkipBlanks();
    }
    out_.push_back(0x00);
    // Counts the length byte, the indent, the content and the closing 0, but not the two number
    // bytes. An empty line gives 3 and occupies 5 bytes.
    size_t p = out_.size() - recordStart_;
    if (p > 255) Fail("line too long!", s_.size());
    out_[recordStart_] = static_cast<uint8_t>(p);
    lineArea_ += p + 2;
  }

  // Stops at the first character that is not a digit. Holding the value at 1000000 keeps a long
  // row of digits from overflowing while it still fails the range checks.
  static uint32_t LeadingValue(std::string_view text) {
    uint32_t v = 0;
    for (char c : text) {
      if (!IsDigit(c)) break;
      v = std::min<uint32_t>(v * 10 + static_cast<uint32_t>(c - '0'), 1000000);
    }
    return v;
  }

  size_t SkipBlanks() {
    size_t from = i_;
    while (i_ < s_.size() && IsBlank(s_[i_]))
      ++i_;
    return i_ - from;
  }

  // recordStart_ marks the length byte, which Line fills in when the record is complete. Resetting
  // last_ keeps an integer at the end of one line from becoming a label through a colon that opens
  // the next.
  void StartRecord(uint32_t number, size_t indent) {
    out_.push_back(static_cast<uint8_t>(number & 0xFF));
    out_.push_back(static_cast<uint8_t>(number >> 8));
    recordStart_ = out_.size();
    out_.push_back(0x00);
    out_.push_back(static_cast<uint8_t>(std::min<size_t>(indent, 255)));
    last_ = Kind::None;
  }

  void Token(uint16_t code) {
    if (code >= 256) {
      out_.push_back(static_cast<uint8_t>(code & 0xFF));
      out_.push_back(static_cast<uint8_t>(code >> 8));
      last_ = Kind::Other;
      return;
    }
    // An integer constant directly before ":" outside parentheses is a statement or CASE label.
    if (code == pas::kColon && parens_ == 0 && last_ == Kind::Integer) {
      // The lead byte alone changes; the two value bytes behind it have the same layout for both
      // kinds.
      out_[lastInteger_] = pas::kLabel;
    }
    out_.push_back(static_cast<uint8_t>(code));
    last_ = Kind::Other;
    switch (code) {
      case pas::kProcedure:
      case pas::kFunction:
        // Semicolons separate parameters inside a heading's parentheses, so the balance check
        // below is suspended until BEGIN.
        inHeading_ = true;
        break;
      case pas::kOpenParen:
        ++parens_;
        break;
      case pas::kCloseParen:
        --parens_;
        break;
      case pas::kOpenBracket:
        ++brackets_;
        break;
      case pas::kCloseBracket:
        --brackets_;
        break;
      case pas::kBegin:
        inHeading_ = false;
        break;
      default:
        break;
    }
    if (!inHeading_ && (code == pas::kBegin || code == pas::kSemicolon || code == pas::kEnd ||
                        code == pas::kEndDot)) {
      if (parens_ != 0) Fail("parenthesis error", s_.size());
      if (brackets_ != 0) Fail("brackets error", s_.size());
    }
  }

  // The code and the place in stack_ advance together: the name with code n is stack_[n - 1].
  void NewIdentifier(std::string_view key) {
    codes_[PackText(key)] = static_cast<uint8_t>(nextCode_++);
    stack_.emplace_back(key);
  }

  void Identifier(std::string_view word) {
    std::string_view key = word.substr(0, 8);
    auto it = codes_.find(PackText(key));
    if (it != codes_.end()) {
      // CUSTOMERNAME and CUSTOMERCODE share the key CUSTOMER; whichever comes second is missing
      // from longNames_ and is refused. A word under 8 characters equals its key, so it cannot
      // clash this way.
      if (word.size() >= 8 && !longNames_.count(std::string(word))) {
        Fail("duplicate identifier " + std::string(word) + " due to truncation", i_);
      }
      out_.push_back(it->second);
    } else {
      // Codes run from 1 to 126. The predefined names take three, which leaves 123 for the
      // program.
      if (nextCode_ > 126) Fail("maximum number of identifiers exceeded!", i_);
      if (word.size() >= 8) longNames_.insert(std::string(word));
      out_.push_back(static_cast<uint8_t>(nextCode_));
      NewIdentifier(key);
    }
    last_ = Kind::Other;
  }

  // Text up to `close`, mapped to the handheld's characters; false when the line ends first.
  bool Enclosed(std::string_view close, std::string& text) {
    // A comment has to close on the line where it opens. On failure i_ stays where it was.
    size_t at = s_.find(close, i_);
    if (at == std::string_view::npos) return false;
    for (size_t k = i_; k < at; ++k) {
      text += static_cast<char>(PcToHandheldChar(static_cast<uint8_t>(s_[k])));
    }
    i_ = at + close.size();
    return true;
  }

  // The text length has to fit one byte, which the line limit of 80 characters ensures.
  void Bytes(uint8_t lead, const std::string& text) {
    out_.push_back(lead);
    out_.push_back(static_cast<uint8_t>(text.size()));
    out_.insert(out_.end(), text.begin(), text.end());
  }

  void Item() {
    char c = s_[i_];
    if (IsWordStart(c)) {
      // Lines are at most 80 characters, so a word fits the buffer.
      char buf[256];
      size_t n = 0;
      while (i_ < s_.size() && IsWordChar(s_[i_]) && n < sizeof buf)
        buf[n++] = UpperAscii(s_[i_++]);
      std::string_view word(buf, n);
      // Tested before the token table, which would take END alone and leave the point as a
      // separate symbol.
      if (word == "END" && i_ < s_.size() && s_[i_] == '.') {
        ++i_;
        Token(pas::kEndDot);
        return;
      }
      uint16_t code = 0;
      if (PascalTokens().Code(word, code)) {
        Token(code);
      } else {
        Identifier(word);
      }
      return;
    }
    if (c == '\'') {
      std::string text;
      ++i_;
      while (true) {
        if (i_ >= s_.size()) Fail("lexical string not terminated", s_.size());
        if (s_[i_] == '\'') {
          // Two quotes inside a string stand for one, so 'it''s' is stored as 4 characters.
          if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
            text += '\'';
            i_ += 2;
            continue;
          }
          ++i_;
          break;
        }
        text += static_cast<char>(PcToHandheldChar(static_cast<uint8_t>(s_[i_++])));
      }
      Bytes(pas::kString, text);
      last_ = Kind::Other;
      return;
    }
    if (IsDigit(c)) {
      Number();
      return;
    }
    size_t n = 1;
    if (i_ + 1 < s_.size()) {
      std::string_view two = s_.substr(i_, 2);
      // Pairs are tried before single characters, or := would split into a colon and an equals
      // sign.
      if (two == "<>" || two == "<=" || two == ">=" || two == ":=" || two == "(*" || two == "..") {
        n = 2;
      }
    }
    std::string sym(s_.substr(i_, n));
    i_ += n;
    uint16_t code = 0;
    if (!PascalTokens().Code(sym, code)) Fail(sym + ": illegal token!", i_);
    if (code == pas::kOpenBrace || code == pas::kOpenStar) {
      std::string text;
      if (!Enclosed(code == pas::kOpenBrace ? "}" : "*)", text)) {
        Fail(sym + ": comment not closed!", s_.size());
      }
      // The low half of the code comes first, then the high half as lead byte of the length and
      // text, then the closing token.
      out_.push_back(static_cast<uint8_t>(code & 0xFF));
      Bytes(static_cast<uint8_t>(code >> 8), text);
      out_.push_back(
          static_cast<uint8_t>(code == pas::kOpenBrace ? pas::kCloseBrace : pas::kCloseStar));
      last_ = Kind::Other;
      return;
    }
    Token(code);
  }

  void Number() {
    std::string text(s_.substr(i_, NumberLength(s_.substr(i_))));
    i_ += text.size();
    if (text.find('.') != std::string::npos) {
      RealConstant r;
      try {
        r = EncodeRealConstant(text);
      } catch (const Error&) {
        Fail(text + " real constant exceeds range", i_);
      }
      // The high half marks a real constant. The low half is kept, and the decompressor reads it
      // as the number of bytes that follow: F3 has three.
      r.bytes[0] = static_cast<uint8_t>(0xF0 | (r.bytes[0] & 0x0F));
      out_.insert(out_.end(), r.bytes.begin(), r.bytes.begin() + static_cast<ptrdiff_t>(r.size));
      last_ = Kind::Other;
      return;
    }
    if (text.find_first_of("eE") == std::string::npos) {
      uint32_t v = LeadingValue(text);
      if (v > 32767) Fail(text + " range check error", i_);
      Integer(static_cast<uint16_t>(v));
      return;
    }
    // An exponent without a point still makes an integer: its whole value must fit.
    double value = std::strtod(text.c_str(), nullptr);
    // 2E3 gives 2000 and passes. 4E4 gives 40000 and fails the range test, and 25E-1 gives 2.5 and
    // fails the test for a whole number.
    if (!(value <= 32767.0) || value != std::floor(value)) {
      Fail(text + " range check error", i_);
    }
    Integer(static_cast<uint16_t>(value));
  }

  // Keeps the position of the lead byte so that Token can turn the constant into a label when a
  // colon follows.
  void Integer(uint16_t v) {
    lastInteger_ = out_.size();
    out_.push_back(pas::kInteger);
    out_.push_back(static_cast<uint8_t>(v & 0xFF));
    out_.push_back(static_cast<uint8_t>(v >> 8));
    last_ = Kind::Integer;
  }

  const std::string& sourcePath_;
  bool remIndent_;
  bool numbered_ = false;
  uint32_t lastNumber_ = 0;
  uint32_t row_ = 0;
  uint32_t messageLine_ = 0;
  std::string_view s_;
  size_t i_ = 0;
  size_t recordStart_ = 0;
  // Total size of the finished records, including their two number bytes.
  size_t lineArea_ = 0;
  int parens_ = 0;
  int brackets_ = 0;
  bool inHeading_ = false;
  Kind last_ = Kind::None;
  // Index into out_; it is meaningful while last_ is Integer.
  size_t lastInteger_ = 0;
  std::unordered_map<uint64_t, uint8_t> codes_;  // packed first 8 characters → code
  // Full spellings of accepted names with 8 or more characters, used to detect clashes after
  // cutting.
  std::unordered_set<std::string> longNames_;
  std::vector<std::string> stack_;
  unsigned nextCode_ = 1;
  std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> CompressPascal(std::span<const uint8_t> source, const std::string& sourcePath,
                                    const ConversionEnv& env) {
  // Run works on views into this string, so it has to stay alive until Run returns.
  std::string text =
      SourceTextToAnsi({reinterpret_cast<const char*>(source.data()), source.size()});
  return Compressor(sourcePath, env)
      .Run({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

}  // namespace vexil
