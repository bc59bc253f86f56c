// SPDX-License-Identifier: GPL-3.0-or-later
#include "syntax/scanner.h"
#include "common/vexil/ascii.h"

#include <array>
#include <initializer_list>
#include <span>

namespace vexil {
namespace {

using enum TokenKind;

// The word is a view into the literals of kQx60Words or kQx80Words, so the tables hold no text of
// their own. It must be lower case because Find folds only the text it is given.
struct Keyword {
  std::string_view word;  // lower case
  TokenKind kind;
};

// The words of each kind, separated by blanks.
struct KindWords {
  TokenKind kind;
  std::string_view words;
};

// The order within a kind is free, but a word may stand only once in a language's table: two equal
// words hash alike, so no multiplier could give them separate slots.
constexpr KindWords kQx60Words[] = {
    {tkFunction,
     "@eval @ret @ret$ @sav @sav$ abs acos acosh acs asc asin asinh asn atanh atn chr$ cos cosh "
     "eof exp fre int intrnd key$ len ln log numeric pi pos rnd rpt$ seg$ sgn sin sinh sqr str$ "
     "tan tanh val"},
    {tkInstruction,
     "append beep break call catalog close data deg del delete dim display erase error format "
     "gosub goto grad image input let linput old on open pause print rad randomize read rem "
     "restore return run unbreak update warning"},
    {tkKey,
     "accept all alpha alphanum at attach digit else end for if internal next null output "
     "protected rec relative release size step stop tab then to ualpha ualphanum using validate "
     "variable"},
    {tkOperator, "and not or xor"},
    {tkPrgm, "sub subend subexit"},
};

constexpr KindWords kQx80Words[] = {
    {tkFunction,
     "+/- 2sc abs cos dec d-g dms d-r drg f-c f-m frc g-l hex hyp i-m int lcm ln log oct pf pi "
     "p-r r-g rnd sgn sin sqr tan unf x! x^2"},
    {tkInstruction,
     "adv brk ce cfg chr clr cms col cs1 cs2 df exc get hlt inc ind inv kw lp lr ls mrg nam nop "
     "par pau prt put rcb rcl rd rf sf shw st- st* st/ st+ sta stb sto tf trc vfy wb wrt"},
    {tkPrgm, "dfa dfn f1 f2 f3 f4 f5 gtl gto lbl rtn run sba sbl sbr"},
    {tkKey, "dsz if< if= if> y/n"},
    {tkOperator, "ncr npr x~t y^x"},
};

// Counts the places where a word starts, that is a non-blank at the front or after a blank. The
// result becomes the N of KeywordTable, so it must agree with how the constructor splits the same
// strings.
template <size_t K>
constexpr size_t CountWords(const KindWords (&kinds)[K]) {
  size_t n = 0;
  for (const KindWords& k : kinds) {
    bool inWord = false;
    for (char c : k.words) {
      if (c != ' ' && !inWord) ++n;
      inWord = c != ' ';
    }
  }
  return n;
}

// Folds only A to Z, which lie 32 below their small letters. Bytes from 128 up map to themselves,
// so no locale takes part.
constexpr std::array<unsigned char, 256> kLower = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return t;
}();

// Words are hashed while the scanner reads them, so finding a word costs its one pass.
constexpr uint32_t kHashStart = 2166136261u;
// Case is folded before mixing, so "PRINT" and "print" hash alike. Scan applies this byte by byte
// and HashOf to a whole word; both must begin with kHashStart to reach the same slot.
constexpr uint32_t HashStep(uint32_t h, unsigned char c) {
  return (h ^ kLower[c]) * 16777619u;
}
constexpr uint32_t HashOf(std::string_view word) {
  uint32_t h = kHashStart;
  for (char c : word)
    h = HashStep(h, static_cast<unsigned char>(c));
  return h;
}

// A table in which no two keywords share a slot: a look-up is one hash and one comparison. The
// slot multiplier is the first one under which the words spread without a clash.
template <size_t N>
class KeywordTable {
 public:
  template <size_t K>
  consteval explicit KeywordTable(const KindWords (&kinds)[K]) {
    size_t n = 0;
    for (const KindWords& k : kinds) {
      for (size_t i = 0; i < k.words.size(); ++i) {
        if (k.words[i] == ' ') continue;
        size_t end = k.words.find(' ', i);
        if (end == std::string_view::npos) end = k.words.size();
        words_[n++] = {k.words.substr(i, end - i), k.kind};
        // Leaves i on the blank after the word, which the loop's own step then passes: in "and
        // not" the first word ends at 3 and the next begins at 4.
        i = end;
      }
    }
    // Tries the odd multipliers 1, 3, 5 and so on until each word has a slot of its own. The
    // constructor is consteval, so the search costs compile time only.
    for (multiplier_ = 1; !Spread(); multiplier_ += 2) {
    }
  }

