#include "console/calc.h"

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace vexil::calc {

namespace detail {

// The program read as a tree; compiling, simplifying, differentiating and printing work on it.
struct Node {
  Symbols sym = SyConst;
  std::uint8_t var = 0;  // SyVar: 1-based
  TFunction* f = nullptr;
  long double value = 0;
  int depth = 1;
  std::vector<Node> kids;
};

// One step of the evaluation machine: the instruction kinds of Symbols plus fused forms that
// combine an operator with a constant or variable operand.
struct ExecOp {
  std::uint8_t op = 0;
  std::uint8_t idx = 0;    // variable (0-based) of the fused forms and SyVar
  std::uint8_t nargs = 0;  // SyF
  TFunction* f = nullptr;
  long double k = 0;
};

}  // namespace detail

using detail::ExecOp;
using detail::Node;

namespace {

constexpr std::string_view kNames[kSymbolCount] = {
    ";",      ",",     "CONST", "VAR",   "PI",    "E",     "(",    ")",     "|",    "NEG",
    "SQUARE", "SQR",   "EXP",   "LN",    "LOG",   "LB",    "SIN",  "COS",   "TAN",  "COT",
    "ASIN",   "ASN",   "ACOS",  "ACS",   "ATN",   "ACOT",  "SINH", "COSH",  "TANH", "COTH",
    "ASINH",  "ACOSH", "ATANH", "ACOTH", "INT",   "TRUNC", "FRAC", "ROUND", "SIGN", "ABS",
    "DEG",    "RAD",   "REZ",   "FAK",   "GAMMA", "",      "+",    "-",     "*",    "/",
    "DIV",    "MOD",   "GCD",   "SCM",   "^",     "ERROR"};

constexpr long double kPi = 3.14159265358979323846264338327950288L;
constexpr long double kEuler = 2.71828182845904523536028747135266250L;
constexpr long double kTiny = 1e-16L;  // where the hyperbolic functions take their limits
constexpr long double kEps = 1e-15L;   // the simplifier's "equals" for constants
constexpr int kMaxTreeDepth = 256;
constexpr int kMaxCallDepth = 64;

// Fused operators: acc = acc op operand (K: constant, V: variable) and the reversed forms
// acc = operand op acc for the operators that do not commute.
enum FusedOp : std::uint8_t {
  kAddK = kSymbolCount,
  kSubK,
  kMulK,
  kDvdK,
  kPowK,
  kRSubK,
  kRDvdK,
  kRPowK,
  kAddV,
  kSubV,
  kMulV,
  kDvdV,
  kPowV,
  kRSubV,
  kRDvdV,
  kRPowV,
  kLoadK,  // the first operand: nothing is waiting yet, so the accumulator is not pushed
  kLoadV,
};

// The fused forms of + - * /, on the accumulator acc and the step e; plain arithmetic like the
// first functions of VEXIL_CALC_UNARY.
#define VEXIL_CALC_PLAIN_FUSED(X) \
  X(kAddK, acc + e.k)             \
  X(kSubK, acc - e.k)             \
  X(kMulK, acc* e.k)              \
  X(kDvdK, acc / e.k)             \
  X(kRSubK, e.k - acc)            \
  X(kRDvdK, e.k / acc)            \
  X(kAddV, acc + vars[e.idx])     \
  X(kSubV, acc - vars[e.idx])     \
  X(kMulV, acc* vars[e.idx])      \
  X(kDvdV, acc / vars[e.idx])     \
  X(kRSubV, vars[e.idx] - acc)    \
  X(kRDvdV, vars[e.idx] / acc)

bool IsFunction(Symbols s) {
  return s >= SyNeg && s <= SyGam;
}
bool IsBinary(Symbols s) {
  return s >= SyAdd && s <= SyPow;
}
bool IsAddSub(const Node& n) {
  return n.sym == SyAdd || n.sym == SySub;
}
bool IsConst(const Node& n) {
  return n.sym == SyConst;
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// ---- floating-point fault flags -------------------------------------------------------------
// The fault bits in the x87 layout: invalid, denormal operand, zero divide, overflow, underflow.

constexpr unsigned kFaultInvalid = 0x01;
constexpr unsigned kFaultZeroDivide = 0x04;
constexpr unsigned kFaultOverflow = 0x08;
constexpr unsigned kFaultUnderflow = 0x10;

#if defined(__x86_64__) || defined(__i386__)
// Extended arithmetic, ours and the C library's, runs on the x87 unit; its status word also
// knows the denormal operand, which <cfenv> does not.
inline unsigned ReadFaults() {
  std::uint16_t sw;
  asm volatile("fnstsw %0" : "=am"(sw)::"memory");
  return sw & 0x1Fu;
}
inline void ClearFaults() {
  std::uint32_t mx;
  asm volatile("fnclex" ::: "memory");
  asm volatile("stmxcsr %0" : "=m"(mx)::"memory");
  mx &= ~0x3Fu;
  asm volatile("ldmxcsr %0" ::"m"(mx) : "memory");
}
#else
inline unsigned ReadFaults() {
  int e = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW);
  unsigned bits = 0;
  if (e & FE_INVALID) bits |= kFaultInvalid;
  if (e & FE_DIVBYZERO) bits |= kFaultZeroDivide;
  if (e & FE_OVERFLOW) bits |= kFaultOverflow;
  if (e & FE_UNDERFLOW) bits |= kFaultUnderflow;
  return bits;
}
inline void ClearFaults() {
  std::feclearexcept(FE_ALL_EXCEPT);
}
#endif

// Makes sure a value is computed before the flags are read: the flags are no data the compiler
// would wait for.
#if defined(__x86_64__) || defined(__i386__)
inline void Settle(long double& v) {
  asm volatile("" : "+t"(v));
}
#else
inline void Settle(long double&) {}
#endif

const char* FaultText(unsigned bits) {
  if (bits & kFaultInvalid) return kInvalidOperationText;
  if (bits & kFaultZeroDivide) return kZeroDivideText;
  if (bits & kFaultOverflow) return kOverflowText;
  if (bits & kFaultUnderflow) return kUnderflowText;
  return kDenormalText;  // the only bit left: 0x02, the denormal operand
}

[[noreturn]] void Fail(const char* text) {
  ClearFaults();
  throw CalcError(text);
}

// ---- arithmetic -----------------------------------------------------------------------------

std::int64_t RoundToInt64(long double x) {
  long double r = std::rint(x);  // halves to even in the default rounding mode
  if (!(r >= -0x1p63L && r < 0x1p63L)) Fail(kInvalidOperationText);
  return static_cast<std::int64_t>(r);
}

long double TruncToInt64(long double x) {
  long double r = std::trunc(x);
  if (!(r >= -0x1p63L && r < 0x1p63L)) Fail(kInvalidOperationText);
  return static_cast<long double>(static_cast<std::int64_t>(r));
}

std::int32_t ToInt32(long double x) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(RoundToInt64(x)));
}

