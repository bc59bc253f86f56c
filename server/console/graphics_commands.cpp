// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/console/graphics_commands.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "server/disk/disk_commands.h"

namespace vexil {
namespace {

using Arg = std::variant<double, std::string>;

// Runs a line of graphics commands, such as CLEAR:MOVETO(10,20), against a page that may be
// absent. RunGraphicsLine finds each keyword on an upper-cased copy of the line, and Perform has
// the Reader parse the arguments from the original before it calls the page. Both texts share one
// position, so they must stay equally long. SyntaxError, thrown from any depth of parsing or
// argument checking, is caught only in RunGraphicsLine and becomes code 13. Commands run as they
// are read, so those before an error have already taken effect.
struct SyntaxError {};

// Holds a view, not a copy, so the line must outlive the reader. The position never passes the end
// of the text.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ')
      ++pos_;
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  bool Take(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) throw SyntaxError{};
  }
  // Keywords are matched on the upper-cased text; the arguments keep their case.
  bool TakeKeyword(std::string_view upper, std::string_view keyword) {
    // Skips no blanks itself, so the caller does that first. Only a prefix is compared: whatever
    // follows the word is left for the argument parser or the separator check.
    if (upper.substr(pos_, keyword.size()) != keyword) return false;
    pos_ += keyword.size();
    return true;
  }

  // "(" arguments separated by "," ")"; a number or a quoted string each.
  std::vector<Arg> Arguments() {
    Expect('(');
    std::vector<Arg> args;
    // Runs at least once, so "()" is an error: Number finds no digits there. Callers can therefore
    // rely on one argument or more.
    do {
      SkipBlanks();
      args.push_back(pos_ < text_.size() && text_[pos_] == '\'' ? Arg{String()} : Arg{Number()});
    } while (Take(','));
    Expect(')');
    return args;
  }

 private:
  double Number() {
    const size_t start = pos_;
    // Gathers every character that could belong to a number; from_chars then has to consume them
    // all. "1-2" is gathered whole but parsed only up to the minus, so it is refused. "1E+5" fails
    // too, because a plus sign is not gathered.
    while (pos_ < text_.size() &&
           std::string_view("-.0123456789Ee").find(text_[pos_]) != std::string_view::npos)
      ++pos_;
    double value = 0;
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    const auto r = std::from_chars(first, last, value);
    if (start == pos_ || r.ec != std::errc() || r.ptr != last || !std::isfinite(value))
      throw SyntaxError{};
    return value;
  }

