// SPDX-License-Identifier: GPL-3.0-or-later
#include <charconv>
#include <string>

#include "calc/calc_detail.h"

namespace vexil::calc::detail {

namespace {

// Reads the text of a term into a tree by recursive descent with one token of lookahead. The text
// is upper-cased and closed with a ';' first, then sums, products, powers and factors call each
// other, each taking the current token and advancing to the next. Words are resolved against the
// built-in names, the variables of the function being compiled and the listed functions.
// Unreadable input mostly becomes an error token that no rule accepts, so the parser throws
// Invalid; there is no partial result.
struct Token {
  Symbols sym = SyErr;
  long double value = 0;
  int var = 0;
  TFunction* f = nullptr;
};

class Parser {
 public:
  Parser(std::string_view term, const TFunction& self, const TFList& functions)
      : self_(self), functions_(functions) {
    text_.reserve(term.size() + 1);
    for (char c : term)
      text_.push_back(UpperAscii(c));
    text_.push_back(';');
    // Loads the first token, which the grammar methods expect to find in tok_ on entry.
    Next();
  }

  Node Parse() {
    Node n = TermSum();
    // The end must be the ';' the compiler appended, not one inside the term.
    if (tok_.sym != SyEoe || pos_ != text_.size()) throw Invalid{};
    return n;
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  // Digits and apostrophes continue a word, so X2 is one name and not X times 2, and G'12 can be
  // called by name.
  static bool IsWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c == '\'';
  }

  void Next() {
    // The cast keeps bytes above 127 from counting as negative and being skipped as blanks.
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= 32)
      ++pos_;
    tok_ = Token{};
    if (pos_ >= text_.size()) {  // only after the final ';' was consumed
      tok_.sym = SyErr;
      return;
    }
    char c = text_[pos_];
    if (c >= 'A' && c <= 'Z') {
      std::size_t start = pos_;
      while (pos_ < text_.size() && IsWordChar(text_[pos_]))
        ++pos_;
      Word(std::string_view(text_).substr(start, pos_ - start));
    } else if (IsDigit(c) || c == '.') {
      Number();
    } else {
      ++pos_;
      switch (c) {
        case '(':
          tok_.sym = SyLp;
          break;
        case ')':
          tok_.sym = SyRp;
          break;
        case '*':
          tok_.sym = SyMul;
          break;
        case '+':
          tok_.sym = SyAdd;
          break;
        case ',':
          tok_.sym = SyComma;
          break;
        case '-':
          tok_.sym = SySub;
          break;
        case '/':
          tok_.sym = SyDvd;
          break;
        case ';':
          tok_.sym = SyEoe;
          break;
        case '^':
          tok_.sym = SyPow;
          break;
        case '|':
          tok_.sym = SyBar;
          break;
        default:
          tok_.sym = SyErr;
          break;
      }
    }
  }

  // Built-in names come first, then variables, then functions, so a variable named SIN could not
  // be reached.
  void Word(std::string_view w) {
    for (int s = 0; s < SyErr; ++s) {
      if (kNames[s] != w) continue;
      if (s == SyPi) {
        tok_.sym = SyConst;
        tok_.value = kPi;
      } else if (s == SyE) {
        tok_.sym = SyConst;
        tok_.value = kEuler;
      } else if (s == SyConst || s == SyVar) {
        tok_.sym = SyErr;  // the words CONST and VAR are no operands
      } else {
        tok_.sym = static_cast<Symbols>(s);
      }
      return;
    }
    for (int i = 1; i <= self_.LastVar(); ++i) {
      if (self_.VarId()[i] == w) {
        tok_.sym = SyVar;
        tok_.var = i;
        return;
      }
    }
    if (TFunction* f = functions_.Search(w)) {
      tok_.sym = SyF;
      tok_.f = f;
      return;
    }
    tok_.sym = SyErr;
  }

  // digits [. digits] [E [sign] digits]; an exponent without digits makes the number unreadable.
  void Number() {
    std::size_t start = pos_;
    bool mantissaDigits = false;
    // No bounds check is needed in these loops: the closing ';' is no digit and stops them.
    while (IsDigit(text_[pos_]))
      ++pos_, mantissaDigits = true;
    if (text_[pos_] == '.') {
      ++pos_;
      while (IsDigit(text_[pos_]))
        ++pos_, mantissaDigits = true;
    }
    // An E right after digits belongs to the number: 2E3 is 2000, and 2EXP(X) is refused, while
    // 2*EXP(X) reads as a product.
    if (text_[pos_] == 'E') {
      ++pos_;
      if (text_[pos_] == '+' || text_[pos_] == '-') ++pos_;
      if (!IsDigit(text_[pos_])) throw Invalid{};
      while (IsDigit(text_[pos_]))
        ++pos_;
    }
    tok_.sym = SyConst;
    if (!mantissaDigits) {  // "." alone reads as 0, whatever its exponent
      tok_.value = 0;
      return;
    }
    long double v = 0;
    const char* last = text_.data() + pos_;
    auto [ptr, ec] = std::from_chars(text_.data() + start, last, v);
    if (ec != std::errc() || ptr != last) throw Invalid{};  // out of the extended range
    tok_.value = v;
  }