std::int64_t Gcd32(std::int32_t left, std::int32_t right) {
  std::int64_t a = left < 0 ? -static_cast<std::int64_t>(left) : left;
  std::int64_t b = right < 0 ? -static_cast<std::int64_t>(right) : right;
  while (a != 0 && b != 0) {
    a %= b;
    if (a > 0) b %= a;
  }
  return a + b;
}

long double IntDiv(long double l, long double r) {
  std::int64_t a = RoundToInt64(l), b = RoundToInt64(r);
  if (b == 0) Fail(kIntDivideText);
  if (b == -1) return -static_cast<long double>(a);  // -INT64_MIN does not fit
  return static_cast<long double>(a / b);
}

long double IntMod(long double l, long double r) {
  std::int64_t a = RoundToInt64(l), b = RoundToInt64(r);
  if (b == 0) Fail(kIntDivideText);
  if (b == -1) return 0;
  return static_cast<long double>(a % b);
}

long double Gcd(long double l, long double r) {
  return static_cast<long double>(Gcd32(ToInt32(l), ToInt32(r)));
}

long double Scm(long double l, long double r) {
  std::int32_t a = ToInt32(l), b = ToInt32(r);
  std::int64_t g = Gcd32(a, b);
  if (g == 0) Fail(kIntDivideText);
  std::int64_t product = (a / g) * b;  // fits in 64 bits; wraps to 32 like the handheld's
  return static_cast<long double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(product)));
}

// n! by binary splitting: n! = 2^(n - popcount n) * prod over k of O(n >> k), O(m) the product of
// the odd numbers from 3 to m, built up incrementally from the smallest m.
long double Fak(long double x) {
  auto n = static_cast<std::uint32_t>(static_cast<std::uint64_t>(RoundToInt64(x)));
  if (n > 1754) Fail(kOverflowText);  // 1755! exceeds the extended range
  long double odd = 1, result = 1;
  std::uint32_t nextOdd = 3;
  int shift = 31;
  while (shift > 0 && (n >> shift) <= 2)
    --shift;
  for (int k = shift; k >= 0; --k) {
    std::uint32_t m = n >> k;
    if (m <= 2) continue;
    for (; nextOdd <= m; nextOdd += 2)
      odd *= static_cast<long double>(nextOdd);
    result *= odd;
  }
  return std::ldexp(result, static_cast<int>(n - static_cast<std::uint32_t>(std::popcount(n))));
}

long double Gamma(long double x) {
  long double s = 1.000000000190015L + 76.18009172947146L / (x + 1) - 86.50532032941677L / (x + 2) +
                  24.01409824083091L / (x + 3) - 1.231739572450155L / (x + 4) +
                  0.001208650973866179L / (x + 5) - 0.000005395239384953L / (x + 6);
  return s * std::sqrt(2 * kPi) * std::pow(x + 5.5L, x + 0.5L) * std::exp(-(x + 5.5L)) / x;
}

// The C library reports these domain faults only in the SSE flags, which are slow to read; the
// machine reads the x87 flags alone, so the domains are checked here.
long double Log(long double x) {
  if (x <= 0) Fail(x == 0 ? kZeroDivideText : kInvalidOperationText);
  return std::log(x);
}
long double Log10(long double x) {
  if (x <= 0) Fail(x == 0 ? kZeroDivideText : kInvalidOperationText);
  return std::log10(x);
}
long double Log2(long double x) {
  if (x <= 0) Fail(x == 0 ? kZeroDivideText : kInvalidOperationText);
  return std::log2(x);
}
long double Sqrt(long double x) {
  if (x < 0) Fail(kInvalidOperationText);
  return std::sqrt(x);
}
long double ArcCosh(long double x) {
  if (x < 1) Fail(kInvalidOperationText);
  return std::acosh(x);
}
long double ArcTanhOpen(long double x) {
  if (std::fabs(x) > 1) Fail(kInvalidOperationText);
  return std::atanh(x);
}

long double ArcTanh(long double x) {
  if (std::fabs(x - 1) <= kTiny) return std::numeric_limits<long double>::infinity();
  if (std::fabs(x + 1) <= kTiny) return -std::numeric_limits<long double>::infinity();
  return ArcTanhOpen(x);
}

long double ArcCoth(long double x) {
  if (std::fabs(x - 1) <= kTiny) return std::numeric_limits<long double>::infinity();
  if (std::fabs(x + 1) <= kTiny) return -std::numeric_limits<long double>::infinity();
  return ArcTanhOpen(1 / x);
}

long double Tanh(long double x) {
  return std::fabs(x) <= kTiny ? 0 : std::tanh(x);
}

// The functions of one argument, written once for the machine and the constant folder.
// The first six are plain arithmetic: every fault they raise shows in their operand or result.
#define VEXIL_CALC_PLAIN_UNARY(X)      \
  X(SyNeg, -x)                         \
  X(SySqr, x* x)                       \
  X(SyAbs, std::fabs(x))               \
  X(SyRez, 1 / x)                      \
  X(SyDeg, x * 57.295779513082320877L) \
  X(SyRad, x * 0.017453292519943295769L)

#define VEXIL_CALC_UNARY(X)                                       \
  VEXIL_CALC_PLAIN_UNARY(X)                                       \
  X(SySqrt, Sqrt(x))                                              \
  X(SyExp, std::exp(x))                                           \
  X(SyLn, Log(x))                                                 \
  X(SyLg, Log10(x))                                               \
  X(SyLb, Log2(x))                                                \
  X(SySin, std::sin(x))                                           \
  X(SyCos, std::cos(x))                                           \
  X(SyTan, std::tan(x))                                           \
  X(SyCot, 1 / std::tan(x))                                       \
  X(SyArcSin, std::atan2(x, Sqrt(1 - x * x)))                     \
  X(SyAsn, std::atan2(x, Sqrt(1 - x * x)))                        \
  X(SyArcCos, std::atan2(Sqrt((1 + x) * (1 - x)), x))             \
  X(SyAcs, std::atan2(Sqrt((1 + x) * (1 - x)), x))                \
  X(SyArcTan, std::atan(x))                                       \
  X(SyArcCot, std::fabs(x) <= kTiny ? kPi / 2 : std::atan(1 / x)) \
  X(SySinh, std::fabs(x) <= kTiny ? 0 : std::sinh(x))             \
  X(SyCosh, std::fabs(x) <= kTiny ? 1 : std::cosh(x))             \
  X(SyTanh, Tanh(x))                                              \
  X(SyCoth, 1 / Tanh(x))                                          \
  X(SyArcSinh, std::asinh(x))                                     \
  X(SyArcCosh, ArcCosh(x))                                        \
  X(SyArcTanh, ArcTanh(x))                                        \
  X(SyArcCoth, ArcCoth(x))                                        \
  X(SyInt, TruncToInt64(x))                                       \
  X(SyTrunc, TruncToInt64(x))                                     \
  X(SyFrac, x - TruncToInt64(x))                                  \
  X(SyRound, static_cast<long double>(RoundToInt64(x)))           \
  X(SySig, x > 0 ? 1.0L : (x < 0 ? -1.0L : 0.0L))                 \
  X(SyFak, Fak(x))                                                \
  X(SyGam, Gamma(x))

