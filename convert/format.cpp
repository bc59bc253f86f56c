// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/format.h"
#include "common/vexil/ascii.h"

#include <algorithm>
#include <cctype>

#include "common/vexil/error.h"

namespace vexil {

namespace {

// Works out file names, program kinds and the small data formats the converters share. A program's
// first word gives its kind; kind, old extension and model give the source name. A real constant
// is stored as a mark from 0xC2 to 0xC8, an exponent byte and packed digit pairs:
// EncodeRealConstant writes that form, and AppendRealConstant reads it back without the mark. No
// state is kept between calls.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool ExtIs(const std::string& ext, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

// Files the system creates get an upper-case name; an existing file that differs only in case is
// found again by the file-name services.
std::string WithExtension(std::string_view name, std::string_view ext) {
  // The folder goes first, so a dot in a folder name is never taken for the extension.
  std::string_view bare = BareName(name);
  auto dot = bare.rfind('.');
  std::string out(dot == std::string_view::npos ? bare : bare.substr(0, dot));
  out = UpperAscii(out);
  out += '.';
  out += ext;
  return out;
}

[[noreturn]] void BadConstant() {
  throw Error("real constant");
}

// floor(a / 2) for any sign.
int64_t HalfFloor(int64_t a) {
  // Integer division rounds toward zero, so a negative value is turned positive first: -3 gives
  // -((3 + 1) / 2) = -2.
  return a >= 0 ? a / 2 : -((-a + 1) / 2);
}

void StripTrailingZeros(std::string& s, size_t from) {
  // Callers pass the index just after the point as from, so the point and the zeros before it
  // stay.
  size_t end = s.size();
  while (end > from && s[end - 1] == '0')
    --end;
  s.resize(end);
}

void AppendExponent(std::string& out, char sign, int64_t v) {
  out += 'E';
  out += sign;
  if (v < 10) out += '0';
  out += std::to_string(v);
}

}  // namespace

std::string_view ProgramKindName(ProgramKind kind) {
  switch (kind) {
    case ProgramKind::BasicProgram:
      return "basic";
    case ProgramKind::PascalProgram:
      return "pascal";
    case ProgramKind::ImageProgram:
      return "image";
    case ProgramKind::KeystrokeProgram:
      return "keystroke";
  }
  return "keystroke";
}

ProgramKind DetectProgramKind(uint16_t firstWord) {
  // The mask clears bit 0x20, so two first words count for each kind: 0x0380 and 0x03A0 both mean
  // BASIC.
  switch (firstWord & 0xFFDF) {
    case 0x0B90:
      return ProgramKind::ImageProgram;
    case 0x0380:
      return ProgramKind::BasicProgram;
    case 0x010F:
      return ProgramKind::PascalProgram;
    default:
      return ProgramKind::KeystrokeProgram;
  }
}

ProgramKind DetectProgramKind(std::span<const uint8_t> file) {
  if (file.size() < 2) return ProgramKind::KeystrokeProgram;
  return DetectProgramKind(static_cast<uint16_t>(file[0] | (file[1] << 8)));
}

std::string_view BareName(std::string_view fileName) {
  auto slash = fileName.find_last_of("/\\");
  return slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
}

std::string UpperExtension(std::string_view fileName) {
  std::string_view bare = BareName(fileName);
  auto dot = bare.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(bare.substr(dot + 1));
  for (char& c : ext)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

std::string CompressedNameFor(std::string_view sourceName) {
  std::string ext = UpperExtension(sourceName);
  if (ext == "K80") return WithExtension(sourceName, "B80");
  if (ExtIs(ext, {"B60", "S60", "P60"})) return WithExtension(sourceName, "C60");
  if (ExtIs(ext, {"B20", "S20", "P20"})) return WithExtension(sourceName, "C20");
  return WithExtension(sourceName, "PGM");
}

std::string SourceNameFor(std::string_view programName, ProgramKind kind,
                          std::span<const uint8_t> file, Model model) {
  std::string ext = UpperExtension(programName);
  bool qx60 = model == Model::QX60;
  switch (kind) {
    case ProgramKind::BasicProgram:
    case ProgramKind::ImageProgram: {
      // 0x98 as the eighth byte, the code of basic_code::kSub, selects S60 or S20; the size test
      // keeps shorter files from being read past their end.
      bool sub = file.size() >= 8 && file[7] == 0x98;
      if (ext == "C60") return WithExtension(programName, sub ? "S60" : "B60");
      if (ext == "C20") return WithExtension(programName, sub ? "S20" : "B20");
      return WithExtension(programName, qx60 ? "B60" : "B20");
    }
    case ProgramKind::PascalProgram:
      if (ext == "C60") return WithExtension(programName, "P60");
      if (ext == "C20") return WithExtension(programName, "P20");
      return WithExtension(programName, qx60 ? "P60" : "P20");
    case ProgramKind::KeystrokeProgram:
      break;
  }
  return WithExtension(programName, "K80");
}

// Reduces the text to its digits and the power of ten of the first one, then packs two digits to a
// byte under an exponent of base 100. 123.45 has power 2 and becomes C4 41 01 23 45, where 41 is 2
// / 2 + 64 in hexadecimal.
RealConstant EncodeRealConstant(std::string_view text) {
  // Split into mantissa and exponent and check the mantissa's form, in one pass.
  size_t ePos = std::string_view::npos;
  size_t points = 0;
  bool digitsAndPoints = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 'e' || c == 'E') {
      ePos = i;
      break;
    }
    if (c == '.') {
      ++points;
    } else if (!IsDigit(c)) {
      digitsAndPoints = false;
    }
  }
  std::string_view m = text.substr(0, ePos);
  int64_t x = 0;
  if (ePos != std::string_view::npos) {
    std::string_view et = text.substr(ePos + 1);
    bool negative = false;
    if (!et.empty() && (et[0] == '+' || et[0] == '-')) {
      negative = et[0] == '-';
      et.remove_prefix(1);
    }
    if (et.empty()) BadConstant();
    for (char c : et) {
      if (!IsDigit(c)) BadConstant();
      // Growth stops once x passes 1000, so a long exponent cannot overflow; its remaining digits
      // are still checked, and the range test below refuses it.
      if (x <= 1000) x = x * 10 + (c - '0');
    }
    if (negative) x = -x;
    if (x < -128 || x > 127) BadConstant();
  }
  if (points > 1 || !digitsAndPoints) BadConstant();

