// SPDX-License-Identifier: GPL-3.0-or-later
#include "syntax/scanner.h"

#include <gtest/gtest.h>

#include <set>

namespace vexil {
namespace {

using enum TokenKind;

const char* Name(TokenKind k) {
  switch (k) {
    case tkComment:
      return "com";
    case tkFloat:
      return "flt";
    case tkFunction:
      return "fn";
    case tkIdentifier:
      return "id";
    case tkInstruction:
      return "ins";
    case tkKey:
      return "key";
    case tkNull:
      return "nul";
    case tkNumber:
      return "num";
    case tkOperator:
      return "op";
    case tkPrgm:
      return "prgm";
    case tkSpace:
      return "sp";
    case tkString:
      return "str";
    case tkUnknown:
      return "unk";
  }
  return "?";
}

// The tokens as "kind<text>" joined by blanks; tokens must cover the line without gaps.
std::string Render(SyntaxLanguage language, std::string_view line) {
  std::string out;
  size_t at = 0;
  for (const Token& t : ScanLine(language, line)) {
    EXPECT_EQ(t.start, at) << "gap or overlap in " << line;
    EXPECT_GT(t.length, 0u) << line;
    at = t.start + t.length;
    if (!out.empty()) out += ' ';
    out += Name(t.kind);
    if (t.kind != tkSpace) out += "<" + std::string(line.substr(t.start, t.length)) + ">";
  }
  EXPECT_EQ(at, line.size()) << line;
  return out;
}

struct Case {
  std::string_view line;
  const char* tokens;
};

TEST(Qx60Scanner, RulesOfEachFirstCharacter) {
  const Case cases[] = {
      {"10 A$=\"X\" !note", "num<10> sp id<A$> unk<=> str<\"X\"> sp com<!note>"},
      {"print PRINT PrInT", "ins<print> sp ins<PRINT> sp ins<PrInT>"},
      {"SUBEXIT", "prgm<SUBEXIT>"},
      {"x=@eval(A)", "id<x> unk<=> fn<@eval> unk<(> id<A> unk<)>"},
      {"IF A AND B THEN", "key<IF> sp id<A> sp op<AND> sp id<B> sp key<THEN>"},
      // A word runs over every identifier character: digits, "$", "@" and "_" included.
      {"GOTO100 ANDY PRINT$ A_B@", "id<GOTO100> sp id<ANDY> sp id<PRINT$> sp id<A_B@>"},
      {"_A", "unk<_> id<A>"},
      // Numbers: "." or E makes a float; a sign only right after the E of a float.
      {"1.5E-3", "flt<1.5E-3>"},
      {"2e+10+1", "flt<2e+10> unk<+> num<1>"},
      {"12-3", "num<12> unk<-> num<3>"},
      {"1.-2", "flt<1.> unk<-> num<2>"},
      {"1E5E", "flt<1E5E>"},
      {"1..5", "num<1> flt<..5>"},
      {"100ELSE", "flt<100E> id<LSE>"},
      // Strings and comments end with their line.
      {"\"open", "str<\"open>"},
      {"\"a\"\"b\"", "str<\"a\"> str<\"b\">"},
      {"\"open\r\n20 !x\nPRINT", "str<\"open> sp num<20> sp com<!x> sp ins<PRINT>"},
      {"\r\r\n\n", "sp sp sp"},
      {" \t\x01 x", "sp id<x>"},
      {std::string_view("a\0b", 3), "id<a> nul<\\0> id<b>"},
      {"\xE9;#", "unk<\xE9> unk<;> unk<#>"},
  };
  for (const Case& c : cases) {
    std::string expected = c.tokens;
    if (auto p = expected.find("\\0"); p != std::string::npos) expected.replace(p, 2, 1, '\0');
    EXPECT_EQ(Render(SyntaxLanguage::Qx60Basic, c.line), expected) << c.line;
  }
}

TEST(Qx80Scanner, RulesOfEachFirstCharacter) {
  const Case cases[] = {
      {"LBL A 'x", "prgm<LBL> sp id<A> sp com<'x>"},
      {"STO 12.5", "ins<STO> sp flt<12.5>"},
      {"ST+", "id<ST> unk<+>"},
      {"st* st/ ST- st+", "id<st> unk<*> sp ins<st/> sp ins<ST-> sp id<st> unk<+>"},
      {"+/- 2sc", "unk<+> unk</> unk<-> sp num<2> id<sc>"},
      {"x^2 Y^X x! if< y/n d-g", "fn<x^2> sp op<Y^X> sp fn<x!> sp key<if<> sp key<y/n> sp fn<d-g>"},
      // Hexadecimal digits belong to a number; a word never starts with one.
      {"GTO 0A1f", "prgm<GTO> sp num<0A1f>"},
      {"1F.A FF 9G", "flt<1F.A> sp id<FF> sp num<9> id<G>"},
      {"1..2", "num<1> flt<..2>"},
      {"; HLT", "com<; HLT>"},
      {"NAM `A B` CLR", "ins<NAM> sp str<`A B`> sp ins<CLR>"},
      {"`open\nRTN 'c\r\nf1", "str<`open> sp prgm<RTN> sp com<'c> sp prgm<f1>"},
      {"\"x\" !", "unk<\"> id<x> unk<\"> sp unk<!>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Render(SyntaxLanguage::Qx80Keys, c.line), c.tokens) << c.line;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> words;
  size_t from = 0;
  for (size_t comma; (comma = text.find(',', from)) != std::string::npos; from = comma + 1)
    words.push_back(text.substr(from, comma - from));
  words.push_back(text.substr(from));
  return words;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// Every word of the completion text scans, in any case, as one token of a keyword kind, except
// the mnemonics whose characters cannot form one word.
TEST(Scanners, EveryKeywordScansAsOneWordInAnyCase) {
  const std::pair<SyntaxLanguage, std::set<std::string>> languages[] = {
      {SyntaxLanguage::Qx60Basic, {}},
      {SyntaxLanguage::Qx80Keys, {"+/-", "2SC", "ST*", "ST+"}},
  };
  for (const auto& [language, neverKeywords] : languages) {
    std::set<std::string> notFound;
    for (const std::string& word : Split(KeywordText(language))) {
      const auto upper = ScanLine(language, word);
      const auto lower = ScanLine(language, Lower(word));
      EXPECT_EQ(upper, lower) << word;
      if (upper.size() != 1 || upper[0].kind == tkIdentifier) notFound.insert(word);
      EXPECT_EQ(KeywordKind(language, word), KeywordKind(language, Lower(word))) << word;
      EXPECT_NE(KeywordKind(language, word), tkIdentifier) << word;
    }
    EXPECT_EQ(notFound, neverKeywords);
  }
  for (const char* word : {"@EVAL", "@ret", "@RET$", "@sav", "@Sav$"})
    EXPECT_EQ(KeywordKind(SyntaxLanguage::Qx60Basic, word), tkFunction) << word;
}

// A look-up compares the word itself, not only its slot: prefixes, extensions and words of the
// other language are identifiers.
TEST(Scanners, NearMissesOfKeywordsAreIdentifiers) {
  for (const char* word : {"PRIN", "PRINTS", "", "@", "$", "SUBENDX", "XOR1", "A"})
    EXPECT_EQ(KeywordKind(SyntaxLanguage::Qx60Basic, word), tkIdentifier) << word;
  for (const char* word : {"ST", "STOP", "LB", "F6", "Y^Y", "IF", "X"})
    EXPECT_EQ(KeywordKind(SyntaxLanguage::Qx80Keys, word), tkIdentifier) << word;
}

}  // namespace
}  // namespace vexil
