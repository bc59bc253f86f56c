// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/tools/qxc60.h"

#include "convert/basic_tokens.h"
#include "convert/format.h"

#include <new>
#include <unordered_map>
#include <utility>

namespace vexil::dostools {

namespace {

// How the words after a keyword are read.
enum Follow : uint8_t {
  // The numbers are part of the control file format: ParseExtension stores the KIND digit as it
  // stands and BasicLine::Follow switches on it, so renumbering would change how users' files are
  // read.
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

struct Keyword {
  uint16_t code;  // as the token table gives it: a two-byte code's low byte is stored first
  uint8_t follow;
};

// The tool's own reading of the words behind these keywords; every other keyword is plain.
constexpr std::pair<std::string_view, Follow> kFollows[] = {
    {"USING", kStringOrLine},   {"THEN", kOptionalLine},  {"DATA", kDataList},
    {"ELSE", kOptionalLine},    {"SUB", kName},           {"CALL", kName},
    {"RETURN", kOptionalLine},  {"GOSUB", kLineList},     {"GOTO", kLineList},
    {"RESTORE", kOptionalLine}, {"IMAGE", kStringOrText}, {"REM", kRemark},
    {"ERROR", kOptionalLine},   {"UNBREAK", kLineList},   {"BREAK", kLineList},
    {"DELETE", kStringOnly},    {"RUN", kStringOrLine},
};

// The QX-60 words and symbols of the BASIC token table. The tool has never known OLD (it is a
// name here), and takes DEL for DELETE.
struct Vocabulary {
  std::unordered_map<std::string, Keyword> words;
  std::unordered_map<std::string, uint8_t> symbols;
};

// Built on the first call and kept for the whole run, which is why FindKeyword can hand out
// pointers into it. A first character that is a letter sorts an entry under words, anything else
// under symbols.
const Vocabulary& Qx60Vocabulary() {
  static const Vocabulary vocabulary = [] {
    Vocabulary v;
    EnumBuiltInBasicTokens(
        [&](std::string_view text, uint16_t code) {
          if (!IsLetter(text[0])) {
            v.symbols.emplace(text, static_cast<uint8_t>(code));
          } else if (text != "OLD") {
            uint8_t follow = kPlain;
            for (const auto& [name, kind] : kFollows)
              if (name == text) follow = kind;
            v.words.emplace(text, Keyword{code, follow});
          }
        },
        true);
    // Has to come after the enumeration, because at() throws when DELETE is not there yet. DEL
    // gets the same code and the same demand for a quoted string.
    v.words.emplace("DEL", v.words.at("DELETE"));
    return v;
  }();
  return vocabulary;
}

const Keyword* FindKeyword(const std::string& word) {
  const auto& words = Qx60Vocabulary().words;
  auto it = words.find(word);
  return it == words.end() ? nullptr : &it->second;
}

// Indexed by LineFault::number, so the order follows the message constants of the line compressor.
// No constant has the number 3, but its text must stay to keep the later ones in place.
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

// The values follow the member order of ImageLayout. Codes 32 to 126 leave room for 95 variable
// names, and with no preset names the first one met in the source gets 32.
const ImageLayout& BasicLayout() {
  static const ImageLayout layout{
      {0x80, 0x03}, {0xFF, 0x7F, 0x03, 0x86, 0x00}, 40000, false, 32, 126, {}};
  return layout;
}

// Turns one source line into tokens in a single pass from left to right. Run picks a reader by the
// character at p_, and each reader leaves p_ on the first character it did not use. Word passes
// control to Follow when a keyword decides how the next words are read; after that Run carries on
// with the rest. The object holds a view and references only, so it must not outlive the call it
// is made for.
class BasicLine {
 public:
  BasicLine(std::string_view line, size_t pos, TokenBuffer& out, ProgramImage& image,
            const std::vector<BasicExtension>& extensions)
      : s_(line), p_(pos), out_(out), image_(image), extensions_(extensions) {}

