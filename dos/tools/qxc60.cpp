#include "dos/tools/qxc60.h"

#include "convert/format.h"

#include <array>
#include <new>
#include <unordered_map>

namespace vexil::dostools {

namespace {

struct Keyword {
  std::string_view name;
  uint16_t code;
  uint8_t follow;
};

// How the words after a keyword are read.
enum Follow : uint8_t {
  kPlain = 0,
  kLineList = 1,      // GOTO 100,200
  kStringOrLine = 2,  // USING "..." / RUN 100
  kStringOrText = 3,  // IMAGE
  kStringOnly = 4,    // DEL "..."
  kRemark = 5,        // REM
  kOptionalLine = 6,  // THEN 100
  kDataList = 7,      // DATA
  kName = 8,          // CALL name
};

constexpr std::array<Keyword, 102> kKeywords{{
    {"RELATIVE", 0xFD, kPlain},
    {"ERASE", 0xFC, kPlain},
    {"REC", 0xFB, kPlain},
    {"AT", 0xFA, kPlain},
    {"SIZE", 0xF9, kPlain},
    {"VARIABLE", 0xF8, kPlain},
    {"APPEND", 0xF7, kPlain},
    {"UPDATE", 0xF6, kPlain},
    {"OUTPUT", 0xF5, kPlain},
    {"INTERNAL", 0xF4, kPlain},
    {"USING", 0xF3, kStringOrLine},
    {"TAB", 0xF2, kPlain},
    {"ALL", 0xF1, kPlain},
    {"VALIDATE", 0xEF, kPlain},
    {"NULL", 0xEE, kPlain},
    {"ACOSH", 0xED, kPlain},
    {"ASINH", 0xEC, kPlain},
    {"TANH", 0xEB, kPlain},
    {"COSH", 0xEA, kPlain},
    {"SINH", 0xE9, kPlain},
    {"FRE", 0xE8, kPlain},
    {"EOF", 0xE7, kPlain},
    {"TAN", 0xE6, kPlain},
    {"SQR", 0xE5, kPlain},
    {"SIN", 0xE4, kPlain},
    {"SGN", 0xE3, kPlain},
    {"LOG", 0xE2, kPlain},
    {"LN", 0xE1, kPlain},
    {"ATANH", 0xE0, kPlain},
    {"INT", 0xDF, kPlain},
    {"EXP", 0xDE, kPlain},
    {"COS", 0xDD, kPlain},
    {"ATN", 0xDC, kPlain},
    {"ASIN", 0xDB, kPlain},
    {"ACOS", 0xDA, kPlain},
    {"ABS", 0xD9, kPlain},
    {"STR$", 0xD8, kPlain},
    {"CHR$", 0xD7, kPlain},
    {"KEY$", 0xD6, kPlain},
    {"PI", 0xD5, kPlain},
    {"RND", 0xD4, kPlain},
    {"ASC", 0xD3, kPlain},
    {"NUMERIC", 0xD2, kPlain},
    {"VAL", 0xD1, kPlain},
    {"LEN", 0xD0, kPlain},
    {"POS", 0xCF, kPlain},
    {"RPT$", 0xCE, kPlain},
    {"SEG$", 0xCD, kPlain},
    {"NOT", 0xC1, kPlain},
    {"XOR", 0xB2, kPlain},
    {"AND", 0xB1, kPlain},
    {"OR", 0xB0, kPlain},
    {"STEP", 0xAC, kPlain},
    {"TO", 0xAB, kPlain},
    {"THEN", 0xAA, kOptionalLine},
    {"ACCEPT", 0xA3, kPlain},
    {"DATA", 0xA2, kDataList},
    {"READ", 0xA1, kPlain},
    {"ELSE", 0x9E, kOptionalLine},
    {"IF", 0x9D, kPlain},
    {"NEXT", 0x9C, kPlain},
    {"FOR", 0x9B, kPlain},
    {"SUBEND", 0x9A, kPlain},
    {"SUBEXIT", 0x99, kPlain},
    {"SUB", 0x98, kName},
    {"CALL", 0x95, kName},
    {"RETURN", 0x94, kOptionalLine},
    {"GOSUB", 0x93, kLineList},
    {"GOTO", 0x92, kLineList},
    {"ON", 0x91, kPlain},
    {"RANDOMIZE", 0x90, kPlain},
    {"RESTORE", 0x8E, kOptionalLine},
    {"CLOSE", 0x8D, kPlain},
    {"OPEN", 0x8C, kPlain},
    {"PAUSE", 0x8B, kPlain},
    {"PRINT", 0x8A, kPlain},
    {"LINPUT", 0x89, kPlain},
    {"INPUT", 0x88, kPlain},
    {"LET", 0x87, kPlain},
    {"END", 0x86, kPlain},
    {"STOP", 0x85, kPlain},
    {"IMAGE", 0x84, kStringOrText},
    {"DIM", 0x83, kPlain},
    {"REM", 0x82, kRemark},
    {"DISPLAY", 0x81, kPlain},
    {"ALPHA", 0x804F, kPlain},
    {"ALPHANUM", 0x804E, kPlain},
    {"UALPHA", 0x804D, kPlain},
    {"UALPHANUM", 0x804C, kPlain},
    {"DIGIT", 0x804B, kPlain},
    {"PROTECTED", 0x804A, kPlain},
    {"ERROR", 0x8049, kOptionalLine},
    {"WARNING", 0x8048, kPlain},
    {"GRAD", 0x8047, kPlain},
    {"RAD", 0x8046, kPlain},
    {"DEG", 0x8045, kPlain},
    {"UNBREAK", 0x8044, kLineList},
    {"BREAK", 0x8043, kLineList},
    {"FORMAT", 0x8042, kPlain},
    {"DEL", 0x8041, kStringOnly},
    {"DELETE", 0x8041, kStringOnly},
    {"RUN", 0x8040, kStringOrLine},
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
    "Program > 40K program size.",
    "Construct not allowed in program.",
    "Quoted string is too long.",
    "Max number of variable names exceeded.",
    "Program syntax error.",
};

const ImageLayout& BasicLayout() {
  static const ImageLayout layout{
      {0x80, 0x03}, {0xFF, 0x7F, 0x03, 0x86, 0x00}, 40000, false, 32, 126, {}};
  return layout;
}

class BasicLine {
 public:
  BasicLine(std::string_view line, size_t pos, TokenBuffer& out, ProgramImage& image,
            const std::vector<BasicExtension>& extensions)
      : s_(line), p_(pos), out_(out), image_(image), extensions_(extensions) {}

  void Run() {
    while (p_ < s_.size()) {
      char c = s_[p_];
      if (IsLetter(c) || c == '@') {
        Word();
      } else if (IsDigit(c) || c == '.') {
        Number();
      } else if (c == '"') {
        Quoted();
      } else if (c == '!') {
        if (!out_.empty()) out_.Put(0x00);
        out_.Put(0xA0);
        ++p_;
        RestAsText(false);
      } else {
        Operator();
      }
    }
  }

 private:
  bool At(char c) const { return p_ < s_.size() && s_[p_] == c; }
  bool AtDigit() const { return p_ < s_.size() && IsDigit(s_[p_]); }
  void SkipSpaces() {
    while (At(' '))
      ++p_;
  }

  void Word() {
    size_t start = p_;
    while (p_ < s_.size() &&
           (IsLetter(s_[p_]) || IsDigit(s_[p_]) || s_[p_] == '@' || s_[p_] == '_')) {
      ++p_;
    }
    if (At('$')) ++p_;
    std::string word = ToUpper(s_.substr(start, p_ - start));
    for (const auto& ext : extensions_) {
      if (ext.name == word) {
        out_.Put({static_cast<uint8_t>(ext.code >> 8), static_cast<uint8_t>(ext.code & 0xFF)});
        Follow(ext.follow);
        return;
      }
    }
    if (const Keyword* kw = FindKeyword(word)) {
      if (kw->code == 0x9E) out_.Put(0x00);  // ELSE stands behind a separator
      if (kw->code > 0xFF) out_.Put(0x80);
      out_.Put(static_cast<uint8_t>(kw->code & 0xFF));
      Follow(kw->follow);
      return;
    }
    out_.Put(image_.Identifier(word));
  }

  void Follow(uint8_t kind) {
    if (kind == kPlain) return;
    SkipSpaces();
    switch (kind) {
      case kLineList:
        while (AtDigit()) {
          LineNumber();
          SkipSpaces();
          if (!At(',')) break;
          out_.Put(0xAD);
          ++p_;
          SkipSpaces();
        }
        break;
      case kStringOrLine:
        if (At('"')) {
          Quoted();
        } else if (AtDigit()) {
          LineNumber();
        }
        break;
      case kStringOrText:
        if (At('"')) {
          Quoted();
        } else {
          RestAsText(false);
        }
        break;
      case kStringOnly:
        if (!At('"')) throw LineFault{kConstructNotAllowed};
        Quoted();
        break;
      case kRemark:
        RestAsText(true);
        break;
      case kOptionalLine:
        if (AtDigit()) LineNumber();
        break;
      case kDataList:
        DataList();
        break;
      case kName: {
        size_t start = p_;
        while (p_ < s_.size() && (IsLetter(s_[p_]) || IsDigit(s_[p_])))
          ++p_;
        Text(0xCA, ToUpper(s_.substr(start, p_ - start)), false);
        break;
      }
      default:
        break;
    }
  }

  void DataList() {
    while (true) {
      SkipSpaces();
      if (p_ >= s_.size()) return;
      if (At('"')) {
        Quoted();
      } else {
        size_t start = p_;
        while (p_ < s_.size() && s_[p_] != ',')
          ++p_;
        Text(0xCA, s_.substr(start, p_ - start), false);
      }
      SkipSpaces();
      if (p_ >= s_.size()) return;
      if (!At(',')) throw LineFault{kSyntaxError};
      out_.Put(0xAD);
      ++p_;
    }
  }

  // The rest of the line (trailing spaces are gone already) as unquoted text.
  void RestAsText(bool mapped) {
    Text(0xCA, s_.substr(p_), mapped);
    p_ = s_.size();
  }

  // C9 (quoted) or CA (unquoted), a length byte and the characters.
  void Text(uint8_t code, std::string_view text, bool mapped) {
    out_.Put(code);
    out_.Put(static_cast<uint8_t>(text.size()));
    for (char c : text) {
      uint8_t b = static_cast<uint8_t>(c);
      out_.Put(mapped ? PcToHandheldChar(b) : b);
    }
  }

  void Quoted() {
    ++p_;
    std::string chars;
    while (p_ < s_.size()) {
      if (s_[p_] == '"') {
        if (p_ + 1 < s_.size() && s_[p_ + 1] == '"') {
          chars += '"';
          p_ += 2;
          continue;
        }
        ++p_;
        break;
      }
      chars += s_[p_++];
    }
    Text(0xC9, chars, true);
  }

  void LineNumber() {
    long value = 0;
    while (AtDigit()) {
      if (value <= 0xFFFF) value = value * 10 + (s_[p_] - '0');
      ++p_;
    }
    // A reference must fit its 16-bit field; cutting it would point at another line.
    if (value > 0xFFFF) throw LineFault{kSyntaxError};
    out_.Put({0xCB, static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)});
  }

  void Number() {
    size_t start = p_;
    bool point = false;
    while (p_ < s_.size()) {
      char c = s_[p_];
      if (IsDigit(c)) {
        ++p_;
      } else if (c == '.' && !point) {
        point = true;
        ++p_;
      } else if (c == 'E' || c == 'e') {
        ++p_;
        if (At('+') || At('-')) ++p_;
        while (AtDigit())
          ++p_;
        if (At('.') || At('E') || At('e')) throw LineFault{kSyntaxError};
        break;
      } else {
        break;
      }
    }
    auto bytes = RealConstant(s_.substr(start, p_ - start));
    if (!bytes) throw LineFault{kSyntaxError};
    for (uint8_t b : *bytes)
      out_.Put(b);
  }

  void Operator() {
    char c = s_[p_];
    char d = p_ + 1 < s_.size() ? s_[p_ + 1] : '\0';
    uint8_t pair = 0;
    if ((c == '<' && d == '>') || (c == '>' && d == '<')) pair = 0xB3;
    if ((c == '<' && d == '=') || (c == '=' && d == '<')) pair = 0xB4;
    if ((c == '>' && d == '=') || (c == '=' && d == '>')) pair = 0xB5;
    if (pair) {
      out_.Put(pair);
      p_ += 2;
      return;
    }
    ++p_;
    static constexpr std::string_view kChars = "#&()*+,-/:;^=<>";
    static constexpr uint8_t kCodes[] = {0xF0, 0xB9, 0xC0, 0xAF, 0xBC, 0xBA, 0xAD, 0xBB,
                                         0xBD, 0x00, 0xAE, 0xBE, 0xB6, 0xB7, 0xB8};
    if (size_t i = kChars.find(c); i != std::string_view::npos) out_.Put(kCodes[i]);
  }

  std::string_view s_;
  size_t p_;
  TokenBuffer& out_;
  ProgramImage& image_;
  const std::vector<BasicExtension>& extensions_;
};

bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F');
}

std::optional<BasicExtension> ParseExtension(const std::string& line) {
  auto isSep = [](char c) { return c == ' ' || c == ':' || c == '\t'; };
  size_t p = 0;
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t'))
    ++p;
  size_t start = p;
  while (p < line.size() && !isSep(line[p]))
    ++p;
  if (p == start) return std::nullopt;
  BasicExtension ext;
  ext.name = line.substr(start, p - start);
  size_t sepStart = p;
  while (p < line.size() && isSep(line[p]))
    ++p;
  if (p == sepStart) return std::nullopt;
  size_t digits = 0;
  unsigned code = 0;
  while (p < line.size() && digits < 4 && IsHexDigit(line[p])) {
    char c = line[p++];
    code = code * 16 + static_cast<unsigned>(IsDigit(c) ? c - '0' : c - 'A' + 10);
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  ext.code = static_cast<uint16_t>(code);
  size_t kindStart = p;
  while (p < line.size() && isSep(line[p]))
    ++p;
  if (p > kindStart && p < line.size() && line[p] >= '0' && line[p] <= '8') {
    ext.follow = static_cast<uint8_t>(line[p] - '0');
  }
  return ext;
}

constexpr std::string_view kUsage =
    "Usage: qxc60 [/e][/?] programfile[.b60]\n"
    "\n"
    "  [/e] Echo program lines during compression process.\n"
    "  [/?] Display this screen.\n"
    "\n"
    "\n";

}  // namespace

ControlFile ParseControlFile(std::string_view text) {
  auto lines = SplitLines(text);
  ControlFile control;
  control.source = WithDefaultExt(lines.empty() ? std::string() : lines[0], ".B60");
  for (size_t i = 1; i < lines.size() && control.extensions.size() < kMaxExtensions; ++i) {
    if (auto ext = ParseExtension(ToUpper(lines[i]))) control.extensions.push_back(*ext);
  }
  return control;
}

CompressOutcome CompressQxc60(std::string_view source,
                              const std::vector<BasicExtension>& extensions, bool echo) {
  return CompressLines(
      source, BasicLayout(),
      [&](std::string_view line, size_t pos, TokenBuffer& out, ProgramImage& image) {
        BasicLine(line, pos, out, image, extensions).Run();
      },
      echo, "QXC60", kMessages);
}

int RunQxc60(const std::vector<std::string>& args, std::string& out) {
  out += Printf("QXC60 -- QX-60 BASIC Compressor -- Version %s\n", kToolVersion.data());
  CommandLine cmd = SplitCommandLine(args);
  bool echo = false;
  bool control = false;
  for (char c : OptionLetters(cmd)) {
    switch (ToUpper(c)) {
      case 'E':
        echo = true;
        break;
      case 'C':
        control = true;
        break;
      case '?':
        out += kUsage;
        return 0;
      default:
        out += Printf("QXC60: Illegal option: %c\n", c);
        return 1;
    }
  }
  if (!cmd.file) {
    out += control ? "QXC60: No control file specified.\n" : "QXC60: No program file specified.\n";
    return 4;
  }
  InputName name = WithDefaultExt(*cmd.file, control ? ".CRN" : ".B60");
  auto input = ReadInput(name);
  if (!input) {
    out += control ? "QXC60: Cannot open control file" : "QXC60: Cannot open program file:";
    out += " " + name.name + ".\n";
    return 5;
  }
  std::vector<BasicExtension> extensions;
  if (control) {
    ControlFile controlFile;
    try {
      controlFile = ParseControlFile(input->bytes);
    } catch (const std::bad_alloc&) {
      out += "QXCrunch: Insufficient memory to load extensions.\n";
      return 9;
    }
    name = controlFile.source;
    extensions = std::move(controlFile.extensions);
    input = ReadInput(name);
    if (!input) {
      out += "QXC60: Cannot open source file: " + name.name + ".\n";
      return 6;
    }
  }
  out += "QXC60: Execution begins.\n";
  CompressOutcome outcome = CompressQxc60(input->bytes, extensions, echo);
  out += outcome.output;
  if (!outcome.ok) return 1;
  return WriteProgramFile(out, "QXC60", name, input->path, outcome.image);
}

}  // namespace vexil::dostools