  // The hash must come from the same characters as word. A filled slot shows only that the top
  // bits agree, so the length and the letters are compared as well; a mismatch makes the word an
  // identifier.
  TokenKind Find(uint32_t hash, std::string_view word) const {
    const uint8_t entry = slots_[Slot(hash)];
    if (entry == 0) return tkIdentifier;
    const Keyword& k = words_[entry - 1];
    if (k.word.size() != word.size()) return tkIdentifier;
    for (size_t i = 0; i < word.size(); ++i) {
      if (kLower[static_cast<unsigned char>(word[i])] != static_cast<unsigned char>(k.word[i])) {
        return tkIdentifier;
      }
    }
    return k.kind;
  }
  std::span<const Keyword> Words() const { return words_; }

 private:
  static constexpr int kBits = 11;
  // A slot stores the keyword's index + 1 in one byte and 0 means empty, so the number of words
  // has to stay below what a byte can count.
  static_assert(N < 255);

  // The product wraps at 32 bits and its top 11 bits are the slot, from 0 to 2047, so the result
  // always lies within slots_.
  constexpr uint32_t Slot(uint32_t hash) const { return (hash * multiplier_) >> (32 - kBits); }
  consteval bool Spread() {
    // A try that failed leaves its entries behind, so each try starts from empty slots.
    slots_.fill(0);
    for (size_t i = 0; i < N; ++i) {
      uint8_t& s = slots_[Slot(HashOf(words_[i].word))];
      if (s != 0) return false;
      s = static_cast<uint8_t>(i + 1);
    }
    return true;
  }