  // Each branch moves p_ on by at least one character, which is what ends the loop.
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
        // A remark behind a statement needs a separator in front of it; one that opens the line
        // does not. Unlike the text after REM, this text keeps its leading spaces and its bytes
        // unchanged.
        if (!out_.empty()) out_.Put(basic_code::kSeparator);
        out_.Put(basic_code::kBang);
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
    // Takes the longest run, so PRINTA is one name and not PRINT followed by A. A closing $
    // belongs to the word, which makes A and A$ two different names.
    while (p_ < s_.size() &&
           (IsLetter(s_[p_]) || IsDigit(s_[p_]) || s_[p_] == '@' || s_[p_] == '_')) {
      ++p_;
    }
    if (At('$')) ++p_;
    std::string word = UpperAscii(s_.substr(start, p_ - start));
    // Looked up before the built-in words, so an extension can redefine one of them. With two
    // extensions of the same name the first wins.
    for (const auto& ext : extensions_) {
      if (ext.name == word) {
        // Two bytes even for a small code: 5 is written as 00 05. A built-in keyword goes out low
        // byte first and takes a second byte only above 0xFF.
        out_.Put({static_cast<uint8_t>(ext.code >> 8), static_cast<uint8_t>(ext.code & 0xFF)});
        Follow(ext.follow);
        return;
      }
    }
    if (const Keyword* kw = FindKeyword(word)) {
      // ELSE stands behind a separator.
      if (kw->code == basic_code::kElse) out_.Put(static_cast<uint8_t>(basic_code::kSeparator));
      out_.Put(static_cast<uint8_t>(kw->code & 0xFF));
      if (kw->code > 0xFF) out_.Put(static_cast<uint8_t>(kw->code >> 8));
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
        // "GOTO 100,200" gives reference, comma, reference. The list ends at the first thing that
        // is not a digit, so "GOTO X" adds nothing here and Run reads X as an ordinary word.
        while (AtDigit()) {
          LineNumber();
          SkipSpaces();
          if (!At(',')) break;
          out_.Put(basic_code::kComma);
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
        // Also raised when the line ends right after the keyword, since At is false there.
        if (!At('"')) throw LineFault{kConstructNotAllowed};
        Quoted();
        break;
      case kRemark:
        RestAsText(true);
        break;
      case kOptionalLine:
        // "THEN 100" gets a line reference; in "THEN A=1" nothing is taken and Run goes on with A.
        if (AtDigit()) LineNumber();
        break;
      case kDataList:
        DataList();
        break;
      case kName: {
        size_t start = p_;
        while (p_ < s_.size() && (IsLetter(s_[p_]) || IsDigit(s_[p_])))
          ++p_;
        // The name is stored as text and never enters the identifier table, so it uses up none of
        // the variable codes. With no name there, a text of length 0 is written.
        Text(basic_code::kUnquotedText, UpperAscii(s_.substr(start, p_ - start)), false);
        break;
      }
      default:
        break;
    }
  }

  // Splits the rest of the line at commas: 1,"A,B",X Y gives text 1, quoted A,B and text X Y, with
  // a comma token between them. An unquoted item runs up to the comma, inner and trailing spaces
  // included, and two commas in a row give an item of length 0.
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
        Text(basic_code::kUnquotedText, s_.substr(start, p_ - start), false);
      }
      SkipSpaces();
      if (p_ >= s_.size()) return;
      // Reached only by a quoted item with something else behind its closing quote; an unquoted
      // item stops at a comma or at the end of the line.
      if (!At(',')) throw LineFault{kSyntaxError};
      out_.Put(basic_code::kComma);
      ++p_;
    }
  }

  // The rest of the line (trailing spaces are gone already) as unquoted text.
  void RestAsText(bool mapped) {
    Text(basic_code::kUnquotedText, s_.substr(p_), mapped);
    p_ = s_.size();
  }

  // C9 (quoted) or CA (unquoted), a length byte and the characters.
  void Text(uint8_t code, std::string_view text, bool mapped) {
    out_.Put(code);
    // One byte is enough because CompressLines cuts the whole line to 80 characters.
    out_.Put(static_cast<uint8_t>(text.size()));
    for (char c : text) {
      uint8_t b = static_cast<uint8_t>(c);
      out_.Put(mapped ? PcToHandheldChar(b) : b);
    }
  }