  std::string String() {
    ++pos_;  // the opening quote
    std::string s;
    for (;;) {
      if (pos_ >= text_.size()) throw SyntaxError{};
      const char c = text_[pos_++];
      if (c != '\'') {
        s += c;
      } else if (pos_ < text_.size() && text_[pos_] == '\'') {
        s += '\'';
        ++pos_;
      } else {
        return s;
      }
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

double NumberArg(const Arg& a) {
  if (const double* d = std::get_if<double>(&a)) return *d;
  throw SyntaxError{};
}

// Rounded to the nearest integer, halves to the even neighbour.
int IntArg(const Arg& a) {
  const double r = std::nearbyint(NumberArg(a));
  // Checked before the cast, since converting a double outside the range of int is undefined. The
  // limit is symmetric, so -2147483648 is refused as well.
  if (std::fabs(r) > 2147483647.0) throw SyntaxError{};
  return static_cast<int>(r);
}

const std::string& StringArg(const Arg& a) {
  if (const std::string* s = std::get_if<std::string>(&a)) return *s;
  throw SyntaxError{};
}

// Wraps a colour part into 0 to 255 instead of refusing it: 300 becomes 44. The remainder keeps
// the sign of the value, hence the added 256, which turns -1 into 255.
uint8_t Channel(const Arg& a) {
  const int v = IntArg(a) % 256;
  return static_cast<uint8_t>(v < 0 ? v + 256 : v);
}

// (n) or (r, g, b), from the given argument on.
CrtColor ColorArgs(const std::vector<Arg>& args, size_t from) {
  // Unsigned, so from must not exceed the number of arguments. Callers pass 0, or 2 once PIXEL has
  // checked its count.
  const size_t n = args.size() - from;
  if (n == 1) return PaletteColor(IntArg(args[from]));
  if (n == 3)
    return RgbColor(Channel(args[from]), Channel(args[from + 1]), Channel(args[from + 2]));
  throw SyntaxError{};
}

void Arity(const std::vector<Arg>& args, size_t n) {
  if (args.size() != n) throw SyntaxError{};
}

// Brings a formula to the form ComposePlot is given: upper case, with each @RET(1) replaced by X,
// so "sin(@ret(1))" becomes "SIN(X)". The search resumes just after the inserted X.
std::string PlotTerm(const std::string& f) {
  std::string term = UpperAscii(f);
  static constexpr std::string_view kRet = "@RET(1)";
  for (size_t at = term.find(kRet); at != std::string::npos; at = term.find(kRet, at + 1))
    term.replace(at, kRet.size(), "X");
  return term;
}

void DrawPlot(GraphicsRole& g, const std::string& term, bool first, long double a, long double b,
              calc::PlotState& plot) {
  g.DrawPlot(ComposePlot(term, first, a, b, g.PageWidth(), g.PageHeight(), plot));
}

enum class Cmd {
  end,
  color,
  fontSize,
  fontColor,
  penColor,
  penWidth,
  clear,
  pixel,
  moveTo,
  lineTo,
  rect,
  ellipse,
  text,
  plot
};

struct Keyword {
  std::string_view word;
  Cmd cmd;
};

// In the order they are tried: a word that begins another must come after it.
constexpr std::array<Keyword, 14> kKeywords = {{{"\x01", Cmd::end},
                                                {"COLOR", Cmd::color},
                                                {"FONTSIZE", Cmd::fontSize},
                                                {"FONTCOLOR", Cmd::fontColor},
                                                {"PENCOLOR", Cmd::penColor},
                                                {"PENWIDTH", Cmd::penWidth},
                                                {"CLEAR", Cmd::clear},
                                                {"PIXEL", Cmd::pixel},
                                                {"MOVETO", Cmd::moveTo},
                                                {"LINETO", Cmd::lineTo},
                                                {"RECT", Cmd::rect},
                                                {"ELLIPSE", Cmd::ellipse},
                                                {"TEXT", Cmd::text},
                                                {"PLOT", Cmd::plot}}};

// Reads the arguments of cmd and performs it where there is a graphics page.
void Perform(Cmd cmd, Reader& in, GraphicsRole* g, calc::PlotState& plot) {
  // CLEAR takes no argument list, so it returns before Arguments would demand a parenthesis.
  // "CLEAR()" then fails at the separator check in RunGraphicsLine, after the page has been
  // cleared.
  if (cmd == Cmd::clear) {
    if (g) g->Clear();
    return;
  }
  // Parsed even when g is null, to move the reader past the command and report malformed lists.
  // Conversions written inside the guarded calls run only with a page.
  const std::vector<Arg> a = in.Arguments();
  switch (cmd) {
    case Cmd::color:
      if (g) g->SetColor(ColorArgs(a, 0));
      break;
    case Cmd::fontSize:
      Arity(a, 1);
      // Sizes out of range are pulled to the nearest limit: 3 gives 5 and 200 gives 100.
      if (g) g->SetFontSize(std::clamp(IntArg(a[0]), 5, 100));
      break;
    case Cmd::fontColor:
      if (g) g->SetFontColor(ColorArgs(a, 0));
      break;
    case Cmd::penColor:
      if (g) g->SetPenColor(ColorArgs(a, 0));
      break;
    case Cmd::penWidth:
      Arity(a, 1);
      if (g) g->SetPenWidth(IntArg(a[0]));
      break;
    case Cmd::pixel: {
      // Two coordinates followed by a colour, either one palette number or three channels.
      if (a.size() != 3 && a.size() != 5) throw SyntaxError{};
      const int x = IntArg(a[0]), y = IntArg(a[1]);
      if (g) g->Pixel(x, y, ColorArgs(a, 2));
      break;
    }
    case Cmd::moveTo:
    case Cmd::lineTo: {
      Arity(a, 2);
      const int x = IntArg(a[0]), y = IntArg(a[1]);
      if (g) cmd == Cmd::moveTo ? g->MoveTo(x, y) : g->LineTo(x, y);
      break;
    }
    case Cmd::rect:
    case Cmd::ellipse: {
      Arity(a, 5);
      const int l = IntArg(a[0]), t = IntArg(a[1]), r = IntArg(a[2]), b = IntArg(a[3]),
                filled = IntArg(a[4]);
      if (g) cmd == Cmd::rect ? g->Rect(l, t, r, b, filled) : g->Ellipse(l, t, r, b, filled);
      break;
    }
    case Cmd::text: {
      Arity(a, 3);
      const int x = IntArg(a[0]), y = IntArg(a[1]);
      if (g) g->Text(x, y, StringArg(a[2]));
      break;
    }
    case Cmd::plot:
      if (a.size() == 1) {
        // The short form passes first as false with the bounds 0 and 1; the long form passes true
        // with its own. Both hand on the caller's plot state.
        if (g) DrawPlot(*g, PlotTerm(StringArg(a[0])), false, 0, 1, plot);
      } else {
        Arity(a, 3);
        const std::string term = PlotTerm(StringArg(a[0]));
        const double from = NumberArg(a[1]), to = NumberArg(a[2]);
        // Equal bounds are refused along with reversed ones.
        if (!(from < to)) throw SyntaxError{};
        if (g) DrawPlot(*g, term, true, from, to, plot);
      }
      break;
    case Cmd::end:
    case Cmd::clear:
      break;
  }
}

}  // namespace

CrtColor PaletteColor(long n) {
  static constexpr std::array<CrtColor, 16> kPalette = {
      0,        0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
      0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  // Numbers outside 1 to 15 give 0 rather than an error, which also keeps the index inside the
  // table: 9 gives 0xFF0000, 16 gives 0.
  return n >= 1 && n <= 15 ? kPalette[static_cast<size_t>(n)] : 0;
}

GraphicsOutcome RunGraphicsLine(const std::string& line, GraphicsRole* graphics,
                                calc::PlotState& plot) {
  const std::string upper = UpperAscii(line);
  Reader in(line);
  in.SkipBlanks();
  try {
    while (!in.AtEnd()) {
      const Keyword* found = nullptr;
      for (const Keyword& k : kKeywords) {
        if (in.TakeKeyword(upper, k.word)) {
          found = &k;
          break;
        }
      }
      // No keyword fits at this position: the first field turns false and the code stays 0, unlike
      // a syntax error, which gives true and 13. An empty or blank line never gets here and
      // returns true and 0.
      if (!found) return {false, 0};
      if (found->cmd == Cmd::end) break;
      in.SkipBlanks();
      Perform(found->cmd, in, graphics, plot);
      // A command must be followed by a colon or the end of the line; a trailing colon is
      // accepted. The comma expression skips blanks before testing for the end.
      if (!in.Take(':') && (in.SkipBlanks(), !in.AtEnd())) throw SyntaxError{};
      in.SkipBlanks();
    }
  } catch (const SyntaxError&) {
    return {true, 13};
  }
  return {true, 0};
}

}  // namespace vexil