  std::array<Keyword, N> words_{};
  std::array<uint8_t, size_t{1} << kBits> slots_{};  // keyword index + 1; 0 for none
  uint32_t multiplier_ = 1;
};

constexpr KeywordTable<CountWords(kQx60Words)> kQx60Table(kQx60Words);
constexpr KeywordTable<CountWords(kQx80Words)> kQx80Table(kQx80Words);

// Character classes that choose the rule of a token by its first character.
enum Class : uint8_t { kOther, kNul, kBlank, kLf, kCr, kComment, kQuote, kWord, kNumber };

// The table first chooses the rule for the byte that begins a token, and ident tells which bytes
// continue a word. kOther is 0, so a byte that MakeLanguage leaves alone falls under it.
struct Language {
  std::array<Class, 256> first{};
  std::array<bool, 256> ident{};
  unsigned char quote = 0;
};

struct Range {
  unsigned char from, to;
};
using Ranges = std::initializer_list<Range>;

// Later assignments win: the control characters all become blanks before line feed and carriage
// return get classes of their own. Each wordStart character must also be in identChars, or Scan
// would take no byte there and never move on.
constexpr Language MakeLanguage(std::string_view comments, char quote, Ranges wordStart,
                                Ranges identChars) {
  Language l;
  l.first[0] = kNul;
  for (int c = 1; c <= 32; ++c)
    l.first[c] = kBlank;
  l.first['\n'] = kLf;
  l.first['\r'] = kCr;
  for (char c : comments)
    l.first[static_cast<unsigned char>(c)] = kComment;
  l.quote = static_cast<unsigned char>(quote);
  l.first[l.quote] = kQuote;
  l.first['.'] = kNumber;
  for (int c = '0'; c <= '9'; ++c)
    l.first[c] = kNumber;
  for (Range r : wordStart)
    for (int c = r.from; c <= r.to; ++c)
      l.first[c] = kWord;
  for (Range r : identChars)
    for (int c = r.from; c <= r.to; ++c)
      l.ident[c] = true;
  return l;
}

// In ASCII '@' comes directly before 'A', so one range holds it and the capitals. Digits and '_'
// continue a word but cannot begin one; '$' does both, which keeps "str$" in one piece.
constexpr Language kQx60 =
    MakeLanguage("!", '"', {{'$', '$'}, {'@', 'Z'}, {'a', 'z'}},
                 {{'$', '$'}, {'0', '9'}, {'@', 'Z'}, {'_', '_'}, {'a', 'z'}});
// The range from '/' to '9' is the slash and the digits, and '<' to '>' includes '='. So "x^2",
// "if=" and "p-r" each scan as one word.
constexpr Language kQx80 = MakeLanguage("';", '`', {{'A', 'Z'}, {'a', 'z'}},
                                        {{'!', '!'},
                                         {'-', '-'},
                                         {'/', '9'},
                                         {'<', '>'},
                                         {'A', 'Z'},
                                         {'^', '^'},
                                         {'a', 'z'},
                                         {'~', '~'}});

size_t LineEnd(std::string_view line, size_t i) {
  while (i < line.size() && line[i] != '\r' && line[i] != '\n')
    ++i;
  return i;
}

// The caller has already classed line[i] as a digit or a point, so it is taken without a look.
// "1.5E-3" is one tkFloat of six bytes, while "5-3" stops after the 5 as tkNumber.
size_t Qx60Number(std::string_view line, size_t i, TokenKind& kind) {
  kind = tkNumber;
  ++i;
  while (i < line.size()) {
    const char c = line[i];
    if (c >= '0' && c <= '9') {
    } else if (c == '.') {
      // Two points in a row end the number before them: "1..5" gives the tkNumber "1" first.
      if (i + 1 < line.size() && line[i + 1] == '.') break;
      kind = tkFloat;
    } else if (c == 'E' || c == 'e') {
      kind = tkFloat;
    } else if (c == '+' || c == '-') {
      // A sign belongs to the number only directly after its E; in "1.5-2" the character before it
      // is 5, so the number ends there. At least one character is already taken, so i - 1 is
      // valid.
      if (kind != tkFloat || (line[i - 1] != 'E' && line[i - 1] != 'e')) break;
    } else {
      break;
    }
    ++i;
  }
  return i;
}

// The letters A to F count as digits in either case, and there is no exponent: "1F" is a tkNumber,
// "1F.8" a tkFloat, and in "1E-3" the number ends before the sign.
size_t Qx80Number(std::string_view line, size_t i, TokenKind& kind) {
  kind = tkNumber;
  ++i;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '.') {
      if (i + 1 < line.size() && line[i + 1] == '.') break;
      kind = tkFloat;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) {
      break;
    }
    ++i;
  }
  return i;
}

// Each pass takes at least one byte and adds one token that starts where the last one ended, so
// the tokens cover the line without gaps or overlaps.
template <size_t N>
void Scan(const Language& lang, const KeywordTable<N>& table,
          size_t (*number)(std::string_view, size_t, TokenKind&), std::string_view line,
          std::vector<Token>& out) {
  const size_t n = line.size();
  size_t i = 0;
  while (i < n) {
    const size_t start = i;
    const auto c = static_cast<unsigned char>(line[i]);
    TokenKind kind = tkUnknown;
    switch (lang.first[c]) {
      case kNul:
        kind = tkNull;
        ++i;
        break;
      case kBlank:
        kind = tkSpace;
        // Line feed and carriage return have other classes, so a run of blanks stops before a line
        // break.
        while (++i < n && lang.first[static_cast<unsigned char>(line[i])] == kBlank) {
        }
        break;
      case kLf:
        kind = tkSpace;
        ++i;
        break;
      case kCr:
        kind = tkSpace;
        ++i;
        // A carriage return with its line feed makes one token of two bytes.
        if (i < n && line[i] == '\n') ++i;
        break;
      case kComment:
        kind = tkComment;
        i = LineEnd(line, i);
        break;
      case kQuote: {
        kind = tkString;
        const size_t end = LineEnd(line, i + 1);
        // The search sees only the text up to the line's end, so a quote on a later line cannot
        // close this string. In "ab"c the closing quote is at 3 and the token has 4 bytes; without
        // one, the token runs to the line's end.
        const size_t close = line.substr(0, end).find(static_cast<char>(lang.quote), i + 1);
        i = close == std::string_view::npos ? end : close + 1;
        break;
      }
      case kWord: {
        uint32_t h = kHashStart;
        while (i < n && lang.ident[static_cast<unsigned char>(line[i])]) {
          h = HashStep(h, static_cast<unsigned char>(line[i]));
          ++i;
        }
        kind = table.Find(h, line.substr(start, i - start));
        break;
      }
      case kNumber:
        i = number(line, i, kind);
        break;
      case kOther:
        ++i;
        break;
    }
    out.push_back({kind, static_cast<uint32_t>(start), static_cast<uint32_t>(i - start)});
  }
}

}  // namespace