  // Starts on the opening quote. A doubled quote stands for one, so "A""B" yields the three
  // characters A"B. Without a closing quote the string runs to the end of the line and is
  // accepted.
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
    Text(basic_code::kQuotedText, chars, true);
  }

  void LineNumber() {
    long value = 0;
    while (AtDigit()) {
      // Growth stops once the value is above 65535, so it never passes 655359 and further digits
      // cannot overflow it; the check below then refuses the number.
      if (value <= 0xFFFF) value = value * 10 + (s_[p_] - '0');
      ++p_;
    }
    // A reference must fit its 16-bit field; cutting it would point at another line.
    if (value > 0xFFFF) throw LineFault{kSyntaxError};
    out_.Put({basic_code::kLineNumber, static_cast<uint8_t>(value & 0xFF),
              static_cast<uint8_t>(value >> 8)});
  }

  void Number() {
    size_t start = p_;
    bool point = false;
    while (p_ < s_.size()) {
      char c = s_[p_];
      if (IsDigit(c)) {
        ++p_;
      } else if (c == '.' && !point) {
        // Only one point belongs to a constant: 1.2.3 is read as 1.2 and then .3.
        point = true;
        ++p_;
      } else if (c == 'E' || c == 'e') {
        // An E right behind the digits is always taken as an exponent, so 10ELSE is not read as 10
        // and ELSE. A point or a second E after the exponent is an error, not the start of a new
        // constant.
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

  // A symbol of the token table; the tool also takes "><", "=<" and "=>" for "<>", "<=" and
  // ">=". Other characters are dropped.
  void Operator() {
    const auto& symbols = Qx60Vocabulary().symbols;
    std::string pair(s_.substr(p_, 2));
    if (pair == "><" || pair == "=<" || pair == "=>") std::swap(pair[0], pair[1]);
    // Two characters are tried before one, so that <= is not split into < and =. The size test
    // matters at the end of the line, where pair holds one character and a match would move p_ two
    // places.
    if (auto it = symbols.find(pair); pair.size() == 2 && it != symbols.end()) {
      out_.Put(it->second);
      p_ += 2;
      return;
    }
    if (auto it = symbols.find(std::string(1, s_[p_])); it != symbols.end()) out_.Put(it->second);
    ++p_;
  }

  std::string_view s_;
  size_t p_;
  TokenBuffer& out_;
  ProgramImage& image_;
  const std::vector<BasicExtension>& extensions_;
};

// Reads one extension line; "FOO A2F0 4" gives the name FOO, code 0xA2F0 and kind 4. The name ends
// at a space, colon or tab. A line without a name, a separator or a hex digit yields nullopt, and
// ParseControlFile passes over it without a message.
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
  // At most four digits are taken, so the code fits its 16 bits.
  while (p < line.size() && digits < 4 && IsHexDigit(line[p])) {
    char c = line[p++];
    code = code * 16 + static_cast<unsigned>(HexValue(c));
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  ext.code = static_cast<uint16_t>(code);
  size_t kindStart = p;
  while (p < line.size() && isSep(line[p]))
    ++p;
  // The kind needs a separator in front: in "FOO A2F05" the 5 is ignored. A missing kind, or one
  // outside 0 to 8, leaves follow at 0, which is plain.
  if (p > kindStart && p < line.size() && line[p] >= '0' && line[p] <= '8') {
    ext.follow = static_cast<uint8_t>(line[p] - '0');
  }
  return ext;
}

constexpr std::string_view kOptionList =
    "Usage: qxc60 [/e][/?] programfile[.b60]\n"
    "\n"
    "  [/e] Echo program lines during compression process.\n"
    "  [/?] Display this screen.\n";
constexpr std::string_view kListEnd = "\n\n";

}  // namespace

ControlFile ParseControlFile(std::string_view text) {
  auto lines = SplitLines(text);
  ControlFile control;
  control.source = WithDefaultExt(lines.empty() ? std::string() : lines[0], ".B60");
  // Only accepted lines count towards the limit. The capitals are needed because Word compares in
  // capitals.
  for (size_t i = 1; i < lines.size() && control.extensions.size() < kMaxExtensions; ++i) {
    if (auto ext = ParseExtension(UpperAscii(lines[i]))) control.extensions.push_back(*ext);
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

// Goes from options to the written file. Exit codes: 1 for a bad option letter or a fault in a
// line, 4 without a file name, 5 when the named file cannot be opened, 6 when the source named by
// the control file cannot, 9 when memory runs out for the extensions; 7 and 8 come from
// WriteProgramFile.
int RunQxc60(const std::vector<std::string>& args, std::string& out, std::string& err) {
  out += Printf("QXC60 -- QX-60 BASIC Compressor -- Version %s\n", kToolVersion.data());
  CommandLine cmd = SplitCommandLine(args);
  const std::string help =
      std::string(kOptionList) + std::string(kLongOptionLines) + kListEnd.data();
  if (auto code = AnswerLongOptions(cmd, "qxc60", "QXC60", help, out, err)) return *code;
  bool echo = false;
  bool control = false;
  for (char c : OptionLetters(cmd)) {
    switch (UpperAscii(c)) {
      case 'E':
        echo = true;
        break;
      case 'C':
        control = true;
        break;
      case '?':
        out += std::string(kOptionList) + kListEnd.data();
        return 0;
      default:
        err += Printf("QXC60: Illegal option: %c\n", c);
        return 1;
    }
  }
  if (!cmd.file) {
    err += control ? "QXC60: No control file specified.\n" : "QXC60: No program file specified.\n";
    return 4;
  }
  InputName name = WithDefaultExt(*cmd.file, control ? ".CRN" : ".B60");
  auto input = ReadInput(name);
  if (!input) {
    err += control ? "QXC60: Cannot open control file" : "QXC60: Cannot open program file:";
    err += " " + name.name + ".\n";
    return 5;
  }
  std::vector<BasicExtension> extensions;
  if (control) {
    ControlFile controlFile;
    try {
      controlFile = ParseControlFile(input->bytes);
    } catch (const std::bad_alloc&) {
      err += "QXCrunch: Insufficient memory to load extensions.\n";
      return 9;
    }
    // From here on name and input mean the BASIC source, not the control file, so the program file
    // takes its stem from the source and the same-file check guards the source.
    name = controlFile.source;
    extensions = std::move(controlFile.extensions);
    input = ReadInput(name);
    if (!input) {
      err += "QXC60: Cannot open source file: " + name.name + ".\n";
      return 6;
    }
  }
  out += "QXC60: Execution begins.\n";
  CompressOutcome outcome = CompressQxc60(input->bytes, extensions, echo);
  out += outcome.output;
  err += outcome.error;
  // The echo and the report are already passed on; after a fault no program file is written.
  if (!outcome.ok) return 1;
  return WriteProgramFile(out, err, "QXC60", name, input->path, outcome.image);
}

}  // namespace vexil::dostools
