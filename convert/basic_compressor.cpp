// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/basic_compressor.h"
#include "common/vexil/ascii.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <unordered_map>

#include "common/vexil/error.h"
#include "convert/basic_tokens.h"
#include "convert/format.h"

namespace vexil {

namespace {

namespace code = basic_code;

constexpr size_t kMaxWord = 15;
constexpr size_t kMaxLine = 80;
constexpr size_t kMaxProgram = 40960;
constexpr int kFirstIdentifier = 32;
constexpr int kIdentifierLimit = 127;

// Character classes by table: the scanner asks them for nearly every byte, and a chain of
// comparisons there costs more in mispredicted branches than in instructions.
enum CharClass : uint8_t {
  kBlank = 1,      // blanks and control characters
  kDigit = 2,      // 0-9
  kWordStart = 4,  // letters, '@' and '_'
  kDollar = 8,     // '$', which may end a word
};

constexpr std::array<uint8_t, 256> kCharClasses = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c <= 32; ++c)
    t[static_cast<size_t>(c)] = kBlank;
  for (int c = '0'; c <= '9'; ++c)
    t[static_cast<size_t>(c)] = kDigit;
  for (int c = 'A'; c <= 'Z'; ++c) {
    t[static_cast<size_t>(c)] = kWordStart;
    t[static_cast<size_t>(c + 32)] = kWordStart;
  }
  t['@'] = t['_'] = kWordStart;
  t['$'] = kDollar;
  return t;
}();

bool HasClass(char c, uint8_t classes) {
  return (kCharClasses[static_cast<unsigned char>(c)] & classes) != 0;
}
bool IsBlankOrControl(char c) {
  return HasClass(c, kBlank);
}
bool IsDigit(char c) {
  return HasClass(c, kDigit);
}
bool IsWordStart(char c) {
  return HasClass(c, kWordStart);
}
bool IsWordChar(char c) {
  return HasClass(c, kWordStart | kDigit | kDollar);
}
bool IsNameChar(char c) {
  return HasClass(c, kWordStart | kDigit);
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlankOrControl(s.back()))
    s.remove_suffix(1);
  return s;
}
std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlankOrControl(s.front()))
    s.remove_prefix(1);
  return s;
}

// The longest beginning of s that reads as a decimal number; empty when it has no digit before
// its exponent.
size_t NumberLength(std::string_view s) {
  size_t i = 0;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i]))
    ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i]))
      ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j]))
        ++j;
      i = j;
    }
  }
  return i;
}

struct Reference {
  uint16_t number;  // the line referred to
  uint16_t line;    // the line that holds the reference
  uint32_t synrow;
  uint32_t syncol;  // the column behind the reference
};

// How a text item is stored: quoted or unquoted, and whether it is a remark, which stands apart
// from what comes before it.
enum class TextKind { Quoted, Text, Remark };

// The handheld's character for every PC byte, so that text runs are mapped without a call each.
const std::array<uint8_t, 256>& HandheldChars() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (size_t i = 0; i < t.size(); ++i)
      t[i] = PcToHandheldChar(static_cast<uint8_t>(i));
    return t;
  }();
  return table;
}

class Compressor {
 public:
  Compressor(const std::string& file, const BasicKeywordMap& keywords, const ConversionEnv& env)
      : file_(file), keywords_(keywords), env_(env) {}

  std::vector<uint8_t> Run(std::string_view text) {
    out_.reserve(text.size() + 256);
    out_ = {0x80, 0x03, 0x00, 0x00};
    uint32_t row = 0;
    while (!text.empty()) {
      size_t eol = text.find('\n');
      std::string_view line = text.substr(0, eol);
      text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
      ++row;
      CompressLine(line, row);
    }
    CheckParentheses();

    for (int b : {0xFF, 0x7F, 0x03, 0x86, 0x00})
      out_.push_back(static_cast<uint8_t>(b));
    AppendIdentifierTable(out_, static_cast<uint8_t>(nextIdentifier_), stack_);

    size_t s = lineArea_ + 5;
    if (s > kMaxProgram) {
      RaiseConversionError(kBasicCompressor, lastNumber_, "program size exceeds 40kB!", lastRow_, 0,
                           file_);
    }
    out_[2] = static_cast<uint8_t>(s & 0xFF);
    out_[3] = static_cast<uint8_t>(s >> 8);

    if (env_.options.checkLineNumbers) {
      for (const auto& ref : refs_) {
        if (!defined_.test(ref.number)) {
          RaiseConversionError(kBasicCompressor, ref.line,
                               "linenumber " + std::to_string(ref.number) + " not found!",
                               ref.synrow, ref.syncol, file_);
        }
      }
    }
    return std::move(out_);
  }

