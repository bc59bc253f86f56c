// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/image.h"

#include <algorithm>
#include <array>
#include <map>

#include "convert/conversion.h"
#include "convert/format.h"

namespace vexil {
namespace {

// Turns a tokenised memory image into a BASIC program file in three passes over one private copy
// of the image. The first pass follows the chain of length bytes and records where each line
// starts. The second corrects the distances inside resolved references, for which it needs the
// complete line index. The third copies the lines behind new line numbers and appends the invented
// identifier names. The order matters, because the third pass copies bytes that the second has
// patched.
constexpr size_t kHeader = 12;
constexpr uint8_t kOpenParen = 0xC0, kCloseParen = 0xAF, kEquals = 0xB6, kQuoted = 0xC9,
                  kResolved = 0xCC;

struct Line {
  size_t at;      // position of the length byte
  size_t length;  // L: length byte through terminator
};

class Preparer {
 public:
  // The image is copied because distances are patched in place. The path is only referenced and
  // must outlive the object.
  Preparer(std::span<const uint8_t> image, const std::string& sourcePath)
      : img_(image.begin(), image.end()), sourcePath_(sourcePath) {}

  std::vector<uint8_t> Run() {
    FindLines();
    ResolveDistances();
    return Write();
  }

 private:
  [[noreturn]] void Damaged(std::string_view text = "damaged memory image!") const {
    RaiseConversionError(kBasicDecompressor, 0, text, 0, 0, sourcePath_);
  }

  bool AtEndLine(size_t at) const {
    return at + 4 <= img_.size() && img_[at] == 0x03 && img_[at + 1] == 0x86 &&
           img_[at + 2] == 0x00 && img_[at + 3] == 0x00;
  }

  void FindLines() {
    size_t at = kHeader;
    while (!AtEndLine(at)) {
      if (at >= img_.size()) Damaged();
      size_t length = img_[at];
      // A length below 2 leaves no room for the length byte and the terminator, and 0 would keep
      // the loop on one spot for ever.
      if (length < 2 || at + length > img_.size()) Damaged();
      index_[at] = lines_.size();
      lines_.push_back({at, length});
      at += length;
    }
    // Numbers 100, 110, … must stay below the end line's 32767.
    if (lines_.size() > (32766 - 100) / 10 + 1) Damaged("memory image has too many lines!");
  }

  // Calls visit(position, first byte) for each item of a line; positions stay inside it.
  template <typename Visit>
  void Items(const Line& line, Visit&& visit) const {
    size_t end = line.at + line.length - 1;  // the terminator
    size_t at = line.at + 1;
    while (at < end) {
      uint8_t t = img_[at];
      size_t size = 1;
      if (t == 0x80 || t == 0x9F || t == 0xBF) {
        size = 2;
      } else if (t >= 0xC2 && t <= 0xC8) {
        // The low nibble counts the bytes behind the kind byte, so 0xC5 takes six bytes in all.
        size = 1u + (t & 0x0F);
      } else if (t == 0xC9 || t == 0xCA) {
        if (at + 1 >= end) Damaged();
        size = 2u + img_[at + 1];
      } else if (t == 0xCB || t == kResolved) {
        size = 3;
      }
      // Tested before the visit, so a visitor can read its whole item without bounds checks of its
      // own.
      if (at + size > end) Damaged();
      visit(at, t);
      at += size;
    }
  }

  // A resolved reference counts back to the two bytes in front of its target's length byte;
  // each line gains two number bytes, so the distance grows by the bytes gained in between.
  void ResolveDistances() {
    for (size_t i = 0; i < lines_.size(); ++i) {
      Items(lines_[i], [&](size_t at, uint8_t t) {
        if (t != kResolved) return;
        size_t q = at + 1;
        auto d = static_cast<int16_t>(img_[q] | img_[q + 1] << 8);
        // With q = 25 and d = 15 the target's length byte is at 25 - 15 + 2 = 12.
        auto target = index_.find(static_cast<size_t>(static_cast<ptrdiff_t>(q) - d + 2));
        if (target == index_.end()) return;  // no line start: left as it stands
        int nd = d + 2 * static_cast<int>(i) - 2 * static_cast<int>(target->second);
        auto v = static_cast<uint16_t>(nd);
        img_[q] = static_cast<uint8_t>(v & 0xFF);
        img_[q + 1] = static_cast<uint8_t>(v >> 8);
      });
    }
  }