#define VEXIL_CALC_BINARY(X) \
  X(SyAdd, a + b)            \
  X(SySub, a - b)            \
  X(SyMul, a* b)             \
  X(SyDvd, a / b)            \
  X(SyDiv, IntDiv(a, b))     \
  X(SyMod, IntMod(a, b))     \
  X(SyGcd, Gcd(a, b))        \
  X(SyScm, Scm(a, b))        \
  X(SyPow, std::pow(a, b))

long double ApplyUnary(Symbols s, long double x) {
  switch (s) {
#define X(sym, expr) \
  case sym:          \
    return expr;
    VEXIL_CALC_UNARY(X)
#undef X
    default:
      Fail(kUnknownInstructionText);
  }
}

long double ApplyBinary(Symbols s, long double a, long double b) {
  switch (s) {
#define X(sym, expr) \
  case sym:          \
    return expr;
    VEXIL_CALC_BINARY(X)
#undef X
    default:
      Fail(kUnknownInstructionText);
  }
}

// ---- tree helpers ---------------------------------------------------------------------------

Node Const(long double v) {
  Node n;
  n.sym = SyConst;
  n.value = v;
  return n;
}

Node Var(int i) {
  Node n;
  n.sym = SyVar;
  n.var = static_cast<std::uint8_t>(i);
  return n;
}

Node Un(Symbols s, Node u) {
  Node n;
  n.sym = s;
  n.depth = u.depth + 1;
  n.kids.push_back(std::move(u));
  return n;
}

Node Bin(Symbols s, Node l, Node r) {
  Node n;
  n.sym = s;
  n.depth = std::max(l.depth, r.depth) + 1;
  n.kids.reserve(2);
  n.kids.push_back(std::move(l));
  n.kids.push_back(std::move(r));
  return n;
}

bool Same(const Node& a, const Node& b) {
  if (a.sym != b.sym || a.kids.size() != b.kids.size()) return false;
  switch (a.sym) {
    case SyConst:
      if (a.value != b.value) return false;
      break;
    case SyVar:
      if (a.var != b.var) return false;
      break;
    case SyF:
      if (a.f != b.f) return false;
      break;
    default:
      break;
  }
  for (std::size_t i = 0; i < a.kids.size(); ++i) {
    if (!Same(a.kids[i], b.kids[i])) return false;
  }
  return true;
}

bool DependsOn(const Node& n, int var) {
  if (n.sym == SyVar) return n.var == var;
  return std::any_of(n.kids.begin(), n.kids.end(),
                     [var](const Node& k) { return DependsOn(k, var); });
}

struct Invalid {};  // unwinds a compile, simplification or derivative that fails

// ---- scanner and parser ---------------------------------------------------------------------

struct Token {
  Symbols sym = SyErr;
  long double value = 0;
  int var = 0;
  TFunction* f = nullptr;
};

class Parser {
 public:
  Parser(std::string_view term, const TFunction& self) : self_(self) {
    text_.reserve(term.size() + 1);
    for (char c : term)
      text_.push_back(Upper(c));
    text_.push_back(';');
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
  static bool IsWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c == '\'';
  }

  void Next() {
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
    if (TFunction* f = GlobalFunctions().Search(w)) {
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
    while (IsDigit(text_[pos_]))
      ++pos_, mantissaDigits = true;
    if (text_[pos_] == '.') {
      ++pos_;
      while (IsDigit(text_[pos_]))
        ++pos_, mantissaDigits = true;
    }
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

  bool StartsOperand() const {
    Symbols s = tok_.sym;
    return s == SyConst || s == SyVar || s == SyLp || (s == SyBar && bars_ == 0) || IsFunction(s) ||
           s == SyF;
  }

  static Node Checked(Node n) {
    if (n.depth > kMaxTreeDepth) throw Invalid{};
    return n;
  }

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
        n = Checked(Bin(SyMul, std::move(n), Power()));
      } else {
        return n;
      }
    }
  }

  Node Power() {
    Node n = Factor();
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
  std::string text_;
  std::size_t pos_ = 0;
  Token tok_;
  int bars_ = 0;
  int nesting_ = 0;
};

// ---- simplification -------------------------------------------------------------------------

long double Folded(long double v) {
  return v == 0 ? 0.0L : v;  // -0 becomes 0
}

// Evaluates a constant subterm; a fault makes the whole term invalid.
Node Fold(const Node& n) {
  long double v = 0;
  ClearFaults();
  try {
    if (n.kids.size() == 1) {
      v = ApplyUnary(n.sym, n.kids[0].value);
    } else {
      v = ApplyBinary(n.sym, n.kids[0].value, n.kids[1].value);
    }
  } catch (const CalcError&) {
    throw Invalid{};
  }
  if (ReadFaults() != 0) {
    ClearFaults();
    throw Invalid{};
  }
  return Const(Folded(v));
}

void Pass1(Node& n) {
  for (Node& k : n.kids)
    Pass1(k);
  switch (n.sym) {
    case SySqr:
      n = Bin(SyPow, std::move(n.kids[0]), Const(2));
      break;
    case SySqrt:
      n = Bin(SyPow, std::move(n.kids[0]), Const(0.5L));
      break;
    case SyNeg:
      n = Bin(SyMul, std::move(n.kids[0]), Const(-1));
      break;
    case SyRez:
      n = Bin(SyPow, std::move(n.kids[0]), Const(-1));
      break;
    case SySub:
      n = Bin(SyAdd, std::move(n.kids[0]), Bin(SyMul, std::move(n.kids[1]), Const(-1)));
      break;
    case SyDvd:
      n = Bin(SyMul, std::move(n.kids[0]), Bin(SyPow, std::move(n.kids[1]), Const(-1)));
      break;
    default:
      break;
  }
}

