#include "dos/tools/qxc80.h"

#include <algorithm>
#include <array>
#include <new>
#include <tuple>
#include <unordered_map>

namespace vexil::dostools {

namespace {

enum class Form : uint8_t {
  kNone,
  kRegister,         // R: IND reg, a letter, or up to four digits
  kHex4,             // H4
  kHex3,             // H3
  kColumn,           // C2: two digits, 1 to 80
  kDigits3,          // D3
  kDigits1,          // D1
  kDigits2,          // D2
  kLabelDef,         // LBL
  kLabelRef,         // L
  kChars3,           // T3
  kRegisterOrEqual,  // M
  kKeyDefinition,    // DFN
  kIndirect,         // IND alone
};

constexpr std::string_view kVersionLine = "QX-80 Keystroke RAM Assembler -- Version ";

// Message texts by number; from 128 the same texts stand for warnings.
constexpr std::array<std::string_view, 27> kMessages{
    "UNKNOWN ERROR ENCOUNTERED...",
    "Program exceeds RAM size",
    "",
    "Duplicate label",
    "Undefined label",
    "Illegal label",
    "Illegal constant",
    "Illegal field",
    "Value out of range",
    "Unknown command",
    "Duplicate directive",
    "",
    "",
    "Characters after directive ignored",
    "",
    "",
    "Lines after END ignored",
    "",
    "Unknown directive encountered",
    "",
    "",
    "",
    "",
    "Unexpected end of line",
    "Unrecognized keystroke code",
    "A - Z expected",
    "",
};

constexpr int kRamSize = 1;
constexpr int kDuplicateLabel = 3;
constexpr int kUndefinedLabel = 4;
constexpr int kIllegalLabel = 5;
constexpr int kIllegalConstant = 6;
constexpr int kIllegalField = 7;
constexpr int kOutOfRange = 8;
constexpr int kEndOfLine = 23;
constexpr int kUnrecognized = 24;
constexpr int kWarning = 128;
constexpr int kInfoField = kWarning + kIllegalField;
constexpr int kNoEnd = kWarning + 16;
constexpr int kUnknownDirective = kWarning + 18;
constexpr int kLetterExpected = kWarning + 25;

bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F');
}
int HexValue(char c) {
  return IsDigit(c) ? c - '0' : c - 'A' + 10;
}

// The 63 label lists: digits, capitals, small letters, anything else.
int LabelList(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
  if (c >= 'a' && c <= 'z') return 36 + (c - 'a');
  return 62;
}

std::string TrimRight(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace

struct Qxc80Assembler::Mnemonic {
  std::string_view name;
  uint8_t code;
  Form form;
};

namespace {

using M = Form;
constexpr std::tuple<std::string_view, uint8_t, Form> kMnemonics[] = {
    {"0", 0x80, M::kNone},
    {"1", 0x81, M::kNone},
    {"2", 0x82, M::kNone},
    {"3", 0x83, M::kNone},
    {"4", 0x84, M::kNone},
    {"5", 0x85, M::kNone},
    {"6", 0x86, M::kNone},
    {"7", 0x87, M::kNone},
    {"8", 0x88, M::kNone},
    {"9", 0x89, M::kNone},
    {"A", 0x8A, M::kNone},
    {"B", 0x8B, M::kNone},
    {"C", 0x8C, M::kNone},
    {"D", 0x8D, M::kNone},
    {"E", 0x8E, M::kNone},
    {"F", 0x8F, M::kNone},
    {"1/X", 0xA0, M::kNone},
    {"13D", 0xAE, M::kNone},
    {"(", 0x12, M::kNone},
    {")", 0x11, M::kNone},
    {"*", 0x16, M::kNone},
    {"+", 0x14, M::kNone},
    {"+/-", 0x0D, M::kNone},
    {"-", 0x15, M::kNone},
    {"/", 0x17, M::kNone},
    {"=", 0x10, M::kNone},
    {"2SC", 0xCE, M::kNone},
    {"#-K", 0xC6, M::kNone},
    {"ABS", 0xA9, M::kNone},
    {"ADV", 0xBF, M::kNone},
    {"ASM", 0x9A, M::kNone},
    {"BRK", 0x0A, M::kNone},
    {"CAT", 0x9C, M::kNone},
    {"CD", 0x1F, M::kNone},
    {"CE", 0x01, M::kNone},
    {"CFG", 0x9D, M::kNone},
    {"CLR", 0x02, M::kNone},
    {"CS1", 0xB1, M::kNone},
    {"CS2", 0xB2, M::kNone},
    {"CMS", 0x03, M::kNone},
    {"COS", 0xA6, M::kNone},
    {"CUB", 0x19, M::kNone},
    {"D-G", 0xC8, M::kNone},
    {"D-R", 0xC7, M::kNone},
    {"DEC", 0xCA, M::kNone},
    {"DEL", 0xBB, M::kNone},
    {"DMS", 0xC0, M::kNone},
    {"DRG", 0xAF, M::kNone},
    {"EE", 0x0C, M::kNone},
    {"ENG", 0x0F, M::kNone},
    {"F1", 0x90, M::kNone},
    {"F2", 0x91, M::kNone},
    {"F3", 0x92, M::kNone},
    {"F4", 0x93, M::kNone},
    {"F5", 0x94, M::kNone},
    {"F-C", 0xC2, M::kNone},
    {"F-M", 0xC5, M::kNone},
    {"FRC", 0xAB, M::kNone},
    {"FRQ", 0xB0, M::kNone},
    {"G-L", 0xC3, M::kNone},
    {"HLT", 0x09, M::kNone},
    {"HEX", 0xCB, M::kNone},
    {"HLP", 0x07, M::kNone},
    {"HYP", 0x06, M::kNone},
    {"I-M", 0xC4, M::kNone},
    {"INS", 0xBA, M::kNone},
    {"INT", 0xAA, M::kNone},
    {"INV", 0x05, M::kNone},
    {"KW", 0x9F, M::kNone},
    {"LCM", 0x1D, M::kNone},
    {"LL", 0x97, M::kNone},
    {"LN", 0xA3, M::kNone},
    {"LOG", 0xA4, M::kNone},
    {"LP", 0x96, M::kNone},
    {"LR", 0x95, M::kNone},
    {"LS", 0x98, M::kNone},
    {"M-B", 0xB6, M::kNone},
    {"MN", 0xB5, M::kNone},
    {"NCR", 0x1C, M::kNone},
    {"NOP", 0x00, M::kNone},
    {"NPR", 0x1B, M::kNone},
    {"OCT", 0xCC, M::kNone},
    {"OLD", 0xB9, M::kNone},
    {"P-R", 0xC1, M::kNone},
    {"PAR", 0x9B, M::kNone},
    {"PAU", 0x08, M::kNone},
    {"PF", 0x1E, M::kNone},
    {"PI", 0xB8, M::kNone},
    {"PRT", 0xBE, M::kNone},
    {"QAD", 0x1A, M::kNone},
    {"R", 0xB7, M::kNone},
    {"R#", 0x99, M::kNone},
    {"R-G", 0xC9, M::kNone},
    {"RND", 0xAD, M::kNone},
    {"RTN", 0xBC, M::kNone},
    {"RUN", 0xCF, M::kNone},
    {"S", 0xB3, M::kNone},
    {"SG+", 0x13, M::kNone},
    {"SGN", 0xAC, M::kNone},
    {"SIN", 0xA5, M::kNone},
    {"SQR", 0xA2, M::kNone},
    {"TAN", 0xA7, M::kNone},
    {"TRC", 0xBD, M::kNone},
    {"UNF", 0xCD, M::kNone},
    {"WB", 0x9E, M::kNone},
    {"X!", 0xA8, M::kNone},
    {"X^2", 0xA1, M::kNone},
    {"X~T", 0x04, M::kNone},
    {"Y'", 0xB4, M::kNone},
    {"Y/N", 0x0B, M::kNone},
    {"Y^X", 0x18, M::kNone},
    // register
    {"CIO", 0xF2, M::kRegister},
    {"DSZ", 0xE7, M::kRegister},
    {"EXC", 0xE1, M::kRegister},
    {"IF<", 0xE9, M::kRegister},
    {"IF=", 0xEA, M::kRegister},
    {"IF>", 0xEB, M::kRegister},
    {"INC", 0xE8, M::kRegister},
    {"RCL", 0xE0, M::kRegister},
    {"ST*", 0xE5, M::kRegister},
    {"ST+", 0xE3, M::kRegister},
    {"ST-", 0xE4, M::kRegister},
    {"ST/", 0xE6, M::kRegister},
    {"STA", 0xEE, M::kRegister},
    {"STO", 0xE2, M::kRegister},
    // addresses
    {"RCB", 0xFE, M::kHex4},
    {"STB", 0xFD, M::kHex4},
    {"SBA", 0xFC, M::kHex3},
    // decimal operands
    {"COL", 0xF4, M::kColumn},
    {"WID", 0xF3, M::kColumn},
    {"CHR", 0xDA, M::kDigits3},
    {"DEV", 0xD8, M::kDigits3},
    {"FIX", 0xDB, M::kDigits1},
    {"SHW", 0xD9, M::kDigits1},
    {"RF", 0xD6, M::kDigits2},
    {"SF", 0xD5, M::kDigits2},
    {"TF", 0xD7, M::kDigits2},
    // labels
    {"LBL", 0xFF, M::kLabelDef},
    {"GTL", 0xF5, M::kLabelRef},
    {"SBL", 0xF6, M::kLabelRef},
    // names
    {"DF", 0xDC, M::kChars3},
    {"GET", 0xDF, M::kChars3},
    {"NAM", 0xDD, M::kChars3},
    {"PUT", 0xDE, M::kChars3},
    {"RD", 0xEF, M::kChars3},
    {"VFY", 0xF1, M::kChars3},
    {"WRT", 0xF0, M::kChars3},
    {"MRG", 0xEC, M::kRegisterOrEqual},
    {"RCA", 0xED, M::kRegisterOrEqual},
    {"DFN", 0xF7, M::kKeyDefinition},
    {"IND", 0xF8, M::kIndirect},
};

// The function keys a DFN may define.
int FunctionKey(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, int>, 6> kKeys{
      {{"F1", 0x90}, {"F2", 0x91}, {"F3", 0x92}, {"F4", 0x93}, {"F5", 0x94}, {"LR", 0x95}}};
  for (const auto& [name, code] : kKeys)
    if (name == key) return code;
  return -1;
}

}  // namespace

const Qxc80Assembler::Mnemonic* Qxc80Assembler::FindMnemonic(std::string_view word) {
  static const std::unordered_map<std::string_view, Mnemonic> table = [] {
    std::unordered_map<std::string_view, Mnemonic> map;
    for (const auto& [name, code, form] : kMnemonics)
      map.emplace(name, Mnemonic{name, code, form});
    return map;
  }();
  auto it = table.find(word);
  return it == table.end() ? nullptr : &it->second;
}

Listing::Listing() {
  Header();
}

void Listing::Header() {
  ++page_;
  if (page_ == 1) {
    text_ +=
        Printf("     %s%s 030188  Page #%3d\r\n", kVersionLine.data(), kToolVersion.data(), page_);
  } else {
    text_ +=
        Printf("\f    %s%s 030188  Page #%4d\r\n", kVersionLine.data(), kToolVersion.data(), page_);
  }
  text_ += "   " + title_ + "\r\n\r\n";
  onPage_ = 0;
  breakPending_ = false;
}

void Listing::Line(const std::string& text) {
  if (breakPending_ || onPage_ >= 56) Header();
  text_ += text;
  text_ += "\r\n";
  ++onPage_;
}

Qxc80Assembler::Qxc80Assembler(AsmOptions options) : options_(options) {
  listing_.Line(Printf("BEGIN: %4d (size = %5d bytes)", 0, 0));
}

int Qxc80Assembler::errors() const {
  return static_cast<int>(std::count_if(errors_.begin(), errors_.end(),
                                        [](const ErrorEntry& e) { return e.code < kWarning; }));
}

int Qxc80Assembler::warnings() const {
  return static_cast<int>(errors_.size()) - errors();
}

void Qxc80Assembler::AssembleSource(std::string_view source) {
  for (const auto& line : SplitLines(source)) {
    AssembleLine(line);
    if (ended_ || ramFull_) return;
  }
  AddError(kNoEnd, lineNo_, Step());
}

void Qxc80Assembler::AssembleLine(const std::string& text) {
  ++lineNo_;
  raw_ = text.substr(0, 81);
  for (char& c : raw_) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u > 127) c = ' ';
  }
  up_ = ToUpper(raw_);
  pos_ = 0;
  int lineStep = Step();
  lineBytes_.clear();
  marks_.clear();
  after_.clear();
  pageAfter_ = false;
  titleAfter_.reset();
  try {
    Words();
  } catch (const LineAbort&) {
  }
  if (!options_.noListing) {
    std::string line;
    AppendNumber(line, lineNo_, 4);
    line += ": ";
    AppendNumber(line, lineStep, 4);
    line += ": ";
    listing_.Line(line + TrimRight(raw_));
    for (const auto& mark : marks_)
      listing_.Line(mark);
    if (options_.opcodes) {
      for (size_t i = 0; i < lineBytes_.size(); i += 20) {
        std::string row(12, ' ');
        for (size_t j = i; j < std::min(i + 20, lineBytes_.size()); ++j) {
          // "%2x "
          static constexpr char kHex[] = "0123456789abcdef";
          uint8_t b = lineBytes_[j];
          row += b >> 4 ? kHex[b >> 4] : ' ';
          row += kHex[b & 15];
          row += ' ';
        }
        listing_.Line(row);
      }
    }
  }
  for (const auto& line : after_)
    listing_.Line(line);
  if (titleAfter_) listing_.SetTitle(*titleAfter_);
  if (pageAfter_) listing_.BreakPage();
}

