// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/tools/qxcp60.h"

#include "convert/format.h"
#include "convert/pascal_tokens.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

namespace vexil::dostools {

namespace {

// Words the tool takes beyond the PASCAL token table: the handheld's command words and
// INTERACTIVE. Their codes are written high byte first; RUN is the single byte 0.
constexpr std::pair<std::string_view, uint16_t> kToolWords[] = {
    {"INTERACTIVE", 0x9A}, {"ALL", 0x8010},    {"PROTECTED", 0x800F},
    {"BYE", 0x800E},       {"FORMAT", 0x800D}, {"UNBREAK", 0x8007},
    {"BREAK", 0x8006},     {"DEL", 0x8002},    {"RUN", 0x00},
};

// The bytes of a word, or nothing when it is no keyword.
std::optional<Bytes> KeywordBytes(std::string_view word) {
  uint16_t code = 0;
  // The token table is asked first, so its code wins over a tool word of the same name. Its
  // two-byte codes go out low byte first, unlike those of kToolWords: ALL, 0x8010, gives 0x80
  // 0x10.
  if (PascalTokens().Code(word, code) && IsLetter(word[0])) {
    Bytes bytes{static_cast<uint8_t>(code & 0xFF)};
    if (code > 0xFF) bytes.push_back(static_cast<uint8_t>(code >> 8));
    return bytes;
  }
  for (const auto& [name, own] : kToolWords) {
    if (name != word) continue;
    if (own > 0xFF) return Bytes{static_cast<uint8_t>(own >> 8), static_cast<uint8_t>(own & 0xFF)};
    return Bytes{static_cast<uint8_t>(own)};
  }
  return std::nullopt;
}

// The code of an operator the tool reads: the token table's code of one of ()*+,-/:;<=>[] or of
// := <> <= >=; the tool also takes "><", "=<" and "=>" for "<>", "<=" and ">=", and ^ (the
// pointer symbol, E7). Anything else is no operator.
std::optional<uint8_t> OperatorCode(std::string text) {
  static constexpr std::string_view kSingles = "()*+,-/:;<=>[]";
  static constexpr std::string_view kPairs[] = {":=", "<>", "<=", ">="};
  // Swapping turns the accepted variants into the spelling the table knows: "=<" becomes "<=" and
  // then shares its code.
  if (text == "><" || text == "=<" || text == "=>") std::swap(text[0], text[1]);
  if (text == "^") return 0xE7;
  const bool known =
      text.size() == 1 ? kSingles.find(text[0]) != std::string_view::npos
                       : std::find(std::begin(kPairs), std::end(kPairs), text) != std::end(kPairs);
  uint16_t code = 0;
  // The lists are checked before the table, so other entries of the table, such as words, do not
  // pass as operators.
  if (!known || !PascalTokens().Code(text, code)) return std::nullopt;
  return static_cast<uint8_t>(code);
}

// A two-byte token as a program stores it: the code's low byte first.
void PutToken(TokenBuffer& out, uint16_t code) {
  out.Put({static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8)});
}

uint8_t RangeCode() {
  // The range is looked up by itself because OperatorCode does not accept "..".
  uint16_t code = 0;
  PascalTokens().Code("..", code);
  return static_cast<uint8_t>(code);
}

const std::vector<std::string_view> kMessages{
    "Unknown error.",
    "Line is too long to tokenize.",
    "No line number present.",
    "Mis-matched parentheses.",
    "Program > 8K program size.",
    "Construct not allowed in program.",
    "Quoted string is too long.",
    "Max number of variable names exceeded.",
    "Program syntax error.",
    "Constant exceeds integer range.",
};

const ImageLayout& PascalLayout() {
  static const ImageLayout layout{
      {0x0F, 0x01, 0x03}, {0xFF, 0x7F, 0x00}, 8191, true, 1, 126, {"INPUT", "OUTPUT", "KEYBOARD"}};
  return layout;
}

// Turns one source line into tokens, from the given position to its end. Run picks a reader by the
// next one or two characters; the reader appends to the buffer and moves p_ past what it used, and
// names get their token from the image, which is shared between lines. A fault leaves as a
// LineFault exception, with the tokens already written still in the buffer. The line is held as a
// view, so its text must outlive the object.
class PascalLine {
 public:
  PascalLine(std::string_view line, size_t pos, TokenBuffer& out, ProgramImage& image)
      : s_(line), p_(pos), out_(out), image_(image) {}