void Rewrite2(Node& n);

// Rebuilds n as op(l, r) and simplifies the result again.
void Reset(Node& n, Symbols op, Node l, Node r) {
  Rewrite2(l);
  Rewrite2(r);
  n = Bin(op, std::move(l), std::move(r));
  Rewrite2(n);
}

void Rewrite2(Node& n) {
  if (IsFunction(n.sym)) {
    if (IsConst(n.kids[0])) n = Fold(n);
    return;
  }
  if (!IsBinary(n.sym)) return;
  Node& l = n.kids[0];
  Node& r = n.kids[1];
  if (IsConst(l) && IsConst(r)) {
    n = Fold(n);
    return;
  }
  const bool commutes = n.sym == SyAdd || n.sym == SyMul;
  if (commutes && l.sym > r.sym) std::swap(l, r);
  switch (n.sym) {
    case SyAdd:
      if (IsConst(l) && std::fabs(l.value) < kEps) {
        n = Node(std::move(r));
        return;
      }
      if (Same(l, r)) {
        Reset(n, SyMul, std::move(l), Const(2));
        return;
      }
      break;
    case SyMul:
      if (IsConst(l) && std::fabs(l.value - 1) < kEps) {
        n = Node(std::move(r));
        return;
      }
      if (IsConst(l) && std::fabs(l.value) < kEps) {
        n = Const(0);
        return;
      }
      if (Same(l, r)) {
        Reset(n, SyPow, std::move(l), Const(2));
        return;
      }
      break;
    case SyPow:
      if (IsConst(l) && (l.value == 0 || l.value == 1)) {
        n = Const(l.value);
        return;
      }
      if (IsConst(r)) {
        long double c = r.value;
        if (c == 0) {
          n = Const(1);
          return;
        }
        if (c == 1) {
          n = Node(std::move(l));
          return;
        }
        // (u*v)^c = u^c * v^c holds for every sign of u and v only when c is an integer.
        if (l.sym == SyMul && c == std::trunc(c)) {
          Node u = std::move(l.kids[0]);
          Node v = std::move(l.kids[1]);
          Reset(n, SyMul, Bin(SyPow, std::move(u), Const(c)), Bin(SyPow, std::move(v), Const(c)));
          return;
        }
      }
      break;
    default:
      break;
  }
  if (!commutes) return;
  // Regroup nested sums and products so that their constants meet: c1 op (c2 op u) becomes
  // (c1 op c2) op u, and a constant inside a nested operand is pulled outwards.
  const Symbols op = n.sym;
  if (IsConst(l) && r.sym == op && IsConst(r.kids[0])) {
    Node c = Fold(Bin(op, std::move(l), std::move(r.kids[0])));
    Node u = std::move(r.kids[1]);
    Reset(n, op, std::move(c), std::move(u));
    return;
  }
  if (!IsConst(l)) {
    Node* inner = nullptr;
    Node* other = nullptr;
    if (l.sym == op && IsConst(l.kids[0])) {
      inner = &l;
      other = &r;
    } else if (r.sym == op && IsConst(r.kids[0])) {
      inner = &r;
      other = &l;
    }
    if (inner) {
      Node c = std::move(inner->kids[0]);
      Node rest = Bin(op, std::move(inner->kids[1]), std::move(*other));
      Reset(n, op, std::move(c), std::move(rest));
    }
  }
}

void Pass2(Node& n) {
  for (Node& k : n.kids)
    Pass2(k);
  Rewrite2(n);
}

bool IsConstNear(const Node& n, long double c) {
  return IsConst(n) && std::fabs(n.value - c) < kEps;
}

void Pass3(Node& n) {
  for (Node& k : n.kids)
    Pass3(k);
  switch (n.sym) {
    case SyMul:
      if (IsConstNear(n.kids[0], -1)) {
        n = Un(SyNeg, std::move(n.kids[1]));
      } else if (IsConstNear(n.kids[1], -1)) {
        n = Un(SyNeg, std::move(n.kids[0]));
      } else if (n.kids[1].sym == SyRez) {
        n = Bin(SyDvd, std::move(n.kids[0]), std::move(n.kids[1].kids[0]));
      } else if (n.kids[0].sym == SyRez) {
        n = Bin(SyDvd, std::move(n.kids[1]), std::move(n.kids[0].kids[0]));
      }
      break;
    case SyPow:
      if (IsConst(n.kids[1])) {
        long double c = n.kids[1].value;
        if (c == 2) {
          n = Un(SySqr, std::move(n.kids[0]));
        } else if (c == 0.5L) {
          n = Un(SySqrt, std::move(n.kids[0]));
        } else if (c == -1) {
          n = Un(SyRez, std::move(n.kids[0]));
        }
      }
      break;
    case SyAdd:
      if (n.kids[1].sym == SyNeg) {
        n = Bin(SySub, std::move(n.kids[0]), std::move(n.kids[1].kids[0]));
      } else if (n.kids[0].sym == SyNeg) {
        n = Bin(SySub, std::move(n.kids[1]), std::move(n.kids[0].kids[0]));
      } else if (IsConst(n.kids[0]) && n.kids[0].value < 0) {
        n = Bin(SySub, std::move(n.kids[1]), Const(-n.kids[0].value));
      }
      break;
    default:
      break;
  }
}

void Simplify(Node& n) {
  Pass1(n);
  Pass2(n);
  Pass3(n);
}

// ---- derivative -----------------------------------------------------------------------------

class Deriver {
 public:
  Deriver(int var, std::vector<std::unique_ptr<TFunction>>& owned) : var_(var), owned_(owned) {}

  Node D(const Node& n) {
    switch (n.sym) {
      case SyConst:
        return Const(0);
      case SyVar:
        return Const(n.var == var_ ? 1 : 0);
      case SyF:
        return Call(n);
      default:
        break;
    }
    if (IsFunction(n.sym)) return Function(n);
    return Binary(n);
  }

 private:
  static Node Sq(const Node& u) { return Un(SySqr, u); }