void Qxc80Assembler::SkipSpaces() {
  while (pos_ < up_.size() && up_[pos_] == ' ')
    ++pos_;
}

std::string Qxc80Assembler::ReadWord() {
  size_t start = pos_;
  while (pos_ < up_.size() && up_[pos_] != ' ')
    ++pos_;
  return up_.substr(start, pos_ - start);
}

std::string Qxc80Assembler::OperandWord() {
  SkipSpaces();
  if (pos_ >= up_.size() || up_[pos_] == '\'' || up_[pos_] == ';') Report(kEndOfLine);
  return ReadWord();
}

void Qxc80Assembler::Words() {
  while (true) {
    SkipSpaces();
    if (pos_ >= up_.size()) return;
    char c = up_[pos_];
    if (c == '\'' || c == ';') return;
    if (c == '`') {
      KeyText();
      continue;
    }
    std::string word = ReadWord();
    bool stop = false;
    if (Directive(word, stop)) {
      if (stop) return;
      continue;
    }
    if (const Mnemonic* m = FindMnemonic(word)) {
      Key(*m);
    } else if (IsHexDigit(word[0]) || word[0] == '.') {
      NumberEntry(word);
    } else {
      Report(kUnrecognized);
    }
  }
}

bool Qxc80Assembler::Directive(const std::string& word, bool& stop) {
  if (word == "END") {
    ended_ = true;
    after_.push_back(Printf("END  : %4d (size = %5d bytes)", Step(), Step() - sectionStart_));
    stop = true;
  } else if (word == "MARK") {
    after_.push_back(Printf("MARK : %4d (size = %5d bytes)", Step(), Step() - sectionStart_));
    sectionStart_ = Step();
  } else if (word == "INFO") {
    SkipSpaces();
    if (pos_ >= up_.size()) Report(kEndOfLine);
    if (raw_[pos_] != '"') {
      Report(kInfoField);
    } else {
      size_t close = raw_.find('"', pos_ + 1);
      size_t end = close == std::string::npos ? raw_.size() : close;
      titleAfter_ = raw_.substr(pos_ + 1, std::min(end - pos_ - 1, size_t{68}));
    }
    stop = true;
  } else if (word == "PAGE") {
    pageAfter_ = true;
  } else if (word == "COM") {
    stop = true;
  } else if (word == "ORG") {
    Report(kUnknownDirective);
    stop = true;  // its operand means nothing here
  } else {
    return false;
  }
  return true;
}