 private:
  [[noreturn]] void Fail(std::string_view text, uint32_t col) {
    RaiseConversionError(kBasicCompressor, lineNumber_, text, row_, col, file_);
  }
  [[noreturn]] void Fail(std::string_view text) { Fail(text, Column()); }
  uint32_t Column() const { return static_cast<uint32_t>(lineLength_ - rest_.size()); }

  // A depth left over from the last line written is that line's fault.
  void CheckParentheses() {
    if (depth_ != 0) {
      RaiseConversionError(kBasicCompressor, lastNumber_, "parenthesis error", lastRow_,
                           static_cast<uint32_t>(lastLength_), file_);
    }
  }

  void CompressLine(std::string_view raw, uint32_t row) {
    std::string_view line = TrimRight(raw);
    if (line.empty()) return;
    row_ = row;
    lineLength_ = line.size();
    CheckParentheses();
    rest_ = TrimLeft(line);
    lineNumber_ = 0;
    if (env_.checkLineLength && rest_.size() > kMaxLine) {
      lineNumber_ = EncodeIntegerConstant(rest_);
      Fail("line too long!", static_cast<uint32_t>(lineLength_));
    }
    lineNumberMode_ = true;
    listMode_ = false;
    dataMode_ = false;

    // The line number is read like any item but not written: it goes into the line's header.
    atLineStart_ = true;
    lineRefRead_ = false;
    Next();
    atLineStart_ = false;
    if (!lineRefRead_) {
      RaiseConversionError(kBasicCompressor, static_cast<int>(row), "no line number present!", row,
                           0, file_);
    }
    if (!lineNumberValid_) {
      lineNumber_ = 0;
      Fail("line number exceeds 32766!");
    }
    uint16_t n = lineRef_;
    if (n <= previousLine_) return;  // a duplicate or out of order: left out without a message
    previousLine_ = n;
    lineNumber_ = n;
    defined_.set(n);
    size_t lengthAt = out_.size() + 2;
    Put(static_cast<uint8_t>(n & 0xFF));
    Put(static_cast<uint8_t>(n >> 8));
    Put(0);
    bodyStart_ = out_.size();
    oversized_ = 0;
    // Each item writes its bytes as it is read.
    while (Next()) {
    }
    Put(0x00);
    size_t p = out_.size() - lengthAt + oversized_;
    // The length byte holds the whole record; a longer line cannot be stored.
    if (p > 255) Fail("line too long!", static_cast<uint32_t>(lineLength_));
    out_[lengthAt] = static_cast<uint8_t>(p);
    lineArea_ += p + 2;
    lastNumber_ = lineNumber_;
    lastRow_ = row_;
    lastLength_ = lineLength_;
  }

  void Put(uint8_t b) { out_.push_back(b); }

  // Blanks and control characters, as between any two items.
  void SkipBlanks() { rest_ = TrimLeft(rest_); }

  void PutToken(uint16_t c) {
    if (c == code::kElse) {
      Put(0x00);
      Put(code::kElse);
    } else if (c < 256) {
      Put(static_cast<uint8_t>(c));
    } else {
      Put(static_cast<uint8_t>(c & 0xFF));
      Put(static_cast<uint8_t>(c >> 8));
    }
    if (c == code::kOpenParen) ++depth_;
    if (c == code::kCloseParen) --depth_;
    if (c == 0x9F || c == 0xBF) Put(0x00);
  }