  void Run() {
    // Every branch has to advance p_, or the loop would not end. The order matters: ".." is tested
    // before a number, which may also start with a point, and "(*" before the operator "(".
    while (p_ < s_.size()) {
      char c = s_[p_];
      char d = Next(1);
      if (IsLetter(c) || c == '@') {
        Word();
      } else if (c == '.' && d == '.') {
        out_.Put(RangeCode());
        p_ += 2;
      } else if (IsDigit(c) || c == '.') {
        Number();
      } else if (c == '\'') {
        String();
      } else if (c == '(' && d == '*') {
        Comment(2, "*)", pas::kOpenStar, pas::kCloseStar);
      } else if (c == '{') {
        Comment(1, "}", pas::kOpenBrace, pas::kCloseBrace);
      } else {
        Operator(c, d);
      }
    }
  }

 private:
  // Past the end this gives a NUL, so looking ahead needs no length check.
  char Next(size_t k) const { return p_ + k < s_.size() ? s_[p_ + k] : '\0'; }

  void Word() {
    size_t start = p_;
    while (p_ < s_.size()) {
      char c = s_[p_];
      // ".." is a range, never part of a name (A..B is A, "..", B).
      if (c == '.' && Next(1) == '.') break;
      if (!(IsLetter(c) || IsDigit(c) || c == '$' || c == '.' || c == '@' || c == '_')) break;
      ++p_;
    }
    // Capitals make keywords and names independent of case. The word was read to its end first, so
    // a name that merely starts with a keyword, such as FORMATX, stays a name.
    std::string word = UpperAscii(s_.substr(start, p_ - start));
    if (auto bytes = KeywordBytes(word)) {
      for (uint8_t b : *bytes)
        out_.Put(b);
      return;
    }
    out_.Put(image_.Identifier(word));
  }

  void Number() {
    size_t start = p_;
    bool point = false;
    bool exponent = false;
    while (p_ < s_.size()) {
      char c = s_[p_];
      if (IsDigit(c)) {
        // In 1..5 the first point is followed by another, so the number ends at 1 and Run sees the
        // range next. A second single point also ends the number.
        ++p_;
      } else if (c == '.' && !point && Next(1) != '.') {
        point = true;
        ++p_;
      } else if (c == 'E' || c == 'e') {
        exponent = true;
        ++p_;
        if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) ++p_;
        while (p_ < s_.size() && IsDigit(s_[p_]))
          ++p_;
        break;
      } else {
        break;
      }
    }
    std::string_view text = s_.substr(start, p_ - start);
    if (point || exponent) {
      // A point or an exponent makes the constant real, even if its value is whole. The high half
      // of its first byte is then set to F and the low half kept, so 0x13 would become 0xF3.
      auto bytes = RealConstant(text);
      if (!bytes) throw LineFault{kSyntaxError};
      (*bytes)[0] = static_cast<uint8_t>(0xF0 | ((*bytes)[0] & 0x0F));
      for (uint8_t b : *bytes)
        out_.Put(b);
      return;
    }
    // Five digits are enough for 32767, and the limit keeps the sum below far from overflow.
    // Leading zeros count, so 000001 is refused.
    if (text.size() > 5) throw LineFault{kIntegerRange};
    unsigned value = 0;
    for (char c : text)
      value = value * 10 + static_cast<unsigned>(c - '0');
    // The value follows its marker low byte first: 1000 is 0x03E8 and is stored as 0xE8 0x03.
    if (value > 32767) throw LineFault{kIntegerRange};
    out_.Put({pas::kInteger, static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)});
  }

  void String() {
    // The next quote ends the string, so 'IT''S' gives two strings, IT and S. One with no closing
    // quote on its line is reported as too long.
    size_t close = s_.find('\'', p_ + 1);
    if (close == std::string_view::npos) throw LineFault{kStringTooLong};
    out_.Put(pas::kString);
    Text(s_.substr(p_ + 1, close - p_ - 1));
    p_ = close + 1;
  }

  void Comment(size_t openLength, std::string_view closing, uint16_t open, uint16_t close) {
    // The search starts behind the opening mark, so "(*)" does not close itself. A comment has to
    // end on the line where it began.
    size_t end = s_.find(closing, p_ + openLength);
    if (end == std::string_view::npos) throw LineFault{kSyntaxError};
    PutToken(out_, open);
    Text(s_.substr(p_ + openLength, end - p_ - openLength));
    // The closing mark is written as one byte, while the opening one takes two.
    out_.Put(static_cast<uint8_t>(close));
    p_ = end + closing.size();
  }

  void Text(std::string_view text) {
    // The length goes ahead of the characters, since no end mark follows the text.
    out_.Put(static_cast<uint8_t>(text.size()));
    for (char c : text)
      out_.Put(PcToHandheldChar(static_cast<uint8_t>(c)));
  }

  // Other characters are dropped.
  void Operator(char c, char d) {
    // The pair is tried first, so ":=" is one token and not ":" and "=". In "<-" the pair is
    // unknown, and "<" is taken alone.
    if (auto code = OperatorCode({c, d}); code && d != '\0') {
      out_.Put(*code);
      p_ += 2;
      return;
    }
    // The position moves on before the lookup, so blanks and unknown characters are passed over
    // without a token.
    ++p_;
    if (auto code = OperatorCode({c})) out_.Put(*code);
  }

  std::string_view s_;
  size_t p_;
  TokenBuffer& out_;
  ProgramImage& image_;
};