void Qxc80Assembler::Emit(uint8_t byte) {
  if (program_.size() >= kKeystrokeRamSize) {
    ramFull_ = true;
    Report(kRamSize);
  }
  program_.push_back(byte);
  lineBytes_.push_back(byte);
}

void Qxc80Assembler::EmitPacked(int value, int bytes) {
  auto bcd = [](int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); };
  if (bytes == 2) Emit(bcd(value / 100 % 100));
  Emit(bcd(value % 100));
}

void Qxc80Assembler::AddError(int code, int line, int step) {
  try {
    errors_.push_back({code, line, step});
  } catch (const std::bad_alloc&) {
    throw AllocFailure{3};
  }
}

void Qxc80Assembler::Report(int code) {
  AddError(code, lineNo_, Step());
  if (!options_.noListing) {
    marks_.push_back(std::string(11 + pos_, ' ') + "^-" + (code < kWarning ? "E" : "W"));
  }
  if (code < kWarning) throw LineAbort{};
}

Qxc80Assembler::Label& Qxc80Assembler::LabelEntry(const std::string& name) {
  try {
    auto [it, added] = labels_.try_emplace({LabelList(name[0]), name});
    if (added) it->second.name = name;
    return it->second;
  } catch (const std::bad_alloc&) {
    throw AllocFailure{1};
  }
}

