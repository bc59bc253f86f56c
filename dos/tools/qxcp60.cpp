#include "dos/tools/qxcp60.h"

#include "convert/format.h"

#include <array>
#include <unordered_map>

namespace vexil::dostools {

namespace {

struct Keyword {
  std::string_view name;
  uint16_t code;  // above 0xFF: two bytes, high byte first
};

constexpr std::array<Keyword, 97> kKeywords{{
    {"STR", 0xFF1A},     {"MOVERIGHT", 0xFF19}, {"MOVELEFT", 0xFF18},  {"HALT", 0xFF17},
    {"INSERT", 0xFF16},  {"GOTOXY", 0xFF15},    {"FILLCHAR", 0xFF14},  {"EXIT", 0xFF13},
    {"DELETE", 0xFF12},  {"CLOSE", 0xFF11},     {"LOCK", 0xFD},        {"PURGE", 0xFC},
    {"SCAN", 0xE0},      {"COPY", 0xDF},        {"POS", 0xDE},         {"SIZEOF", 0xDD},
    {"TRUNC", 0xDC},     {"SUCC", 0xDB},        {"SQRT", 0xDA},        {"SQR", 0xD9},
    {"SIN", 0xD8},       {"ROUND", 0xD7},       {"PWROFTEN", 0xD6},    {"LENGTH", 0xD5},
    {"CONCAT", 0xD4},    {"PRED", 0xD3},        {"CHR", 0xD2},         {"ORD", 0xD1},
    {"ODD", 0xD0},       {"LOG", 0xCF},         {"LN", 0xCE},          {"EXP", 0xCD},
    {"ATAN", 0xCC},      {"COS", 0xCB},         {"ABS", 0xCA},         {"EOLN", 0xC9},
    {"EOF", 0xC8},       {"MEMAVAIL", 0xC7},    {"IORESULT", 0xC6},    {"FALSE", 0xC5},
    {"TRUE", 0xC4},      {"MAXINT", 0xC3},      {"NOT", 0xC1},         {"MOD", 0xC0},
    {"DIV", 0xBF},       {"AND", 0xBE},         {"OR", 0xBB},          {"IN", 0xB8},
    {"END.", 0xAE},      {"END", 0xAD},         {"THEN", 0xA9},        {"DO", 0xA8},
    {"TO", 0xA7},        {"DOWNTO", 0xA6},      {"ELSE", 0xA5},        {"OF", 0xA4},
    {"UNTIL", 0xA3},     {"FORWARD", 0xA2},     {"PROGRAM", 0xA1},     {"FUNCTION", 0xA0},
    {"PROCEDURE", 0x9F}, {"VAR", 0x9E},         {"TYPE", 0x9D},        {"CONST", 0x9C},
    {"LABEL", 0x9B},     {"INTERACTIVE", 0x9A}, {"TEXT", 0x99},        {"FILE", 0x98},
    {"PACKED", 0x97},    {"ARRAY", 0x96},       {"REAL", 0x95},        {"STRING", 0x94},
    {"CHAR", 0x93},      {"BOOLEAN", 0x92},     {"INTEGER", 0x91},     {"GOTO", 0x90},
    {"PAGE", 0x8F},      {"RESET", 0x8C},       {"REWRITE", 0x8B},     {"CASE", 0x8A},
    {"REPEAT", 0x89},    {"READ", 0x88},        {"READLN", 0x87},      {"WRITE", 0x86},
    {"WRITELN", 0x85},   {"WHILE", 0x84},       {"FOR", 0x83},         {"IF", 0x82},
    {"BEGIN", 0x81},     {"ALL", 0x8010},       {"PROTECTED", 0x800F}, {"BYE", 0x800E},
    {"FORMAT", 0x800D},  {"UNBREAK", 0x8007},   {"BREAK", 0x8006},     {"DEL", 0x8002},
    {"RUN", 0x00},
}};

const Keyword* FindKeyword(std::string_view word) {
  static const std::unordered_map<std::string_view, const Keyword*> table = [] {
    std::unordered_map<std::string_view, const Keyword*> map;
    for (const auto& kw : kKeywords)
      map.emplace(kw.name, &kw);
    return map;
  }();
  auto it = table.find(word);
  return it == table.end() ? nullptr : it->second;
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

class PascalLine {
 public:
  PascalLine(std::string_view line, size_t pos, TokenBuffer& out, ProgramImage& image)
      : s_(line), p_(pos), out_(out), image_(image) {}

  void Run() {
    while (p_ < s_.size()) {
      char c = s_[p_];
      char d = Next(1);
      if (IsLetter(c) || c == '@') {
        Word();
      } else if (c == '.' && d == '.') {
        out_.Put(0xE6);
        p_ += 2;
      } else if (IsDigit(c) || c == '.') {
        Number();
      } else if (c == '\'') {
        String();
      } else if (c == '(' && d == '*') {
        Comment(2, "*)", 0xE2, 0xE3);
      } else if (c == '{') {
        Comment(1, "}", 0xE4, 0xE5);
      } else {
        Operator(c, d);
      }
    }
  }

 private:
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
    std::string word = ToUpper(s_.substr(start, p_ - start));
    if (const Keyword* kw = FindKeyword(word)) {
      if (kw->code > 0xFF) out_.Put(static_cast<uint8_t>(kw->code >> 8));
      out_.Put(static_cast<uint8_t>(kw->code & 0xFF));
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
      auto bytes = RealConstant(text);
      if (!bytes) throw LineFault{kSyntaxError};
      (*bytes)[0] = static_cast<uint8_t>(0xF0 | ((*bytes)[0] & 0x0F));
      for (uint8_t b : *bytes)
        out_.Put(b);
      return;
    }
    if (text.size() > 5) throw LineFault{kIntegerRange};
    unsigned value = 0;
    for (char c : text)
      value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 32767) throw LineFault{kIntegerRange};
    out_.Put({0xF1, static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)});
  }