  while (!m.empty() && m.front() == '0')
    m.remove_prefix(1);
  // The digits without the point; x becomes the exponent of the first digit.
  std::string_view intPart = m;
  std::string_view fracPart;
  if (auto point = m.find('.'); point != std::string_view::npos) {
    intPart = m.substr(0, point);
    fracPart = m.substr(point + 1);
    if (point == 0) {
      // Zeros right after the point only shift the exponent: .05 drops one, x becomes -1, and the
      // step below makes it -2.
      while (!fracPart.empty() && fracPart.front() == '0') {
        fracPart.remove_prefix(1);
        --x;
      }
    }
    x += static_cast<int64_t>(point) - 1;
  } else if (!m.empty()) {
    x += static_cast<int64_t>(m.size()) - 1;
  }

  RealConstant r;
  auto digitAt = [&](size_t i) -> int {
    return i < intPart.size() ? intPart[i] - '0' : fracPart[i - intPart.size()] - '0';
  };
  size_t count = intPart.size() + fracPart.size();
  // Zeros alone, or no digits at all, give one fixed form whose first digit byte of 0
  // AppendRealConstant recognises.
  if (count == 0 || digitAt(0) == 0) {
    r.bytes = {0xC2, 0x00, 0x00};
    r.size = 3;
    return r;
  }
  int64_t e = x;
  // The listing writes e itself, which must again be a valid written exponent; the check of the
  // written one alone let 10E127 or a long run of digits through, and those listings failed.
  int64_t expByte = HalfFloor(e) + 64;
  if (e < -128 || e > 127) BadConstant();

  size_t next = 0;
  size_t last = 2;
  // With an even power the first digit goes into the low half after a zero, so each byte stands
  // for a whole power of 100.
  bool even = (e & 1) == 0;
  // Seven bytes hold 14 digits, or 13 after a leading zero; further digits are dropped without
  // rounding.
  for (size_t b = 2; b <= 8 && next < count; ++b) {
    int hi = 0;
    if (!(b == 2 && even)) hi = digitAt(next++);
    int lo = next < count ? digitAt(next++) : 0;
    r.bytes[b] = static_cast<uint8_t>(hi << 4 | lo);
    // Trailing zero pairs are left out but inner ones stay: 100 becomes C2 41 01.
    if (r.bytes[b] != 0) last = b;
  }
  r.bytes[0] = static_cast<uint8_t>(0xC0 + last);
  r.bytes[1] = static_cast<uint8_t>(expByte);
  r.size = last + 1;
  return r;
}