  // prefix: the token byte in front of the text (0: none).
  void PutText(TextKind kind, uint8_t prefix, std::string_view text) {
    if (kind == TextKind::Remark && out_.size() > bodyStart_) Put(0x00);
    if (prefix != 0) Put(prefix);
    Put(kind == TextKind::Quoted ? 0xC9 : 0xCA);
    Put(static_cast<uint8_t>(text.size()));
    // Every text item is stored in the handheld's character set, since every one is listed
    // through it; text stored as typed would change at each save and load.
    const auto& chars = HandheldChars();
    size_t at = out_.size();
    out_.resize(at + text.size());
    for (char c : text)
      out_[at++] = chars[static_cast<uint8_t>(c)];
    // A longer text cannot be stored; the line check reports it.
    if (text.size() > 255) oversized_ += 256;
  }

  // Characters up to the closing quote; a doubled quote stands for one. The text is a view into
  // the line or into scratch_.
  std::string_view QuotedString() {
    rest_.remove_prefix(1);
    // Most strings hold no doubled quote and are taken straight from the line.
    bool copied = false;
    for (;;) {
      size_t q = rest_.find('"');
      if (q == std::string_view::npos) {
        rest_ = {};
        Fail("lexical string not terminated", static_cast<uint32_t>(lineLength_));
      }
      std::string_view run = rest_.substr(0, q);
      rest_.remove_prefix(q + 1);
      bool doubled = !rest_.empty() && rest_.front() == '"';
      if (!copied && !doubled) return run;
      if (!copied) scratch_.clear();
      copied = true;
      scratch_.append(run);
      if (!doubled) return scratch_;
      scratch_ += '"';
      rest_.remove_prefix(1);
    }
  }

  void RestAsText(TextKind kind, uint8_t prefix) {
    PutText(kind, prefix, rest_);
    rest_ = {};
  }

  // Reads the next item and writes it; false at the end of the line.
  bool Next() {
    rest_ = TrimLeft(rest_);
    if (rest_.empty()) return false;
    char c = rest_.front();

    if (dataMode_) {
      if (c == ',') {
        rest_.remove_prefix(1);
        PutToken(code::kComma);
      } else if (c == '"') {
        PutText(TextKind::Quoted, 0, QuotedString());
      } else {
        size_t end = rest_.find(',');
        std::string_view value = TrimRight(rest_.substr(0, end));
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end);
        PutText(TextKind::Text, 0, value);
      }
      return true;
    }

    if (IsWordStart(c)) {
      Word();
      return true;
    }
    if (c == '"') {
      PutText(TextKind::Quoted, 0, QuotedString());
      return true;
    }
    if (IsDigit(c) || c == '.') {
      if (size_t len = NumberLength(rest_); len > 0) {
        std::string_view number = rest_.substr(0, len);
        rest_.remove_prefix(len);
        if (lineNumberMode_) {
          const uint16_t target = EncodeIntegerConstant(number);
          if (atLineStart_) {
            lineRef_ = target;
            lineRefRead_ = true;
            lineNumberValid_ = LeadingValue(number) <= 32766;
          } else {
            Put(code::kLineNumber);
            Put(static_cast<uint8_t>(target & 0xFF));
            Put(static_cast<uint8_t>(target >> 8));
            refs_.push_back({target, static_cast<uint16_t>(lineNumber_), row_, Column()});
          }
        } else {
          RealConstant value;
          try {
            value = EncodeRealConstant(number);
          } catch (const Error&) {
            Fail(std::string(number) + " real constant exceeds range");
          }
          out_.insert(out_.end(), value.bytes.begin(),
                      value.bytes.begin() + static_cast<long>(value.size));
        }
        return true;
      }
    }