  Node Function(const Node& n) {
    const Node& u = n.kids[0];
    Node du = D(u);
    switch (n.sym) {
      case SyNeg:
        return Un(SyNeg, std::move(du));
      case SySqr:
        return Bin(SyMul, Bin(SyMul, Const(2), u), std::move(du));
      case SySqrt:
        return Bin(SyDvd, std::move(du), Bin(SyMul, Const(2), Un(SySqrt, u)));
      case SyExp:
        return Bin(SyMul, std::move(du), Un(SyExp, u));
      case SyLn:
        return Bin(SyDvd, std::move(du), u);
      case SyLg:
        return Bin(SyDvd, std::move(du), Bin(SyMul, u, Un(SyLn, Const(10))));
      case SyLb:
        return Bin(SyDvd, std::move(du), Bin(SyMul, u, Un(SyLn, Const(2))));
      case SySin:
        return Bin(SyMul, std::move(du), Un(SyCos, u));
      case SyCos:
        return Un(SyNeg, Bin(SyMul, std::move(du), Un(SySin, u)));
      case SyTan:
        return Bin(SyDvd, std::move(du), Sq(Un(SyCos, u)));
      case SyCot:
        return Un(SyNeg, Bin(SyDvd, std::move(du), Sq(Un(SySin, u))));
      case SyArcSin:
      case SyAsn:
        return Bin(SyDvd, std::move(du), Un(SySqrt, Bin(SySub, Const(1), Sq(u))));
      case SyArcCos:
      case SyAcs:
        return Un(SyNeg, Bin(SyDvd, std::move(du), Un(SySqrt, Bin(SySub, Const(1), Sq(u)))));
      case SyArcTan:
        return Bin(SyDvd, std::move(du), Bin(SyAdd, Const(1), Sq(u)));
      case SyArcCot:
        return Un(SyNeg, Bin(SyDvd, std::move(du), Bin(SyAdd, Const(1), Sq(u))));
      case SySinh:
        return Bin(SyMul, std::move(du), Un(SyCosh, u));
      case SyCosh:
        return Bin(SyMul, std::move(du), Un(SySinh, u));
      case SyTanh:
        return Bin(SyDvd, std::move(du), Sq(Un(SyCosh, u)));
      case SyCoth:
        return Un(SyNeg, Bin(SyDvd, std::move(du), Sq(Un(SySinh, u))));
      case SyArcSinh:
        return Bin(SyDvd, std::move(du), Un(SySqrt, Bin(SyAdd, Sq(u), Const(1))));
      case SyArcCosh:
        return Bin(SyDvd, std::move(du), Un(SySqrt, Bin(SySub, Sq(u), Const(1))));
      case SyArcTanh:
      case SyArcCoth:
        return Bin(SyDvd, std::move(du), Bin(SySub, Const(1), Sq(u)));
      case SyFrac:  // x - trunc(x) rises with slope 1 between the integers
        return du;
      case SyAbs:
        return Bin(SyMul, std::move(du), Un(SySig, u));
      case SyDeg:
        return Bin(SyDvd, std::move(du), Const(0.017453292519943295769L));
      case SyRad:
        return Bin(SyMul, std::move(du), Const(0.017453292519943295769L));
      case SyRez:
        return Un(SyNeg, Bin(SyDvd, std::move(du), Sq(u)));
      case SyGam:  // no closed form among the functions here: refuse rather than give 0
        throw Invalid{};
      default:  // INT, TRUNC, ROUND, SIGN, FAK: steps
        return Const(0);
    }
  }

  Node Binary(const Node& n) {
    const Node& u = n.kids[0];
    const Node& v = n.kids[1];
    switch (n.sym) {
      case SyAdd:
      case SySub:
        if (IsConst(v)) return D(u);
        if (IsConst(u)) return n.sym == SyAdd ? D(v) : Un(SyNeg, D(v));
        return Bin(n.sym, D(u), D(v));
      case SyMul:
        if (IsConst(v)) return Bin(SyMul, v, D(u));
        if (IsConst(u)) return Bin(SyMul, u, D(v));
        return Bin(SyAdd, Bin(SyMul, D(v), u), Bin(SyMul, v, D(u)));
      case SyDvd:
        if (IsConst(v)) return Bin(SyDvd, D(u), v);
        return Bin(SyDvd, Bin(SySub, Bin(SyMul, v, D(u)), Bin(SyMul, u, D(v))), Sq(v));
      case SyPow:
        if (IsConst(u) && u.value < 0) throw Invalid{};
        if (!DependsOn(v, var_)) {
          return Bin(SyMul, Bin(SyMul, v, Bin(SyPow, u, Bin(SySub, v, Const(1)))), D(u));
        }
        return Bin(SyMul, n,
                   Bin(SyAdd, Bin(SyMul, D(v), Un(SyLn, u)), Bin(SyDvd, Bin(SyMul, v, D(u)), u)));
      default:  // DIV, MOD, GCD, SCM
        return Const(0);
    }
  }

  // G(a1..an)' = sum over k of G'k(a1..an) * ak'.
  Node Call(const Node& n) {
    TFunction* g = n.f;
    Node sum = Const(0);
    for (std::size_t k = 0; k < n.kids.size(); ++k) {
      Node dk = D(n.kids[k]);
      if (IsConst(dk) && dk.value == 0) continue;  // this term vanishes
      TFunction* gk = Partial(*g, static_cast<int>(k) + 1);
      Node call;
      call.sym = SyF;
      call.f = gk;
      call.kids = n.kids;
      sum = Bin(SyAdd, std::move(sum), Bin(SyMul, std::move(call), std::move(dk)));
    }
    return sum;
  }

  TFunction* Partial(TFunction& g, int k) {
    std::string name = g.name();
    if (name.find('\'') == std::string::npos) name += '\'';
    name += static_cast<char>('0' + k);
    if (TFunction* listed = GlobalFunctions().Search(name)) {
      if (listed->LastVar() == g.LastVar()) return listed;
    }
    owned_.push_back(g.Derivate(g.VarId()[k]));
    if (!owned_.back()->Ok()) throw Invalid{};
    return owned_.back().get();
  }

  int var_;
  std::vector<std::unique_ptr<TFunction>>& owned_;
};

// ---- text form ------------------------------------------------------------------------------

std::string Number(long double v) {
  char buf[64];
  long double a = std::fabs(v);
  std::to_chars_result r;
  if (a != 0 && (a < 0.01L || a >= 1e15L)) {
    r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::general, 15);
  } else {
    r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, 2);
  }
  std::string s(buf, r.ptr);
  for (char& c : s)
    c = Upper(c);
  return s;
}

class Printer {
 public:
  explicit Printer(const VarIds& vars) : vars_(vars) {}

