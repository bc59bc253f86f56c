// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/vexil/line_diff.h"

#include <algorithm>

namespace vexil {

std::vector<DiffLine> DiffLines(std::span<const std::string_view> a,
                                std::span<const std::string_view> b) {
  const int n = static_cast<int>(a.size());
  const int m = static_cast<int>(b.size());
  const int max = n + m;
  // The furthest x reached on each diagonal k = x - y, and a copy of the diagonals -d..d after
  // each step d, so that the path can be walked back (an O((N+M)D) search in O(D^2) memory).
  std::vector<int> v(2 * static_cast<size_t>(max) + 3, 0);
  const int off = max + 1;
  std::vector<std::vector<int>> trace;
  int found = -1;
  for (int d = 0; d <= max && found < 0; ++d) {
    for (int k = -d; k <= d; k += 2) {
      int x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1]
                                                                       : v[off + k - 1] + 1;
      int y = x - k;
      while (x < n && y < m && a[x] == b[y]) {
        ++x;
        ++y;
      }
      v[off + k] = x;
      if (x >= n && y >= m) found = d;
    }
    trace.emplace_back(v.begin() + off - d, v.begin() + off + d + 1);
  }

  std::vector<DiffLine> out;
  int x = n, y = m;
  for (int d = found; d >= 0; --d) {
    // The step into d chose between the diagonals beside k as they stood after step d - 1.
    auto before = [&](int diagonal) { return trace[d - 1][diagonal + d - 1]; };
    const int k = x - y;
    int prevK = 0;
    if (d > 0) prevK = (k == -d || (k != d && before(k - 1) < before(k + 1))) ? k + 1 : k - 1;
    const int prevX = d > 0 ? before(prevK) : 0;
    const int prevY = prevX - prevK;
    while (x > prevX && y > prevY) {
      out.push_back({DiffOp::kSame, a[--x]});
      --y;
    }
    if (d == 0) break;
    if (x == prevX)
      out.push_back({DiffOp::kAdded, b[--y]});
    else
      out.push_back({DiffOp::kRemoved, a[--x]});
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<std::string_view> TextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

namespace {

// "START,COUNT", "START" alone for one line; an empty side names the line before the hunk.
std::string Range(int start, int count) {
  if (count == 1) return std::to_string(start);
  return std::to_string(count ? start : start - 1) + "," + std::to_string(count);
}

}  // namespace

std::string UnifiedDiff(std::string_view aName, std::string_view bName, std::string_view a,
                        std::string_view b, int context) {
  const std::vector<std::string_view> aLines = TextLines(a);
  const std::vector<std::string_view> bLines = TextLines(b);
  const std::vector<DiffLine> lines = DiffLines(aLines, bLines);
  std::string out;
  const size_t total = lines.size();
  size_t i = 0;
  int aLine = 1, bLine = 1;  // the line numbers lines[i] has in a and in b
  auto advance = [&](size_t j) {
    if (lines[j].op != DiffOp::kAdded) ++aLine;
    if (lines[j].op != DiffOp::kRemoved) ++bLine;
  };
  while (i < total) {
    if (lines[i].op == DiffOp::kSame) {
      advance(i++);
      continue;
    }
    // A hunk: back up over the context before the change, then run on until a stretch of more
    // than twice the context lines stays the same.
    size_t begin = i;
    int aStart = aLine, bStart = bLine;
    for (int c = 0; c < context && begin > 0 && lines[begin - 1].op == DiffOp::kSame; ++c) {
      --begin;
      --aStart;
      --bStart;
    }
    size_t end = i;
    while (end < total) {
      size_t same = 0;
      while (end + same < total && lines[end + same].op == DiffOp::kSame)
        ++same;
      if (end + same == total || same > 2 * static_cast<size_t>(context)) {
        end += std::min(same, static_cast<size_t>(context));
        break;
      }
      end += same;
      while (end < total && lines[end].op != DiffOp::kSame)
        ++end;
    }
    int aCount = 0, bCount = 0;
    for (size_t j = begin; j < end; ++j) {
      if (lines[j].op != DiffOp::kAdded) ++aCount;
      if (lines[j].op != DiffOp::kRemoved) ++bCount;
    }
    if (out.empty()) {
      out += "--- ";
      out += aName;
      out += "\n+++ ";
      out += bName;
      out += "\n";
    }
    out += "@@ -" + Range(aStart, aCount) + " +" + Range(bStart, bCount) + " @@\n";
    for (size_t j = begin; j < end; ++j) {
      out += lines[j].op == DiffOp::kSame ? ' ' : lines[j].op == DiffOp::kRemoved ? '-' : '+';
      out += lines[j].text;
      out += '\n';
    }
    for (size_t j = i; j < end; ++j)
      advance(j);
    i = end;
  }
  return out;
}

}  // namespace vexil