    size_t len = 1;
    if (rest_.size() > 1 &&
        ((c == '<' && (rest_[1] == '>' || rest_[1] == '=')) || (c == '>' && rest_[1] == '='))) {
      len = 2;
    }
    std::string_view symbol = rest_.substr(0, len);
    rest_.remove_prefix(len);
    int found = keywords_.Find(symbol);
    if (found < 0) Fail(std::string(symbol) + " illegal token!");
    const auto token = static_cast<uint16_t>(found);
    if (token == code::kBang) {
      RestAsText(TextKind::Remark, code::kBang);
    } else {
      PutToken(token);
    }
    if (!(token == code::kComma && listMode_)) lineNumberMode_ = listMode_ = false;
    return true;
  }

  static uint32_t LeadingValue(std::string_view number) {
    uint32_t v = 0;
    for (char c : number) {
      if (!IsDigit(c)) break;
      v = std::min<uint32_t>(v * 10 + static_cast<uint32_t>(c - '0'), 1000000);
    }
    return v;
  }

  void Word() {
    // One pass over the word: its end, its upper-case form and its table key.
    const char* at = rest_.data();
    const size_t available = rest_.size();
    ShortTextKey key;
    wordBuffer_[0] = UpperAscii(at[0]);
    key.Put(0, static_cast<uint8_t>(wordBuffer_[0]));
    size_t len = 1;
    for (; len < available && IsWordChar(at[len]); ++len) {
      if (len < kMaxWord) {
        wordBuffer_[len] = UpperAscii(at[len]);
        key.Put(len, static_cast<uint8_t>(wordBuffer_[len]));
      }
    }
    if (len > kMaxWord) {
      std::string tooLong(rest_.substr(0, len));
      for (char& c : tooLong)
        c = UpperAscii(c);
      rest_.remove_prefix(len);
      Fail(tooLong + " too long!");
    }
    key.SetLength(len);
    word_ = std::string_view(wordBuffer_.data(), len);
    rest_.remove_prefix(len);

    int found = keywords_.Find(word_, key);
    if (found < 0) {
      Identifier(key);
      return;
    }
    auto c = static_cast<uint16_t>(found);
    lineNumberMode_ = c == code::kThen || c == code::kElse || c == code::kGoto ||
                      c == code::kGosub || c == code::kReturn || c == code::kRestore ||
                      c == code::kRun || c == code::kError || c == code::kUsing;
    listMode_ = c == code::kGoto || c == code::kGosub;
    switch (c) {
      case code::kRem:
        if (!rest_.empty() && rest_.front() == ' ') rest_.remove_prefix(1);
        RestAsText(TextKind::Remark, code::kRem);
        return;
      case code::kImage:
        SkipBlanks();
        if (!rest_.empty() && rest_.front() == '"') {
          PutText(TextKind::Quoted, code::kImage, QuotedString());
        } else {
          RestAsText(TextKind::Text, code::kImage);
        }
        return;
      case code::kCall:
      case code::kSub: {
        SkipBlanks();
        size_t n = 0;
        while (n < rest_.size() && IsNameChar(rest_[n]))
          ++n;
        // Without a name nothing would keep a number that follows from being read back as the
        // name ("SUB .0X" lists as "SUB  0 X"), and no handheld runs a nameless CALL or SUB.
        if (n == 0) Fail(std::string(word_) + " Syntax ErrorMsg!");
        scratch_.assign(rest_.data(), n);
        for (char& ch : scratch_)
          ch = UpperAscii(ch);
        rest_.remove_prefix(n);
        PutText(TextKind::Text, static_cast<uint8_t>(c), scratch_);
        return;
      }
      case code::kData:
        dataMode_ = true;
        break;
      case code::kUsing:
        SkipBlanks();
        if (!rest_.empty() && rest_.front() == '#') Fail(std::string(word_) + " Syntax ErrorMsg!");
        break;
      default:
        break;
    }
    PutToken(c);
  }

  void Identifier(const ShortTextKey& key) {
    if (int known = identifiers_.Find(key); known >= 0) {
      Put(static_cast<uint8_t>(known));
      return;
    }
    if (nextIdentifier_ >= kIdentifierLimit) Fail("maximum number of identifiers exceeded!");
    Put(static_cast<uint8_t>(nextIdentifier_));
    identifiers_.Add(word_, static_cast<uint16_t>(nextIdentifier_));
    stack_.emplace_back(word_);
    ++nextIdentifier_;
  }

  const std::string& file_;
  const BasicKeywordMap& keywords_;
  const ConversionEnv& env_;

  std::vector<uint8_t> out_;
  // At most 95 names of up to 15 characters: the table alone holds them.
  static_assert(kIdentifierLimit - kFirstIdentifier < 256 / 2 && kMaxWord <= 15);
  ShortTextTable<256> identifiers_;
  std::vector<std::string> stack_;
  int nextIdentifier_ = kFirstIdentifier;
  // One bit per line number: references are checked by a look-up that takes no search.
  std::bitset<65536> defined_;
  std::vector<Reference> refs_;
  size_t lineArea_ = 0;

  // The line being read.
  std::string_view rest_;
  size_t lineLength_ = 0;
  uint32_t row_ = 0;
  int lineNumber_ = 0;
  bool lineNumberMode_ = true;
  bool lineNumberValid_ = true;
  bool listMode_ = false;
  bool dataMode_ = false;
  bool atLineStart_ = false;  // reading the line's own number
  bool lineRefRead_ = false;
  uint16_t lineRef_ = 0;  // the line's own number
  size_t bodyStart_ = 0;  // where the line's items begin in out_
  size_t oversized_ = 0;  // 256 for each text too long for its length byte
  std::array<char, kMaxWord> wordBuffer_{};
  std::string_view word_;  // the word just read, upper-cased, in wordBuffer_
  std::string scratch_;    // text items that differ from their source: unquoted or upper-cased

  int depth_ = 0;  // kept across lines
  uint16_t previousLine_ = 0;
  int lastNumber_ = 0;
  uint32_t lastRow_ = 0;
  size_t lastLength_ = 0;
};