void Qxc80Assembler::Reference(const std::string& name) {
  Label& label = LabelEntry(name);
  try {
    label.refLines.push_back(lineNo_);
  } catch (const std::bad_alloc&) {
    throw AllocFailure{2};
  }
}

// Up to max leading digits; anything after them in the word is an illegal constant.
int Qxc80Assembler::Digits(const std::string& word, size_t max) {
  int value = 0;
  size_t n = 0;
  while (n < word.size() && n < max && IsDigit(word[n]))
    value = value * 10 + (word[n++] - '0');
  if (n == 0 || n < word.size()) Report(kIllegalConstant);
  return value;
}

void Qxc80Assembler::RegisterValue(const std::string& word) {
  if (IsLetter(word[0])) {
    Emit(static_cast<uint8_t>(word[0]));
    if (word.size() > 1) Report(kLetterExpected);
  } else if (IsDigit(word[0])) {
    EmitPacked(Digits(word, 4), 2);
  } else {
    Report(kIllegalField);
  }
}

template <typename Direct>
void Qxc80Assembler::IndirectOr(Direct direct) {
  std::string word = OperandWord();
  if (word != "IND") {
    direct(word);
    return;
  }
  Emit(0xF8);
  std::string reg = OperandWord();
  if (reg == "IND") Report(kIllegalField);
  RegisterValue(reg);
}