constexpr std::string_view kOptionList =
    "Usage: qxcp60 [/e][/?] programfile[.p60]\n"
    "\n"
    "  [/e] Echo program lines during compression process.\n"
    "  [/?] Display this screen.\n";
constexpr std::string_view kListEnd = "\n";

}  // namespace

CompressOutcome CompressQxcp60(std::string_view source, bool echo) {
  // CompressLines walks the source and calls this function for a line with the position where its
  // text starts; PascalLine supplies what is particular to PASCAL.
  return CompressLines(
      source, PascalLayout(),
      [](std::string_view line, size_t pos, TokenBuffer& out, ProgramImage& image) {
        PascalLine(line, pos, out, image).Run();
      },
      echo, "QXCP60", kMessages);
}

int RunQxcp60(const std::vector<std::string>& args, std::string& out, std::string& err) {
  out += Printf("QXCP60 -- QX-60 PASCAL Compressor -- Version %s\n", kToolVersion.data());
  CommandLine cmd = SplitCommandLine(args);
  const std::string help =
      std::string(kOptionList) + std::string(kLongOptionLines) + kListEnd.data();
  // Long options are answered before the letters and the file name are looked at, and an answer
  // ends the run with its own exit code.
  if (auto code = AnswerLongOptions(cmd, "qxcp60", "QXCP60", help, out, err)) return *code;
  bool echo = false;
  // Letters are taken in the order given, so "?" ends the run with 0 before a later illegal letter
  // is seen, and no file is needed for it. Exit codes set here are 1 for an illegal option or a
  // failed compression, 4 for a missing file name and 5 for a file that cannot be opened.
  for (char c : OptionLetters(cmd)) {
    switch (UpperAscii(c)) {
      case 'E':
        echo = true;
        break;
      case '?':
        out += std::string(kOptionList) + kListEnd.data();
        return 0;
      default:
        err += Printf("QXCP60: Illegal option: %c\n", c);
        return 1;
    }
  }
  if (!cmd.file) {
    err += "QXCP60: No program file specified.\n";
    return 4;
  }
  InputName name = WithDefaultExt(*cmd.file, ".P60");
  auto input = ReadInput(name);
  if (!input) {
    err += "QXCP60: Cannot open program file: " + name.name + ".\n";
    return 5;
  }
  out += "QXCP60: Execution begins.\n";
  CompressOutcome outcome = CompressQxcp60(input->bytes, echo);
  // Both texts are passed on before the result is tested, so a failed run still shows its
  // messages; the program file is written after success alone.
  out += outcome.output;
  err += outcome.error;
  if (!outcome.ok) return 1;
  return WriteProgramFile(out, err, "QXCP60", name, input->path, outcome.image);
}

}  // namespace vexil::dostools
