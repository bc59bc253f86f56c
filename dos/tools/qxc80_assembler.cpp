// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/tools/qxc80_assembler.h"

#include <algorithm>
#include <new>

namespace vexil::dostools {

using namespace asm_message;

namespace {

// The 63 label lists: digits, capitals, small letters, anything else.
int LabelList(char c) {
  // The number is the first half of the key of labels_, so the reports run through digits (0 to
  // 9), capitals (10 to 35), small letters (36 to 61), then the rest (62): label 9Z, in list 9,
  // comes before A5, in list 10.
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
  if (c >= 'a' && c <= 'z') return 36 + (c - 'a');
  return 62;
}

std::string TrimRight(std::string s) {
  // For a blank string find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
  // is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace

Qxc80Assembler::Qxc80Assembler(AsmOptions options) : options_(options) {
  listing_.Line(Printf("BEGIN: %4d (size = %5d bytes)", 0, 0));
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
  // Characters are replaced one for one, which keeps raw_ and up_ in step: pos_ indexes both,
  // words being matched in up_ and typed text taken from raw_.
  for (char& c : raw_) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u > 127) c = ' ';
  }
  up_ = UpperAscii(raw_);
  pos_ = 0;
  int lineStep = Step();
  lineBytes_.clear();
  marks_.clear();
  after_.clear();
  pageAfter_ = false;
  titleAfter_.reset();
  // An error ends the line here, but the bytes emitted before it stay in the program and count as
  // steps.
  try {
    Words();
  } catch (const LineAbort&) {
  }
  if (!options_.noListing) ListLine(lineStep);
  for (const auto& line : after_)
    listing_.Line(line);
  if (titleAfter_) listing_.SetTitle(*titleAfter_);
  if (pageAfter_) listing_.BreakPage();
}

// The line with its number and first step, its error marks and, with the D option, its codes.
void Qxc80Assembler::ListLine(int lineStep) {
  std::string line;
  AppendNumber(line, lineNo_, 4);
  line += ": ";
  AppendNumber(line, lineStep, 4);
  line += ": ";
  listing_.Line(line + TrimRight(raw_));
  for (const auto& mark : marks_)
    listing_.Line(mark);
  if (!options_.opcodes) return;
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
  // Report throws for this error, so callers get a word of at least one character and may read
  // word[0].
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
    if (const AsmKey* key = FindAsmKey(word)) {
      Key(*key);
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
    // The size counts from the last MARK, or from step 0 without one: MARK at step 100 and END at
    // step 250 give 150 bytes.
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
      // The title comes from raw_ to keep its case. Without a closing quote it runs to the end of
      // the line, and it is cut at 68 characters.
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
  // Byte 7201 is refused. ramFull_ has to be set before Report, which throws, or AssembleSource
  // would go on with the next line.
  if (program_.size() >= kKeystrokeRamSize) {
    ramFull_ = true;
    Report(kRamSize);
  }
  program_.push_back(byte);
  lineBytes_.push_back(byte);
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
    // The source text starts at column 12 of the listing and pos_ is one past the last character
    // read, so 11 + pos_ puts the caret under that character.
    marks_.push_back(std::string(11 + pos_, ' ') + "^-" + (code < kWarning ? "E" : "W"));
  }
  // Codes below 128 abandon the line; a warning returns, so its caller must be able to carry on.
  if (code < kWarning) throw LineAbort{};
}

Qxc80Assembler::Label& Qxc80Assembler::LabelEntry(const std::string& name) {
  try {
    // An existing entry comes back unchanged, so a reference ahead of the definition and the
    // definition itself share one Label.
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

}  // namespace vexil::dostools