void Qxc80Assembler::Key(const Mnemonic& m) {
  if (m.form == Form::kIndirect) Report(kIllegalField);
  Emit(m.code);
  switch (m.form) {
    case Form::kNone:
    case Form::kIndirect:
      break;
    case Form::kRegister:
      IndirectOr([this](const std::string& w) { RegisterValue(w); });
      break;
    case Form::kRegisterOrEqual:
      IndirectOr([this](const std::string& w) {
        if (w == "=") {
          Emit(0x10);
        } else {
          RegisterValue(w);
        }
      });
      break;
    case Form::kColumn:
    case Form::kDigits1:
    case Form::kDigits2:
    case Form::kDigits3: {
      size_t max = m.form == Form::kDigits1 ? 1 : m.form == Form::kDigits3 ? 3 : 2;
      IndirectOr([&](const std::string& w) {
        int value = Digits(w, max);
        if (m.form == Form::kColumn && (value < 1 || value > 80)) Report(kOutOfRange);
        EmitPacked(value, m.form == Form::kDigits3 ? 2 : 1);
      });
      break;
    }
    case Form::kHex3:
    case Form::kHex4: {
      size_t count = m.form == Form::kHex3 ? 3 : 4;
      IndirectOr([&](const std::string& w) {
        if (w.size() != count || !std::all_of(w.begin(), w.end(), IsHexDigit)) {
          Report(kIllegalConstant);
        }
        int value = 0;
        for (char c : w)
          value = value * 16 + HexValue(c);
        Emit(static_cast<uint8_t>(value >> 8));
        Emit(static_cast<uint8_t>(value & 0xFF));
      });
      break;
    }
    case Form::kChars3: {
      SkipSpaces();
      size_t save = pos_;
      if (ReadWord() == "IND") {
        pos_ = save;
        IndirectOr([](const std::string&) {});
        break;
      }
      pos_ = save;
      for (int i = 0; i < 3; ++i) {
        Emit(pos_ < raw_.size() ? static_cast<uint8_t>(raw_[pos_]) : ' ');
        if (pos_ < raw_.size()) ++pos_;
      }
      break;
    }
    case Form::kLabelRef:
      IndirectOr([this](const std::string& w) {
        if (w.size() != 2) Report(kIllegalLabel);
        Reference(w);
        Emit(static_cast<uint8_t>(w[0]));
        Emit(static_cast<uint8_t>(w[1]));
      });
      break;
    case Form::kLabelDef: {
      std::string w = OperandWord();
      if (w.size() != 2) Report(kIllegalLabel);
      Emit(static_cast<uint8_t>(w[0]));
      Emit(static_cast<uint8_t>(w[1]));
      Label& label = LabelEntry(w);
      if (label.defined) {
        label.duplicate = true;
        Report(kDuplicateLabel);
      }
      label.defined = true;
      label.value = Step();
      label.defLine = lineNo_;
      break;
    }
    case Form::kKeyDefinition:
      Dfn();
      break;
  }
}