// Windows-1252 for U+0080..U+009F's positions; 0 where the code page has no character.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char AnsiFor(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] != 0 && kCp1252High[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

namespace {

std::string Utf8ToAnsi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = extra >= 0;
    if (ok) {
      for (int k = 1; k <= extra; ++k) {
        if (i + static_cast<size_t>(k) >= text.size()) {
          ok = false;
          break;
        }
        auto cb = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        if ((cb & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        cp = cp << 6 | (cb & 0x3F);
      }
    }
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    out += AnsiFor(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Characters outside the basic plane (surrogate pairs) have no Windows-1252 form, so every
// surrogate unit, paired or not, becomes one '?' per character.
std::string Utf16ToAnsi(std::string_view text, bool bigEndian) {
  std::string out;
  out.reserve(text.size() / 2 + 1);
  size_t i = 0;
  for (; i + 1 < text.size(); i += 2) {
    auto b0 = static_cast<unsigned char>(text[i]);
    auto b1 = static_cast<unsigned char>(text[i + 1]);
    uint32_t unit = bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (i >= 2) {
        auto p0 = static_cast<unsigned char>(text[i - 2]);
        auto p1 = static_cast<unsigned char>(text[i - 1]);
        uint32_t prev = bigEndian ? (p0 << 8 | p1) : (p1 << 8 | p0);
        if (prev >= 0xD800 && prev <= 0xDBFF) continue;  // second half of a pair already shown
      }
      out += '?';
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      out += '?';
    } else {
      out += AnsiFor(unit);
    }
  }
  if (i < text.size()) out += '?';  // an odd byte at the end
  return out;
}

}  // namespace

bool HasUnicodeByteOrderMark(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF") || text.starts_with("\xFF\xFE") ||
         text.starts_with("\xFE\xFF");
}

std::string SourceTextToAnsi(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return Utf8ToAnsi(text.substr(3));
  if (text.starts_with("\xFF\xFE")) return Utf16ToAnsi(text.substr(2), false);
  if (text.starts_with("\xFE\xFF")) return Utf16ToAnsi(text.substr(2), true);
  return std::string(text);
}

bool CompressorVocabulary(std::string_view sourceName, Model model) {
  std::string ext = UpperExtension(sourceName);
  if (ext == "B20" || ext == "S20") return false;
  if (ext == "B60" || ext == "S60") return true;
  return model == Model::QX60;
}

std::vector<uint8_t> CompressBasic(std::string_view sourceText, const std::string& sourceName,
                                   const ConversionEnv& env) {
  BasicKeywordMap keywords(CompressorVocabulary(sourceName, env.options.model), env.tokenFile,
                           env.info);
  if (HasUnicodeByteOrderMark(sourceText)) {
    std::string ansi = SourceTextToAnsi(sourceText);
    return Compressor(sourceName, keywords, env).Run(ansi);
  }
  return Compressor(sourceName, keywords, env).Run(sourceText);
}

}  // namespace vexil
