// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One line of the console's buffer, stored compactly: its characters, and its colours as runs
// that start where the colours change. A line of plain text costs two bytes a character and a
// single run, so that a long scroll-back stays small.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "console/crt_cell.h"

namespace vexil {

class CrtLine {
 public:
  // The colours from column `start` up to the next run's start (or the line's end).
  struct Run {
    uint16_t start = 0;
    CrtColor color = crt::kSilver;
    CrtColor back = crt::kBlack;
    friend bool operator==(const Run&, const Run&) = default;
  };

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ScreenChar;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = ScreenChar;
    const_iterator() = default;
    const_iterator(const CrtLine* line, size_t at) : line_(line), at_(at) {}
    ScreenChar operator*() const { return (*line_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++at_;
      return was;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.at_ == b.at_;
    }

   private:
    const CrtLine* line_ = nullptr;
    size_t at_ = 0;
  };

  CrtLine() = default;

  size_t size() const { return chars_.size(); }
  bool empty() const { return chars_.empty(); }
  ScreenChar operator[](size_t col) const;
  ScreenChar at(size_t col) const;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // The characters alone, and the colour runs (empty for an empty line).
  const std::u16string& Chars() const { return chars_; }
  std::span<const Run> Runs() const { return runs_; }

  // Writes n characters from column col in one pair of colours; a gap before col is filled
  // with `fill`. Characters are taken as codes 0..0xFFFF.
  template <typename Char>
  void Write(size_t col, const Char* p, size_t n, CrtColor color, CrtColor back,
             const ScreenChar& fill);
  // Replaces one character and keeps its colours.
  void SetChar(size_t col, char16_t c) { chars_[col] = c; }
  // Cuts the line to n cells, or fills it up to n with `fill`.
  void Resize(size_t n, const ScreenChar& fill);
  void Resize(size_t n) { Resize(n, ScreenChar{}); }
  void Append(const CrtLine& other);
  // Cells [from, to) as a line of their own.
  CrtLine Slice(size_t from, size_t to) const;
  void Clear();
  // Gives back the room kept for growth: a line the cursor has left rarely grows again.
  void Compact() {
    chars_.shrink_to_fit();
    runs_.shrink_to_fit();
  }

  // Bytes of memory the line holds beyond its own object (for the scroll-back's measure).
  size_t HeapBytes() const {
    return (chars_.capacity() > kInlineChars ? (chars_.capacity() + 1) * sizeof(char16_t) : 0) +
           runs_.capacity() * sizeof(Run);
  }

  friend bool operator==(const CrtLine&, const CrtLine&) = default;

 private:
  static constexpr size_t kInlineChars = 7;  // what std::u16string holds without the heap

  // Index of the run that covers col (col < size()).
  size_t RunAt(size_t col) const;
  // Gives [from, to) the colours; to <= size().
  void Paint(size_t from, size_t to, CrtColor color, CrtColor back);

  std::u16string chars_;
  std::vector<Run> runs_;
};

template <typename Char>
void CrtLine::Write(size_t col, const Char* p, size_t n, CrtColor color, CrtColor back,
                    const ScreenChar& fill) {
  if (n == 0) return;
  if (chars_.size() < col) Resize(col, fill);
  const size_t end = col + n;
  const size_t overwritten = std::min(chars_.size(), end) - col;
  for (size_t i = 0; i < overwritten; ++i)
    chars_[col + i] = static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(p[i]));
  if (overwritten < n) {
    const size_t old = chars_.size();
    chars_.resize(end);
    for (size_t i = overwritten; i < n; ++i)
      chars_[col + i] = static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(p[i]));
    // Output that goes on in the last run's colours only lengthens that run.
    if (overwritten == 0 && !runs_.empty() && runs_.back().color == color &&
        runs_.back().back == back)
      return;
    if (overwritten == 0) {
      runs_.push_back({static_cast<uint16_t>(old), color, back});
      return;
    }
  }
  Paint(col, end, color, back);
}

}  // namespace vexil