// DFN CLR, DFN F1 CLR, or DFN F1:ABC@LL (key, three characters of key text, a label).
void Qxc80Assembler::Dfn() {
  std::string w = OperandWord();
  if (w == "CLR") {
    Emit(0x02);
    return;
  }
  size_t colon = w.find(':');
  int key = FunctionKey(std::string_view(w).substr(0, colon));
  if (key < 0) Report(kIllegalField);
  if (colon == std::string::npos) {
    if (OperandWord() != "CLR") Report(kIllegalField);
    Emit(static_cast<uint8_t>(key));
    Emit(0x02);
    return;
  }
  std::string rest = w.substr(colon + 1);
  size_t at = rest.find('@');
  if (at == std::string::npos || at > 3 || rest.size() - at - 1 != 2) Report(kIllegalField);
  std::string text = rest.substr(0, at);
  text.resize(3, ' ');
  std::string label = rest.substr(at + 1);
  Emit(static_cast<uint8_t>(key));
  for (char c : text)
    Emit(static_cast<uint8_t>(c));
  Reference(label);
  Emit(static_cast<uint8_t>(label[0]));
  Emit(static_cast<uint8_t>(label[1]));
}

// `text` enters its characters unchanged; a backquote right after the opening one is itself.
void Qxc80Assembler::KeyText() {
  ++pos_;
  if (pos_ < raw_.size() && raw_[pos_] == '`') {
    Emit(0x60);
    ++pos_;
  }
  while (pos_ < raw_.size() && raw_[pos_] != '`') {
    Emit(static_cast<uint8_t>(raw_[pos_]));
    ++pos_;
  }
  if (pos_ < raw_.size()) ++pos_;
}

void Qxc80Assembler::NumberEntry(const std::string& word) {
  if (!std::all_of(word.begin(), word.end(), [](char c) { return IsHexDigit(c) || c == '.'; })) {
    Report(kIllegalConstant);
  }
  for (char c : word)
    Emit(c == '.' ? 0x0E : static_cast<uint8_t>(0x80 + HexValue(c)));
}

void Qxc80Assembler::ListReferences(const Label& label) {
  if (!label.refLines.empty()) {
    listing_.Line(" referenced in lines:");
    for (size_t i = 0; i < label.refLines.size(); i += 10) {
      std::string row;
      for (size_t j = i; j < std::min(i + 10, label.refLines.size()); ++j)
        row += Printf("%5d ", label.refLines[j]);
      listing_.Line(row);
    }
  }
  listing_.Line("");
}

void Qxc80Assembler::ResolveLabels() {
  for (const auto& [key, label] : labels_) {
    if (!label.defined) {
      AddError(kUndefinedLabel, 0, 0);
      listing_.Line("Undefined Label: " + label.name);
      ListReferences(label);
    } else if (label.duplicate) {
      listing_.Line("Duplicate Label: " + label.name);
      ListReferences(label);
    }
  }
  for (const auto& e : errors_) {
    bool warning = e.code >= kWarning;
    listing_.Line(Printf(
        " Line:%5d :%c %s at step:%4d.", e.line, warning ? 'W' : 'E',
        kMessages[static_cast<size_t>(warning ? e.code - kWarning : e.code)].data(), e.step));
  }
  if (!options_.xref) return;
  listing_.Line("");
  listing_.Line("SYM  VALU  DEFN  REFLN");
  listing_.Line("");
  for (const auto& [key, label] : labels_) {
    std::string row = Printf(" %2s", label.name.c_str()) +
                      (label.defined ? Printf("  %4d", label.value) : std::string("  UNDF")) +
                      Printf(" %5d", label.defLine);
    for (size_t i = 0; i < label.refLines.size(); ++i) {
      if (i > 0 && i % 9 == 0) {
        listing_.Line(row);
        row = std::string(15, ' ');
      }
      row += Printf(" %5d", label.refLines[i]);
    }
    listing_.Line(row);
  }
}