void AppendRealConstant(std::string& out, std::span<const uint8_t> stored) {
  size_t n = stored.size();
  if (n < 2 || n > 8) BadConstant();
  if (stored[1] == 0) {
    out += '0';
    return;
  }
  char digits[14];
  size_t k = 0;
  for (size_t i = 1; i < n; ++i) {
    int hi = stored[i] >> 4;
    int lo = stored[i] & 0x0F;
    if (hi > 9 || lo > 9) BadConstant();
    digits[k++] = static_cast<char>('0' + hi);
    digits[k++] = static_cast<char>('0' + lo);
  }
  // The power of ten of the first half-byte; a zero there is dropped and lowers it by one. 41 01
  // 23 45 starts with v = 3 and ends as digits 12345 with v = 2.
  int64_t v = 2 * (static_cast<int64_t>(stored[0]) - 64) + 1;
  std::string_view d(digits, k);
  if (d.front() == '0') {
    d.remove_prefix(1);
    --v;
  }
  size_t start = out.size();
  int64_t nn = static_cast<int64_t>(n);
  // The upper limit grows with the stored length: 43 01 has v = 6 and n = 2 and lists as 1.E+06,
  // while 42 10 has v = 5 and lists as 100000.
  if (v - nn >= 4 || v <= -6) {
    out += d.front();
    out += '.';
    out += d.substr(1);
    StripTrailingZeros(out, start + 2);
    if (v > 0) {
      AppendExponent(out, '+', v);
    } else {
      AppendExponent(out, '-', -v);
    }
  } else if (v >= 0) {
    int64_t kk = static_cast<int64_t>(d.size());
    if (kk - 1 < v) {
      out += d;
      out.append(static_cast<size_t>(v - kk + 1), '0');
    } else if (kk - 1 > v) {
      size_t whole = static_cast<size_t>(v + 1);
      out += d.substr(0, whole);
      out += '.';
      out += d.substr(whole);
      // A half-filled last byte leaves a zero behind: 40 12 50 reads 12.50 before this step and
      // 12.5 after it.
      StripTrailingZeros(out, start + whole + 1);
    } else {
      out += d;
    }
  } else {
    // The point comes first, then |v| - 1 zeros, then the digits: 0.05 lists as .05.
    out += '.';
    out.append(static_cast<size_t>(-v - 1), '0');
    out += d;
    StripTrailingZeros(out, start + 1);
  }
}

std::string FormatRealConstant(std::span<const uint8_t> stored) {
  std::string out;
  AppendRealConstant(out, stored);
  return out;
}

uint16_t EncodeIntegerConstant(std::string_view text) {
  uint16_t v = 0;
  for (char c : text) {
    if (!IsDigit(c)) break;
    // The cast keeps the low 16 bits, so 65536 gives 0.
    v = static_cast<uint16_t>(v * 10 + (c - '0'));
  }
  return v;
}

// Some codes share a target: 0xC4 and 0xE4 both become 0xE1, which HandheldToPcChar turns back
// into 0xE4 alone.
uint8_t PcToHandheldChar(uint8_t c) {
  switch (c) {
    case 0xC4:
    case 0xE4:
      return 0xE1;
    case 0xD6:
    case 0xF6:
      return 0xEF;
    case 0xDC:
    case 0xFC:
      return 0xF5;
    case 0xDF:
      return 0xE2;
    default:
      return c;
  }
}

uint8_t HandheldToPcChar(uint8_t c) {
  if (c >= 0x80 && c <= 0xA0) return ' ';
  switch (c) {
    case 0xE1:
      return 0xE4;
    case 0xE2:
      return 0xDF;
    case 0xEF:
      return 0xF6;
    case 0xF5:
      return 0xFC;
    default:
      return c;
  }
}

std::string_view StatusSuffix(ConversionKind kind, bool success) {
  switch (kind) {
    case ConversionKind::Compress:
      return success ? " successfully compressed!" : " - compression failed";
    case ConversionKind::Decompress:
      return success ? " successfully decompressed!" : " - decompression failed";
    case ConversionKind::Renumber:
      return success ? " - successfully renumbered" : " - renumbering failed";
    case ConversionKind::Reformat:
      return success ? " - successfully reformatted" : " - reformatting failed";
  }
  return {};
}

std::string StatusLine(std::string_view fileName, ConversionKind kind, bool success) {
  std::string line(BareName(fileName));
  line += StatusSuffix(kind, success);
  return line;
}

// Writes the names last to first, each as a length byte and its characters, the final one with its
// top bit set: "AB" becomes 02 41 C2. count is stored as given, not compared with names.size().
void AppendIdentifierTable(std::vector<uint8_t>& out, uint8_t count,
                           std::span<const std::string> names) {
  out.push_back(count);
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    out.push_back(static_cast<uint8_t>(it->size()));
    out.insert(out.end(), it->begin(), it->end());
    // An empty name adds only its length byte, which would otherwise receive the end mark.
    if (!it->empty()) out.back() |= 0x80;
  }
  out.push_back(0x00);
}

}  // namespace vexil