  std::string Str(const Node& n) const {
    switch (n.sym) {
      case SyConst: {
        long double a = std::fabs(n.value);
        std::string s = a == kPi ? "PI" : a == kEuler ? "E" : Number(a);
        return n.value < 0 ? "(-" + s + ")" : s;
      }
      case SyVar:
        return vars_[n.var];
      case SyNeg: {
        const Node& u = n.kids[0];
        return "(-" + Wrap(u, IsBinary(u.sym)) + ")";
      }
      case SyF: {
        std::string s = n.f->name() + "(";
        for (std::size_t i = 0; i < n.kids.size(); ++i) {
          if (i > 0) s += ",";
          s += Str(n.kids[i]);
        }
        return s + ")";
      }
      default:
        break;
    }
    if (IsFunction(n.sym)) return std::string(kNames[n.sym]) + "(" + Str(n.kids[0]) + ")";
    const Symbols op = n.sym;
    const Node& l = n.kids[0];
    const Node& r = n.kids[1];
    const bool strong = op == SyMul || op == SyDvd || op == SyDiv || op == SyMod || op == SyGcd ||
                        op == SyScm || op == SyPow;
    const bool divLike = strong && op != SyMul;
    const bool wrapLeft = (strong && IsAddSub(l)) || (op == SyPow && IsBinary(l.sym));
    const bool wrapRight =
        (strong && IsAddSub(r)) || (divLike && IsBinary(r.sym)) || (op == SySub && IsAddSub(r));
    std::string name(kNames[op]);
    if (op >= SyDiv && op <= SyScm) name = " " + name + " ";
    return Wrap(l, wrapLeft) + name + Wrap(r, wrapRight);
  }

 private:
  std::string Wrap(const Node& n, bool parens) const {
    return parens ? "(" + Str(n) + ")" : Str(n);
  }
  const VarIds& vars_;
};

// ---- code generation ------------------------------------------------------------------------

void Flatten(const Node& n, std::vector<Instruction>& prog) {
  Instruction in;
  in.Instruct = n.sym;
  switch (n.sym) {
    case SyConst:
      in.Operand = n.value;
      break;
    case SyVar:
      in.VarIndex = n.var;
      break;
    case SyF:
      in.f = n.f;
      for (std::size_t i = 0; i < n.kids.size(); ++i) {
        Flatten(n.kids[i], prog);
        if (i > 0) prog.push_back(Instruction{SyComma, 0, nullptr, 0});
      }
      prog.push_back(in);
      return;
    default:
      break;
  }
  for (const Node& k : n.kids)
    Flatten(k, prog);
  prog.push_back(in);
}

bool IsLeaf(const Node& n) {
  return n.sym == SyConst || n.sym == SyVar;
}

ExecOp Fused(Symbols op, bool reversed, const Node& leaf) {
  static constexpr std::uint8_t kForward[] = {kAddK, kSubK, kMulK, kDvdK};
  static constexpr std::uint8_t kReverse[] = {kAddK, kRSubK, kMulK, kRDvdK};
  ExecOp e;
  std::uint8_t base = 0;
  if (op == SyPow) {
    base = reversed ? kRPowK : kPowK;
  } else {
    base = (reversed ? kReverse : kForward)[op - SyAdd];
  }
  if (leaf.sym == SyVar) {
    e.op = static_cast<std::uint8_t>(base + (kAddV - kAddK));
    e.idx = static_cast<std::uint8_t>(leaf.var - 1);
  } else {
    e.op = base;
    e.k = leaf.value;
  }
  return e;
}

void Emit(const Node& n, std::vector<ExecOp>& code) {
  ExecOp e;
  e.op = n.sym;
  switch (n.sym) {
    case SyConst:
      e.k = n.value;
      code.push_back(e);
      return;
    case SyVar:
      e.idx = static_cast<std::uint8_t>(n.var - 1);
      code.push_back(e);
      return;
    case SyF:
      for (std::size_t i = 0; i < n.kids.size(); ++i) {
        Emit(n.kids[i], code);
        if (i > 0) code.push_back(ExecOp{SyComma, 0, 0, nullptr, 0});
      }
      e.f = n.f;
      e.nargs = static_cast<std::uint8_t>(n.kids.size());
      code.push_back(e);
      return;
    default:
      break;
  }
  if (IsFunction(n.sym)) {
    Emit(n.kids[0], code);
    code.push_back(e);
    return;
  }
  const Node& l = n.kids[0];
  const Node& r = n.kids[1];
  const bool fusable = n.sym <= SyDvd || n.sym == SyPow;
  if (fusable && IsLeaf(r)) {
    Emit(l, code);
    code.push_back(Fused(n.sym, false, r));
  } else if (fusable && IsLeaf(l)) {
    Emit(r, code);
    code.push_back(Fused(n.sym, true, l));
  } else {
    Emit(l, code);
    Emit(r, code);
    code.push_back(e);
  }
}

// Steps whose every fault shows in their operands or their result.
bool IsPlainArithmetic(std::uint8_t op) {
  switch (op) {
#define X(sym, expr) case sym:
    VEXIL_CALC_PLAIN_UNARY(X)
    VEXIL_CALC_PLAIN_FUSED(X)
#undef X
    return true;
    default:
      return false;
  }
}

// The range of double lies well inside the normal numbers of long double, away from both its
// underflow and its overflow, and its limits load fast. The comparisons are quiet; a value that
// fails one may still have raised a flag in it, which the flag read after a failed check sees,
// and Eval answers that by running again from clear flags.
constexpr long double kCheckedMin = std::numeric_limits<double>::min();
constexpr long double kCheckedMax = std::numeric_limits<double>::max();

bool WellInsideRange(long double v) {
  const long double a = std::fabs(v);
  return std::isgreaterequal(a, kCheckedMin) && std::islessequal(a, kCheckedMax);
}

// Tells a normal number or a zero by its bits where long double is the x87 format: the x87 is
// slow to load such a value once more only to compare it.
bool NormalOrZero(const long double& v) {
#if LDBL_MANT_DIG == 64
  std::uint64_t mantissa;
  std::uint16_t signExponent;
  std::memcpy(&mantissa, &v, sizeof mantissa);
  std::memcpy(&signExponent, reinterpret_cast<const char*>(&v) + sizeof mantissa,
              sizeof signExponent);
  const unsigned exponent = signExponent & 0x7FFFu;
  if (exponent == 0) return mantissa == 0;
  return exponent != 0x7FFF && (mantissa >> 63) != 0;  // the explicit integer bit
#else
  return v == 0 || std::fpclassify(v) == FP_NORMAL;
#endif
}

bool FitsMachine(const std::vector<ExecOp>& code) {
  int sp = 0, ring = 0;
  for (const ExecOp& e : code) {
    if (e.op == SyConst || e.op == SyVar) {
      ++sp;
    } else if (e.op == SyComma) {
      --sp;
      ++ring;
    } else if (e.op == SyF) {
      ring -= e.nargs - 1;
    } else if (e.op >= SyAdd && e.op <= SyPow) {
      --sp;
    }
    if (sp > kStackSize || ring > kRingSize) return false;
  }
  return true;
}