namespace {

constexpr std::string_view kUsageLine = "Usage: qxc80 [/d][/l][/o][/x][/?] sourcefile[.k80]\n";

std::string OptionList() {
  return std::string(kUsageLine) +
         "\n"
         "  [/d]  Enable opcode print in listing file\n"
         "  [/l]  Disable complete listing file generation\n"
         "  [/o]  Force generation of object regardless of errors\n"
         "  [/x]  Write cross reference of all labels\n"
         "  [/?]  Show this list\n"
         "\n" +
         Printf("NOTE:   Version %s default input is in file.K80\n", kToolVersion.data()) +
         "        Object file image is in file.B80\n"
         "        LISTing and XREFerence are in file.LST\n"
         "\n";
}

std::string_view AsText(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

int RunQxc80(const std::vector<std::string>& args, std::string& out) {
  out += Printf("QXC80 -- QX-80 Keystroke Assembler -- Version %s\n", kToolVersion.data());
  CommandLine cmd = SplitCommandLine(args);
  AsmOptions options;
  bool force = false;
  for (char c : OptionLetters(cmd)) {
    switch (ToUpper(c)) {
      case 'D':
        if (!options.noListing) options.opcodes = true;
        break;
      case 'L':
        if (!options.opcodes) options.noListing = true;
        break;
      case 'O':
        force = true;
        break;
      case 'X':
        options.xref = true;
        break;
      case '?':
        out += OptionList();
        return 0;
      default:
        out += Printf("QXC80: Illegal option: %c\n", c);
        break;
    }
  }
  if (!cmd.file) {
    out += kUsageLine;
    return 0;
  }
  auto fatal = [&](std::string_view what, const std::string& name) {
    out += "QXC80: Fatal Error: " + std::string(what) + name + "\n";
    return 4;
  };
  InputName name = WithDefaultExt(*cmd.file, ".K80");
  auto input = ReadInput(name);
  if (!input) return fatal("Unable to open source file: ", name.name);
  std::string stem = StemOf(*cmd.file);
  std::string objectName = stem + ".B80";
  std::string listingName = stem + ".LST";
  auto isSource = [&](const std::string& file) {
    return SameFile(file, name.name) || SameFile(file, input->path);
  };
  if (isSource(objectName)) return fatal("Object file same as source file: ", objectName);
  if (isSource(listingName)) return fatal("Listing file same as source file: ", listingName);
  if (!CreateEmptyFile(objectName)) return fatal("Unable to open object file: ", objectName);
  if (!CreateEmptyFile(listingName)) return fatal("Unable to open listing file: ", listingName);

  out += Printf("QXC80: %s%s\n", kVersionLine.data(), kToolVersion.data());
  out += "     : Execution Begins.\n";
  Qxc80Assembler assembler(options);
  try {
    out += "QXC80: Reading Source Code.\n";
    assembler.AssembleSource(input->bytes);
    out += "QXC80: Resolving Label References.\n";
    assembler.ResolveLabels();
  } catch (const AllocFailure& failure) {
    static constexpr std::array<std::string_view, 4> kWhat{
        "Internal error", "sym_tab element.", "reference element.", "err_tab element."};
    out += "QXC80: Fatal Error: Can not allocate " +
           std::string(kWhat[static_cast<size_t>(failure.kind)]) + "\n";
    out += "QXC80: Execution Ends. Abnormal Termination.\n";
    return failure.kind;
  }
  if (!WriteWholeFile(listingName, assembler.listing())) {
    return fatal("Unable to open listing file: ", listingName);
  }
  int errors = assembler.errors();
  if (errors == 0 || force) {
    out += "QXC80: Writing Object File.\n";
    Bytes object(assembler.program().rbegin(), assembler.program().rend());
    if (!WriteWholeFile(objectName, AsText(object))) {
      return fatal("Unable to open object file: ", objectName);
    }
  }
  out += Printf("QXC80: Execution Ends: Errors=%4d  Warnings=%4d  Labels=%4d\n", errors,
                assembler.warnings(), assembler.labels());
  // Errors are a failed run even though the tool goes on to the end: scripts must see it.
  return errors > 0 ? 5 : 0;
}

}  // namespace vexil::dostools
