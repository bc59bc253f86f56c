// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/crt_line.h"

#include <algorithm>
#include <stdexcept>

namespace vexil {

// Keeps a line's colour runs in step with its characters. Lookups go through RunAt, which relies
// on runs_ being sorted with the first start at 0, so col must lie inside a non-empty line. Paint
// recolours a stretch, while Resize, Append and Slice adjust both parts together. Neighbouring
// runs differ in colour, which the defaulted operator== needs, since it compares the runs
// themselves.
size_t CrtLine::RunAt(size_t col) const {
  // The last run that starts at or before col.
  auto it = std::upper_bound(runs_.begin(), runs_.end(), col,
                             [](size_t c, const Run& r) { return c < r.start; });
  return static_cast<size_t>(it - runs_.begin()) - 1;
}

ScreenChar CrtLine::operator[](size_t col) const {
  const Run& r = runs_[RunAt(col)];
  return ScreenChar{chars_[col], r.color, r.back};
}

ScreenChar CrtLine::at(size_t col) const {
  if (col >= chars_.size()) throw std::out_of_range("CrtLine::at");
  return (*this)[col];
}

void CrtLine::Paint(size_t from, size_t to, CrtColor color, CrtColor back) {
  if (from >= to) return;
  // The colours that go on after `to`, then every run inside [from, to) goes and one run takes
  // its place; neighbours with the same colours merge.
  const size_t last = RunAt(to - 1);
  const Run after{static_cast<uint16_t>(to), runs_[last].color, runs_[last].back};
  const size_t first = RunAt(from);
  auto begin = runs_.begin() + static_cast<ptrdiff_t>(first);
  auto end = runs_.begin() + static_cast<ptrdiff_t>(last) + 1;
  std::vector<Run> middle;
  if (begin->start < from) middle.push_back({begin->start, begin->color, begin->back});
  middle.push_back({static_cast<uint16_t>(from), color, back});
  // No tail run is needed when the paint reaches the line's end or the next run already starts at
  // `to`. Painting [3, 6) in a 10-cell line of one run gives starts 0, 3 and 6.
  if (to < chars_.size() && (end == runs_.end() || end->start > to)) middle.push_back(after);
  begin = runs_.erase(begin, end);
  runs_.insert(begin, middle.begin(), middle.end());
  // Merge equal neighbours around the changed stretch.
  const size_t lo = first == 0 ? 0 : first - 1;
  // w is the last run kept; starting one run before the change lets the new run join its left
  // neighbour.
  size_t w = lo;
  for (size_t r = lo + 1; r < runs_.size(); ++r) {
    if (runs_[r].color == runs_[w].color && runs_[r].back == runs_[w].back) continue;
    runs_[++w] = runs_[r];
  }
  runs_.resize(w + 1);
}

void CrtLine::Resize(size_t n, const ScreenChar& fill) {
  const size_t old = chars_.size();
  if (n <= old) {
    chars_.resize(n);
    // A run that starts at or beyond n covers no cell; n = 0 leaves none.
    while (!runs_.empty() && runs_.back().start >= n)
      runs_.pop_back();
    return;
  }
  chars_.resize(n, fill.Char);
  if (runs_.empty() || runs_.back().color != fill.Color || runs_.back().back != fill.BackColor)
    runs_.push_back({static_cast<uint16_t>(old), fill.Color, fill.BackColor});
}

void CrtLine::Append(const CrtLine& other) {
  const size_t shift = chars_.size();
  chars_ += other.chars_;
  for (const Run& r : other.runs_) {
    // When the colours match at the seam, the last run simply grows over the new cells.
    if (!runs_.empty() && runs_.back().color == r.color && runs_.back().back == r.back) continue;
    runs_.push_back({static_cast<uint16_t>(r.start + shift), r.color, r.back});
  }
}

CrtLine CrtLine::Slice(size_t from, size_t to) const {
  CrtLine out;
  to = std::min(to, chars_.size());
  if (from >= to) return out;
  out.chars_.assign(chars_, from, to - from);
  // The first run may start before `from` and is clamped to 0: with starts 0, 4 and 8, Slice(5, 9)
  // gives 0 and 3.
  for (size_t r = RunAt(from); r < runs_.size() && runs_[r].start < to; ++r)
    out.runs_.push_back({static_cast<uint16_t>(std::max<size_t>(runs_[r].start, from) - from),
                         runs_[r].color, runs_[r].back});
  return out;
}

void CrtLine::Clear() {
  chars_.clear();
  runs_.clear();
}

}  // namespace vexil