  void String() {
    size_t close = s_.find('\'', p_ + 1);
    if (close == std::string_view::npos) throw LineFault{kStringTooLong};
    out_.Put(0xF9);
    Text(s_.substr(p_ + 1, close - p_ - 1));
    p_ = close + 1;
  }

  void Comment(size_t openLength, std::string_view closing, uint8_t open, uint8_t close) {
    size_t end = s_.find(closing, p_ + openLength);
    if (end == std::string_view::npos) throw LineFault{kSyntaxError};
    out_.Put({open, 0xFA});
    Text(s_.substr(p_ + openLength, end - p_ - openLength));
    out_.Put(close);
    p_ = end + closing.size();
  }

  void Text(std::string_view text) {
    out_.Put(static_cast<uint8_t>(text.size()));
    for (char c : text)
      out_.Put(PcToHandheldChar(static_cast<uint8_t>(c)));
  }

  void Operator(char c, char d) {
    uint8_t pair = 0;
    if (c == ':' && d == '=') pair = 0xE1;
    if ((c == '<' && d == '>') || (c == '>' && d == '<')) pair = 0xB2;
    if ((c == '<' && d == '=') || (c == '=' && d == '<')) pair = 0xB3;
    if ((c == '>' && d == '=') || (c == '=' && d == '>')) pair = 0xB4;
    if (pair) {
      out_.Put(pair);
      p_ += 2;
      return;
    }
    ++p_;
    static constexpr std::string_view kChars = "()*+,-/:;<=>[]^";
    static constexpr uint8_t kCodes[] = {0xC2, 0xB1, 0xBC, 0xB9, 0xAB, 0xBA, 0xBD, 0xAA,
                                         0xAC, 0xB6, 0xB5, 0xB7, 0xAF, 0xB0, 0xE7};
    if (size_t i = kChars.find(c); i != std::string_view::npos) out_.Put(kCodes[i]);
  }

  std::string_view s_;
  size_t p_;
  TokenBuffer& out_;
  ProgramImage& image_;
};

constexpr std::string_view kUsage =
    "Usage: qxcp60 [/e][/?] programfile[.p60]\n"
    "\n"
    "  [/e] Echo program lines during compression process.\n"
    "  [/?] Display this screen.\n"
    "\n";

}  // namespace

CompressOutcome CompressQxcp60(std::string_view source, bool echo) {
  return CompressLines(
      source, PascalLayout(),
      [](std::string_view line, size_t pos, TokenBuffer& out, ProgramImage& image) {
        PascalLine(line, pos, out, image).Run();
      },
      echo, "QXCP60", kMessages);
}

int RunQxcp60(const std::vector<std::string>& args, std::string& out) {
  out += Printf("QXCP60 -- QX-60 PASCAL Compressor -- Version %s\n", kToolVersion.data());
  CommandLine cmd = SplitCommandLine(args);
  bool echo = false;
  for (char c : OptionLetters(cmd)) {
    switch (ToUpper(c)) {
      case 'E':
        echo = true;
        break;
      case '?':
        out += kUsage;
        return 0;
      default:
        out += Printf("QXCP60: Illegal option: %c\n", c);
        return 1;
    }
  }
  if (!cmd.file) {
    out += "QXCP60: No program file specified.\n";
    return 4;
  }
  InputName name = WithDefaultExt(*cmd.file, ".P60");
  auto input = ReadInput(name);
  if (!input) {
    out += "QXCP60: Cannot open program file: " + name.name + ".\n";
    return 5;
  }
  out += "QXCP60: Execution begins.\n";
  CompressOutcome outcome = CompressQxcp60(input->bytes, echo);
  out += outcome.output;
  if (!outcome.ok) return 1;
  return WriteProgramFile(out, "QXCP60", name, input->path, outcome.image);
}

}  // namespace vexil::dostools