  void Name(uint8_t code) {
    // Names are given in order of first appearance, not in order of code.
    if (names_[code].empty()) names_[code] = InventedIdentifierName(invented_++);
  }

  std::vector<uint8_t> Write() {
    std::vector<uint8_t> out = {0x80, 0x03, 0x00, 0x00};
    out.reserve(img_.size() + 2 * lines_.size() + 64);
    int depth = 0;
    int candidate = -1;
    bool afterEquals = false;
    int highest = -1;
    for (size_t i = 0; i < lines_.size(); ++i) {
      const Line& line = lines_[i];
      auto number = static_cast<uint16_t>(100 + 10 * i);
      out.push_back(static_cast<uint8_t>(number & 0xFF));
      out.push_back(static_cast<uint8_t>(number >> 8));
      out.insert(out.end(), img_.begin() + static_cast<ptrdiff_t>(line.at),
                 img_.begin() + static_cast<ptrdiff_t>(line.at + line.length));
      Items(line, [&](size_t, uint8_t t) {
        if (afterEquals) {
          afterEquals = false;
          if (t == kQuoted || t == 0xCD || t == 0xCE || t == 0xD7 || t == 0xD8) {
            // The flag keeps a second string assignment from adding another '$'.
            if (candidate >= 0 && !dollar_[static_cast<size_t>(candidate)]) {
              dollar_[static_cast<size_t>(candidate)] = true;
              names_[static_cast<size_t>(candidate)] += '$';
            }
          }
          if (t == 0x0C) ++depth;
        }
        if (t == kOpenParen) {
          ++depth;
        } else if (t == kCloseParen) {
          --depth;
        } else if (t >= 0x20 && t <= 0x7F) {
          Name(t);
          highest = std::max<int>(highest, t);
          if (depth == 0) candidate = t;
        } else if (t == kEquals) {
          afterEquals = true;
        }
      });
    }
    out.insert(out.end(), {0xFF, 0x7F, 0x03, 0x86, 0x00});
    // Counts the bytes from offset 4 through the end line: without any program line, out holds 9
    // bytes here and s is 5.
    size_t s = out.size() - 4;
    out[2] = static_cast<uint8_t>(s & 0xFF);
    out[3] = static_cast<uint8_t>(s >> 8);
    // Codes below the highest that never occurred need names too, since the table has no gaps: if
    // only 0x22 is used, three names are written.
    for (int c = 0x20; c <= highest; ++c)
      Name(static_cast<uint8_t>(c));
    const size_t end = highest < 0 ? 0x20 : static_cast<size_t>(highest) + 1;
    AppendIdentifierTable(out, static_cast<uint8_t>(end),
                          std::span<const std::string>(names_).subspan(0x20, end - 0x20));
    return out;
  }

  std::vector<uint8_t> img_;
  const std::string& sourcePath_;
  std::vector<Line> lines_;
  std::map<size_t, size_t> index_;  // length byte position → line index
  std::array<std::string, 256> names_;
  std::array<bool, 256> dollar_{};
  size_t invented_ = 0;
};

}  // namespace

std::string InventedIdentifierName(size_t index) {
  // Index 27 gives 'A' + 1 and 27 / 26 = 1, so "B1".
  return std::string(1, static_cast<char>('A' + index % 26)) + std::to_string(index / 26);
}

std::vector<uint8_t> PrepareImageProgram(std::span<const uint8_t> image,
                                         const std::string& sourcePath) {
  return Preparer(image, sourcePath).Run();
}

}  // namespace vexil
