// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor_typing.h"

namespace vexil::app {
namespace {

// Line numbers go through "%5d"; a run of digits longer than this stays a text.
constexpr int kMaxNumberDigits = 9;

// The number is right-aligned in five places with a blank after it, so 10 becomes three blanks,
// "10" and a blank.
QString Numbered(long long n) {
  return QString("%1 ").arg(n, 5);
}

}  // namespace

std::optional<long long> LineNumberOf(const QString& line) {
  const QString t = line.trimmed();
  int n = 0;
  // isDigit also accepts digits of other scripts, hence the ASCII test. At most nine digits are
  // taken, which toLongLong always holds.
  while (n < t.size() && n < kMaxNumberDigits && t[n].isDigit() && t[n].unicode() < 128)
    ++n;
  if (n == 0) return std::nullopt;
  return t.left(n).toLongLong();
}

LineEdit NumberAfterEnter(const QStringList& lines, int p) {
  const int q = p + 1;
  const QString rest = q < lines.size() ? lines[q] : QString();
  if (!lines.value(p).isEmpty()) {
    const std::optional<long long> own = LineNumberOf(lines[p]);
    const bool last = q >= lines.size() - 1;
    long long n;
    if (last) {
      n = own ? *own + 10 : 0;
    } else {
      n = own ? *own + 1 : 10;
    }
    QString text = Numbered(n) + rest.trimmed();
    return {q, text, static_cast<int>(text.size())};
  }
  // Enter at the start of a line: the line above gets the number before this one's.
  const long long n = std::max(LineNumberOf(rest).value_or(0) - 10, 0LL);
  const QString text = Numbered(n);
  return {p, text, static_cast<int>(text.size())};
}

LineEdit AddressAfterEnter(const QStringList& lines, int p) {
  const int q = p + 1;
  if (!lines.value(p).isEmpty()) {
    QString text = QString("%1 ").arg(9999, 4) + lines.value(q).trimmed();
    return {q, text, static_cast<int>(text.size())};
  }
  const QString text = "9999 ";
  return {p, text, static_cast<int>(text.size())};
}

bool EndsBasicWord(QChar c) {
  static const QString kEnds = " #$()*+,-/:;<=>[]^";
  return kEnds.contains(c) || (c.isDigit() && c.unicode() < 128);
}

// For "10 print a" and column 8 the word starts at 3 and the result is "10 PRINT a". A column
// outside the line means its end.
std::optional<QString> UpperCaseLastWord(const QString& line, int c) {
  if (line.isEmpty()) return std::nullopt;
  if (c > line.size() || c < 0) c = static_cast<int>(line.size());
  bool inString = false, inComment = false, inData = false;
  for (int i = 0; i < c; ++i) {
    const QChar ch = line[i];
    if (ch == '"') {
      inString = !inString;
    } else if (!inString && !inComment) {
      if (ch == '!') {
        inComment = true;
      } else if (ch == 'D' || ch == 'd') {
        if (line.mid(i, 5).compare("DATA ", Qt::CaseInsensitive) == 0) inData = true;
      } else if (ch == 'R' || ch == 'r') {
        if (line.mid(i, 4).compare("REM ", Qt::CaseInsensitive) == 0) inComment = true;
      }
    }
  }
  if (inString || inComment || inData) return std::nullopt;
  // Only a blank or a quote stops the way back, so "a=b+c" is raised as a whole. With a blank just
  // before c the word is empty and the line comes back unchanged.
  int start = c;
  while (start > 0 && line[start - 1] != ' ' && line[start - 1] != '"')
    --start;
  QString out = line;
  out.replace(start, c - start, line.mid(start, c - start).toUpper());
  return out;
}

// Only the ASCII letters are swapped; accented letters, digits and signs pass through.
QChar SwapLetterCase(QChar c) {
  if (c >= 'a' && c <= 'z') return c.toUpper();
  if (c >= 'A' && c <= 'Z') return c.toLower();
  return c;
}

}  // namespace vexil::app