  void Expect(Symbols s) {
    if (tok_.sym != s) throw Invalid{};
    Next();
  }

  // Tells whether a factor follows without an operator, as in 2X or 2(X+1). Inside bars a further
  // bar closes them instead, so |2|X|| is refused, while |2*|X|| works because a factor is
  // expected after the '*'.
  bool StartsOperand() const {
    Symbols s = tok_.sym;
    return s == SyConst || s == SyVar || s == SyLp || (s == SyBar && bars_ == 0) || IsFunction(s) ||
           s == SyF;
  }

  // Bounds the tree, which later stages walk recursively. Chains count as well: a sum nests to the
  // left, so one of 257 single variables has depth 257 and is refused.
  static Node Checked(Node n) {
    if (n.depth > kMaxTreeDepth) throw Invalid{};
    return n;
  }

  // A sign is accepted only at the start of a sum and covers the whole first product: -X^2 is
  // -(X^2), and 2*-X is refused where 2*(-X) is not.
  Node TermSum() {
    bool negate = false;
    if (tok_.sym == SyAdd) {
      Next();
    } else if (tok_.sym == SySub) {
      negate = true;
      Next();
    }
    Node n = Product();
    if (negate) n = Checked(Un(SyNeg, std::move(n)));
    while (tok_.sym == SyAdd || tok_.sym == SySub) {
      Symbols op = tok_.sym;
      Next();
      n = Checked(Bin(op, std::move(n), Product()));
    }
    return n;
  }

  Node Product() {
    Node n = Power();
    for (;;) {
      Symbols s = tok_.sym;
      if (s == SyMul || s == SyDvd || s == SyDiv || s == SyMod || s == SyGcd || s == SyScm) {
        Next();
        n = Checked(Bin(s, std::move(n), Power()));
      } else if (StartsOperand()) {
        // An implied product ranks with '*' and '/' and groups to the left, so 1/2X is (1/2)*X.
        n = Checked(Bin(SyMul, std::move(n), Power()));
      } else {
        return n;
      }
    }
  }

  Node Power() {
    Node n = Factor();
    // Powers group to the left: 2^3^2 is (2^3)^2 = 64.
    while (tok_.sym == SyPow) {
      Next();
      n = Checked(Bin(SyPow, std::move(n), Factor()));
    }
    return n;
  }

  // A parenthesised part starts outside any bars, so that |(2|X|)| reads as expected.
  Node Enclosed() {
    int saved = bars_;
    bars_ = 0;
    Node n = TermSum();
    bars_ = saved;
    return n;
  }

  Node Factor() {
    // Parentheses add no tree depth, so the tree check alone would let a long run of '(' recurse
    // without limit; this counter bounds the open factors.
    if (++nesting_ > kMaxTreeDepth) throw Invalid{};
    Node n;
    switch (tok_.sym) {
      case SyLp:
        Next();
        n = Enclosed();
        Expect(SyRp);
        break;
      case SyBar:
        Next();
        ++bars_;
        n = TermSum();
        Expect(SyBar);
        --bars_;
        n = Un(SyAbs, std::move(n));
        break;
      case SyConst:
        n = Const(tok_.value);
        Next();
        break;
      case SyVar:
        n = Var(tok_.var);
        Next();
        break;
      case SyF: {
        // Next resets the token, so the function is saved before advancing.
        TFunction* f = tok_.f;
        Next();
        Expect(SyLp);
        n.sym = SyF;
        n.f = f;
        n.kids.push_back(Enclosed());
        while (tok_.sym == SyComma) {
          Next();
          n.kids.push_back(Enclosed());
        }
        Expect(SyRp);
        // At least one argument is always read, so a function without variables cannot be called.
        // An exact match matters to the machine, which passes on just the arguments given.
        if (static_cast<int>(n.kids.size()) != f->LastVar()) throw Invalid{};
        for (const Node& k : n.kids)
          n.depth = std::max(n.depth, k.depth + 1);
        break;
      }
      default:
        if (!IsFunction(tok_.sym)) throw Invalid{};
        {
          Symbols s = tok_.sym;
          Next();
          Expect(SyLp);
          Node arg = Enclosed();
          Expect(SyRp);
          n = Un(s, std::move(arg));
        }
        break;
    }
    --nesting_;
    return Checked(std::move(n));
  }

  const TFunction& self_;
  const TFList& functions_;
  std::string text_;
  std::size_t pos_ = 0;
  Token tok_;
  int bars_ = 0;
  int nesting_ = 0;
};

}  // namespace

// The text is copied, so term need only last for this call, but the tree points into the listed
// functions.
Node ParseTerm(std::string_view term, const TFunction& self, const TFList& functions) {
  return Parser(term, self, functions).Parse();
}

}  // namespace vexil::calc::detail