struct Registry {
  TFList list;
  std::vector<TFunction*> live;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

std::string_view SymbolName(Symbols s) {
  return s < kSymbolCount ? kNames[s] : std::string_view();
}

// ---- TFunction ------------------------------------------------------------------------------

TFunction::TFunction() {
  GetRegistry().live.push_back(this);
}

TFunction::~TFunction() {
  Clear();
  Registry& reg = GetRegistry();
  reg.list.Remove(this);
  std::erase(reg.live, this);
  // Functions that call this one lose their program rather than keep a dangling call.
  for (TFunction* g : reg.live) {
    if (std::any_of(g->code_.begin(), g->code_.end(),
                    [this](const ExecOp& e) { return e.op == SyF && e.f == this; })) {
      g->Clear();
    }
  }
}

void TFunction::Clear() {
  Prog_.clear();
  code_.clear();
  shortCheck_ = false;
  tree_.reset();
}

void TFunction::Assign(std::string_view fName, std::string_view fTerm) {
  Clear();
  // Header: words of digits, letters and "_"; the first is the name, then up to five variables.
  std::vector<std::string> words;
  std::string word;
  auto isWordChar = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  for (std::size_t i = 0; i <= fName.size(); ++i) {
    if (i < fName.size() && isWordChar(fName[i])) {
      word.push_back(Upper(fName[i]));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  FunctionName_ = words.empty() ? std::string() : words[0];
  LastVar_ = 0;
  VarId_ = {};
  for (std::size_t i = 1; i < words.size() && LastVar_ < kMaxVars; ++i) {
    VarId_[static_cast<std::size_t>(++LastVar_)] = words[i];
  }

  std::unique_ptr<Node> tree;
  try {
    tree = std::make_unique<Node>(Parser(fTerm, *this).Parse());
  } catch (const Invalid&) {
    GetRegistry().list.Remove(this);
    return;
  }
  if (!Build(std::move(tree)) || Calls(this, 0)) {
    Clear();
    GetRegistry().list.Remove(this);
    return;
  }
  TFList& list = GetRegistry().list;
  if (!list.Contains(this) && list.Search(FunctionName_) == nullptr) list.Push(this);
}

bool TFunction::Build(std::unique_ptr<Node> tree) {
  try {
    Simplify(*tree);
  } catch (const Invalid&) {
    return false;
  }
  std::vector<ExecOp> code;
  Emit(*tree, code);
  code[0].op = code[0].op == SyConst ? kLoadK : kLoadV;  // code always starts with an operand
  if (!FitsMachine(code)) return false;
  std::vector<Instruction> prog;
  Flatten(*tree, prog);
  Prog_ = std::move(prog);
  code_ = std::move(code);
  shortCheck_ = code_.size() == 1 || (code_.size() == 2 && IsPlainArithmetic(code_[1].op));
  checkedVars_ = {-1, -1};
  for (std::size_t i = 0; shortCheck_ && i < code_.size(); ++i) {
    const ExecOp& e = code_[i];
    const bool constant = e.op == kLoadK || (e.op >= kAddK && e.op <= kRDvdK);
    const bool variable = e.op == kLoadV || (e.op >= kAddV && e.op <= kRDvdV);
    if (constant && !NormalOrZero(e.k)) shortCheck_ = false;
    if (variable) checkedVars_[i] = e.idx;
  }
  tree_ = std::move(tree);
  return true;
}

bool TFunction::Calls(const TFunction* target, int depth) const {
  if (depth > kMaxCallDepth) return true;  // deeper than evaluation allows: treat as a cycle
  for (const ExecOp& e : code_) {
    if (e.op == SyF && (e.f == target || e.f->Calls(target, depth + 1))) return true;
  }
  return false;
}

// The machine: an accumulator, a value stack and a store of pending call arguments. The stack
// and argument sizes were checked when the program was built.
#if defined(__x86_64__) || defined(__i386__)
#define VEXIL_CALC_INLINE_RUN [[gnu::always_inline]] inline
#else
#define VEXIL_CALC_INLINE_RUN
#endif
VEXIL_CALC_INLINE_RUN long double TFunction::Run(const long double* vars, int callDepth) const {
  long double stack[kStackSize];
  long double args[kRingSize];
  int sp = 0, ap = 0;
  long double acc = 0;
  for (const ExecOp& e : code_) {
    switch (e.op) {
      case SyConst:
        stack[sp++] = acc;
        acc = e.k;
        break;
      case SyVar:
        stack[sp++] = acc;
        acc = vars[e.idx];
        break;
#define X(sym, expr)           \
  case sym: {                  \
    const long double x = acc; \
    acc = expr;                \
    break;                     \
  }
        VEXIL_CALC_UNARY(X)
#undef X
#define X(sym, expr)                   \
  case sym: {                          \
    const long double a = stack[--sp]; \
    const long double b = acc;         \
    acc = expr;                        \
    break;                             \
  }
        VEXIL_CALC_BINARY(X)
#undef X
      case kLoadK:
        acc = e.k;
        break;
      case kLoadV:
        acc = vars[e.idx];
        break;
#define X(sym, expr) \
  case sym:          \
    acc = expr;      \
    break;
        VEXIL_CALC_PLAIN_FUSED(X)
#undef X
      case kPowK:
        acc = std::pow(acc, e.k);
        break;
      case kRPowK:
        acc = std::pow(e.k, acc);
        break;
      case kPowV:
        acc = std::pow(acc, vars[e.idx]);
        break;
      case kRPowV:
        acc = std::pow(vars[e.idx], acc);
        break;
      case SyComma:
        args[ap++] = stack[--sp];
        break;
      case SyF: {
        if (callDepth >= kMaxCallDepth) Fail(kCallDepthText);
        // Arguments 1 to n-1 wait in the argument store, the last one is the accumulator.
        long double callArgs[kMaxVars] = {};
        const int n = e.nargs;
        ap -= n - 1;
        for (int i = 0; i < n - 1; ++i)
          callArgs[i] = args[ap + i];
        callArgs[n - 1] = acc;
        acc = e.f->code_.empty() ? 0.0L : e.f->Call(callArgs, callDepth + 1);
        break;
      }
      default:
        Fail(kUnknownInstructionText);
    }
  }
  return acc;
}

// A program of one load and at most one plain arithmetic step, without the machine's loop.
VEXIL_CALC_INLINE_RUN long double TFunction::RunShort(const long double* vars) const {
  const ExecOp& first = code_[0];
  const long double acc = first.op == kLoadK ? first.k : vars[first.idx];
  if (code_.size() == 1) return acc;
  const ExecOp& e = code_[1];
  switch (e.op) {
#define X(sym, expr)           \
  case sym: {                  \
    const long double x = acc; \
    return expr;               \
  }
    VEXIL_CALC_PLAIN_UNARY(X)
#undef X
#define X(sym, expr) \
  case sym:          \
    return expr;
    VEXIL_CALC_PLAIN_FUSED(X)
#undef X
    default:
      Fail(kUnknownInstructionText);
  }
}

[[gnu::noinline]] long double TFunction::Call(const long double* vars, int callDepth) const {
  return Run(vars, callDepth);
}

// One arithmetic step on normal numbers (or zeros) can be invalid only with an infinity or NaN
// operand, divide by zero or overflow only into an infinity (or the largest number), underflow
// only into a tiny result, and meet a denormal only as an operand. So operands and a result well
// inside the range prove that the step raised no fault, and the slow flag read can be skipped.
VEXIL_CALC_INLINE_RUN bool TFunction::ClearlyFaultFree(const long double* vars,
                                                       long double result) const {
  // Constants were checked when the program was built.
  if (checkedVars_[0] >= 0 && !NormalOrZero(vars[checkedVars_[0]])) return false;
  if (checkedVars_[1] >= 0 && !NormalOrZero(vars[checkedVars_[1]])) return false;
  return WellInsideRange(result);
}

long double TFunction::Eval(std::span<const long double> values) {
  // A short program on the values it was given is run and checked here, in a small frame.
  if (shortCheck_ && values.size() >= static_cast<std::size_t>(LastVar_)) {
    long double result = RunShort(values.data());
    Settle(result);
    if (ClearlyFaultFree(values.data(), result)) return result;
  }
  return EvalReadingFlags(values);
}

// A check that failed above leaves what its run raised; running once more here, reading the flags
// and, when they show anything, once more from clear flags settles what the values raise.
[[gnu::noinline]] long double TFunction::EvalReadingFlags(std::span<const long double> values) {
  if (code_.empty()) return 0;
  // The values are only read, so they are copied only when some are missing.
  const long double* vars = values.data();
  long double padded[kMaxVars];
  if (values.size() < static_cast<std::size_t>(LastVar_)) [[unlikely]] {
    std::fill(std::begin(padded), std::end(padded), 0.0L);
    std::copy(values.begin(), values.end(), padded);
    vars = padded;
  }
  // Reading the status flags is slow on some machines, so they are read once, after the run.
#if defined(__x86_64__) || defined(__i386__)
  long double result = Run(vars, 0);  // inline here; Settle orders it before the flag read
#else
  long double result = Call(vars, 0);
#endif
  Settle(result);
  if (unsigned faults = ReadFaults()) [[unlikely]] {
    // The flags are sticky: other code may have left them set. Run again from clear flags; the
    // evaluation is deterministic, so a fault that shows again is ours.
    ClearFaults();
    result = Call(vars, 0);
    Settle(result);
    faults = ReadFaults();
    if (faults != 0) Fail(FaultText(faults));
  }
  return result;
}

std::vector<std::optional<long double>> TFunction::EvalEach(std::span<const long double> xs) {
  std::vector<std::optional<long double>> out(xs.size());
  if (code_.empty()) {
    std::fill(out.begin(), out.end(), 0.0L);
    return out;
  }
  // Points go in chunks, so that a fault costs the checked evaluation of one chunk only.
  constexpr std::size_t kChunk = 64;
  long double vars[kMaxVars] = {};
  for (std::size_t start = 0; start < xs.size(); start += kChunk) {
    const std::size_t end = std::min(xs.size(), start + kChunk);
    bool clean = true;
    for (std::size_t i = start; i < end; ++i) {
      // A function of one variable reads x where it is, saving a copy of an 80-bit value.
      const long double* v = vars;
      if (LastVar_ <= 1) {
        v = &xs[i];
      } else {
        vars[0] = xs[i];
      }
      try {
#if defined(__x86_64__) || defined(__i386__)
        out[i] = Run(v, 0);  // stored before the flag read, which clobbers memory
#else
        out[i] = Call(v, 0);
#endif
      } catch (const CalcError&) {
        clean = false;  // its Fail cleared the flags, hiding faults of earlier points
      }
    }
    if (clean && ReadFaults() == 0) continue;
    ClearFaults();
    for (std::size_t i = start; i < end; ++i) {
      try {
        out[i] = Eval({xs[i]});
      } catch (const CalcError&) {
        out[i].reset();
      }
    }
  }
  return out;
}

std::unique_ptr<TFunction> TFunction::Derivate(std::string_view variable) {
  std::string v;
  for (char c : variable)
    v.push_back(Upper(c));
  int index = 0;
  for (int i = 1; i <= LastVar_; ++i) {
    if (VarId_[i] == v) {
      index = i;
      break;
    }
  }
  auto d = std::make_unique<TFunction>();
  d->FunctionName_ = FunctionName_;
  if (d->FunctionName_.find('\'') == std::string::npos) d->FunctionName_ += '\'';
  d->FunctionName_ += static_cast<char>('0' + index);
  d->LastVar_ = LastVar_;
  d->VarId_ = VarId_;
  if (tree_) {
    try {
      Deriver deriver(index, d->owned_);
      auto tree = std::make_unique<Node>(deriver.D(*tree_));
      if (!d->Build(std::move(tree))) d->Clear();
    } catch (const Invalid&) {
      d->Clear();
    }
  }
  GetRegistry().list.Push(d.get());
  return d;
}

std::string TFunction::TermToStr() const {
  if (!tree_) return "Function not declared!";
  return Printer(VarId_).Str(*tree_);
}

std::string TFunction::VarList() const {
  std::string s = "(";
  for (int i = 1; i <= LastVar_; ++i) {
    if (i > 1) s += ",";
    s += VarId_[i];
  }
  return s + ")";
}

// ---- TFList ---------------------------------------------------------------------------------

void TFList::Push(TFunction* f) {
  fList_.insert(fList_.begin(), f);
}

TFunction* TFList::Search(std::string_view name) const {
  for (TFunction* f : fList_) {
    if (f->name() == name) return f;
  }
  return nullptr;
}

void TFList::Kill(std::string_view name) {
  auto it = std::find_if(fList_.begin(), fList_.end(),
                         [name](const TFunction* f) { return f->name() == name; });
  // Just the first match goes, so an older function of the same name becomes visible to Search
  // again.
  if (it != fList_.end()) fList_.erase(it);
}

void TFList::Remove(const TFunction* f) {
  std::erase(fList_, f);
}

bool TFList::Contains(const TFunction* f) const {
  return std::find(fList_.begin(), fList_.end(), f) != fList_.end();
}

TFList& GlobalFunctions() {
  return GetRegistry().list;
}

}  // namespace vexil::calc
