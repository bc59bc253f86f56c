// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/io_strings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <ostream>
#include <system_error>

#include "common/vexil/error.h"

namespace vexil {
namespace {

// Builds text lines with numeric fields, and reads data files byte by byte. The writers fill fs_,
// WrLn moves it to lines_, and Text and SaveToFile use lines_ alone, so an uncompleted line is
// left out. Number writers make plain text first and leave the field width to WrStrAdj. The
// reading helpers work on the stream's buffer without setting its state flags, so StreamAtEnd is
// what tells an empty line from the end.
constexpr int kSignificant = 10;
constexpr int kMaxDecimals = 18;

}  // namespace

void TIOStrings::WrChar(char c) {
  fs_ += c;
}

void TIOStrings::WrStr(std::string_view s) {
  fs_ += s;
}

void TIOStrings::WrStrAdj(std::string_view s, int w) {
  if (w == 0) {
    fs_ += s;
    return;
  }
  // Widened first, because the absolute value of the lowest int does not fit an int.
  const size_t width = static_cast<size_t>(std::abs(static_cast<long long>(w)));
  if (width < s.size()) {
    fs_ += s.substr(0, width);
  } else if (w > 0) {
    fs_.append(width - s.size(), ' ');
    fs_ += s;
  } else {
    fs_ += s;
    fs_.append(width - s.size(), ' ');
  }
}

void TIOStrings::WrCharRep(char c, uint16_t n) {
  fs_.append(n, c);
}

void TIOStrings::WrCard(int64_t i, int w) {
  // The cast wraps: -1 is written as 65535 and 65536 as 0.
  WrStrAdj(std::to_string(static_cast<uint16_t>(i)), w);
}

void TIOStrings::WrInt(int64_t i, int w) {
  WrStrAdj(std::to_string(static_cast<int32_t>(i)), w);
}

void TIOStrings::WrFixReal(long double r, int p, int w) {
  WrStrAdj(FormatFixReal(r, p), w);
}

void TIOStrings::WrLn() {
  lines_.push_back(std::move(fs_));
  fs_.clear();
}

void TIOStrings::Indent(int n) {
  if (n > 0) fs_.insert(0, static_cast<size_t>(n), ' ');
}

void TIOStrings::Prepend(std::string_view s) {
  fs_.insert(0, s);
}

void TIOStrings::Clear() {
  lines_.clear();
  fs_.clear();
}

std::string TIOStrings::Text() const {
  size_t size = 0;
  for (const auto& l : lines_)
    size += l.size() + 2;
  std::string text;
  text.reserve(size);
  for (const auto& l : lines_) {
    text += l;
    text += "\r\n";
  }
  return text;
}

void TIOStrings::SaveToFile(const std::string& fileName) const {
  std::string text = Text();
  if (!text.empty()) text.resize(text.size() - 2);
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) {
    throw Error("Cannot create file \"" + fileName + "\". " +
                std::error_code(errno, std::system_category()).message());
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes, so the check below also sees a late write error.
  out.close();
  if (!out) throw Error("Cannot write file \"" + fileName + "\"");
}

std::string FormatFixReal(long double r, int p) {
  if (!std::isfinite(r)) return "?";
  p = std::clamp(p, 0, kMaxDecimals);

  // Decimal digits d1 d2 ... of r = 0.d1d2... * 10^exp, first 18 of them, then rounded half up
  // to at most 10 significant digits and p decimals.
  std::string digits;
  int exp = 0;
  if (r != 0) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(r));
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return "?";
    std::string_view text(buf, static_cast<size_t>(n));
    size_t e = text.find('e');
    if (e == std::string_view::npos) return "?";
    for (char c : text.substr(0, e)) {
      if (c != '.') digits += c;
    }
    // The printed exponent belongs to d1.d2..., one less than exp needs: 1234.567 gives exp 4.
    exp = std::atoi(buf + e + 1) + 1;
  }
  // 1234.567 with p = 2 keeps min(10, 6) = 6 digits, and the 7 behind them rounds 123456 up to
  // 123457. A result below 0 means the value is too small to reach the last decimal, even by
  // rounding.
  const int keep = std::min(kSignificant, exp + p);
  if (keep < 0 || digits.empty()) {
    digits.clear();
  } else {
    const bool up = static_cast<size_t>(keep) < digits.size() && digits[keep] >= '5';
    digits.resize(std::min(digits.size(), static_cast<size_t>(keep)));
    if (up) {
      int i = static_cast<int>(digits.size()) - 1;
      while (i >= 0 && digits[i] == '9')
        digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        // The carry ran past the first digit: 9.96 with p = 1 becomes digit 1 with exp 2, hence
        // 10.0. With keep = 0 it supplies the only digit: 0.06 gives 0.1.
        digits.insert(digits.begin(), '1');
        ++exp;
      }
    }
    while (!digits.empty() && digits.back() == '0')
      digits.pop_back();
  }

  std::string out;
  // A value rounded to zero has no digits left and loses its sign: -0.001 with p = 1 is 0.0.
  if (std::signbit(r) && !digits.empty()) out += '-';
  // Tested after rounding, since a carry can raise exp from 10 to 11; p adds no decimals in this
  // form.
  if (exp > kSignificant) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'E';
    out += std::to_string(exp - 1);
    return out;
  }
  auto digitAt = [&](int i) {
    // Indexes outside the digits stand for zeros, in front of them as in 0.05 and behind them as
    // in 10.0.
    return i >= 0 && i < static_cast<int>(digits.size()) ? digits[i] : '0';
  };
  if (exp <= 0) {
    out += '0';
  } else {
    for (int i = 0; i < exp; ++i)
      out += digitAt(i);
  }
  if (p > 0) {
    out += '.';
    for (int j = 0; j < p; ++j)
      out += digitAt(exp + j);
  }
  return out;
}

std::string ReadStreamLine(std::istream& in) {
  std::string line;
  std::streambuf* buf = in.rdbuf();
  if (!buf || !in) return line;
  using Traits = std::istream::traits_type;
  bool quoted = false;
  for (;;) {
    const Traits::int_type c = buf->sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) break;
    const char ch = Traits::to_char_type(c);
    if (ch == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      if (ch == '\n') break;
      // Dropped wherever it stands outside quotes, not just before LF.
      if (ch == '\r') continue;
      if (ch == '\x1A') break;
    }
    line += ch;
  }
  return line;
}

// Needs a binary stream: on Windows a text-mode one would add another CR.
void WriteStreamLineBreak(std::ostream& out) {
  out.write("\r\n", 2);
}

bool StreamAtEnd(std::istream& in) {
  std::streambuf* buf = in.rdbuf();
  if (!buf || !in) return true;
  using Traits = std::istream::traits_type;
  // Peeks without consuming, so the byte is still there for ReadStreamLine.
  return Traits::eq_int_type(buf->sgetc(), Traits::eof());
}

char FirstChar(std::string_view s) {
  return s.empty() ? '\0' : s.front();
}

uint8_t FirstAnsiChar(std::string_view s) {
  // The cast keeps bytes from 0x80 up positive where char is signed.
  return s.empty() ? 0 : static_cast<uint8_t>(s.front());
}

}  // namespace vexil