void ScanLine(SyntaxLanguage language, std::string_view line, std::vector<Token>& out) {
  if (language == SyntaxLanguage::Qx60Basic) {
    Scan(kQx60, kQx60Table, Qx60Number, line, out);
  } else {
    Scan(kQx80, kQx80Table, Qx80Number, line, out);
  }
}

std::vector<Token> ScanLine(SyntaxLanguage language, std::string_view line) {
  std::vector<Token> out;
  ScanLine(language, line, out);
  return out;
}

// The word is looked up whole, without the scanner's character classes, so "+/-" gives tkFunction
// for the QX-80.
TokenKind KeywordKind(SyntaxLanguage language, std::string_view word) {
  return language == SyntaxLanguage::Qx60Basic ? kQx60Table.Find(HashOf(word), word)
                                               : kQx80Table.Find(HashOf(word), word);
}

std::string IdentifierCharacters(SyntaxLanguage language) {
  const Language& lang = language == SyntaxLanguage::Qx60Basic ? kQx60 : kQx80;
  std::string chars;
  // An int can pass 255 and end the loop, where an unsigned char would wrap to 0.
  for (int c = 0; c < 256; ++c)
    if (lang.ident[c]) chars += static_cast<char>(c);
  return chars;
}

std::string KeywordText(SyntaxLanguage language) {
  const std::span<const Keyword> words =
      language == SyntaxLanguage::Qx60Basic ? kQx60Table.Words() : kQx80Table.Words();
  std::string text;
  for (const Keyword& k : words) {
    if (k.word.front() == '@') continue;
    // The comma depends on text, not on the position in the table: the QX-60 table begins with
    // five skipped "@" words, and its text still starts with "ABS,ACOS".
    if (!text.empty()) text += ',';
    if (k.word == "y^x") {
      text += k.word;
      continue;
    }
    text += UpperAscii(k.word);
  }
  return text;
}

Attribute AttributeOf(TokenKind kind) {
  // There is no default case, so a compiler that checks switches over enumerations can point out a
  // new TokenKind that has no attribute yet.
  switch (kind) {
    case tkComment:
      return Attribute::Comment;
    case tkFloat:
      return Attribute::Float;
    case tkFunction:
      return Attribute::Function;
    case tkInstruction:
      return Attribute::Instruction;
    case tkKey:
      return Attribute::ReservedWord;
    case tkNumber:
      return Attribute::Number;
    case tkOperator:
      return Attribute::Operator;
    case tkPrgm:
      return Attribute::Prgm;
    case tkSpace:
    case tkNull:
      return Attribute::Space;
    case tkString:
      return Attribute::String;
    case tkIdentifier:
    case tkUnknown:
      break;
  }
  return Attribute::Identifier;
}

// The enumerator's value is the index, so kNames must keep the order of Attribute. The views refer
// to string literals and stay valid after the local array is gone.
std::string_view AttributeStorageName(Attribute a) {
  constexpr std::string_view kNames[kAttributeCount] = {
      "Comment", "Float",    "Function", "Identifier", "Instruction", "ReservedWord",
      "Number",  "Operator", "Prgm",     "Space",      "String"};
  return kNames[static_cast<size_t>(a)];
}

std::string_view AttributeFriendlyName(Attribute a) {
  return a == Attribute::ReservedWord ? "Reserved Word" : AttributeStorageName(a);
}

}  // namespace vexil
