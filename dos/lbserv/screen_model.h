// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The servers' own text screen: 25 rows of 40 or 80 cells (character and attribute) on eight
// display pages, with a cursor per page, the way the video services see it. The terminal layer
// draws it; lbmini's snapshots read it.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vexil::lbserv {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

class ScreenModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kMaxCols = 80;
  static constexpr int kPages = 8;
  static constexpr uint8_t kDefaultAttr = 7;

  ScreenModel();

  // Video service 0: modes 0 and 1 have 40 columns, the others 80; the pages are cleared.
  void SetMode(uint8_t mode);
  uint8_t Mode() const { return mode_; }
  int Cols() const { return cols_; }
  bool Monochrome() const { return mode_ == 7; }

  int ActivePage() const { return page_; }
  void SelectPage(int page);

  // Clears the active page with the attribute and homes its cursor.
  void Clear(uint8_t attr = kDefaultAttr);

  // Teletype output on the active page: CR, LF, BS, TAB and BEL act, other codes are shown;
  // writing past the last row scrolls the page up.
  void Put(uint8_t c);
  void Write(std::string_view text);

  void SetCursor(int page, int row, int col);
  int CursorRow(int page) const { return cursor_[Page(page)].row; }
  int CursorCol(int page) const { return cursor_[Page(page)].col; }

  // Video service 1: start and end scan line; bit 5 of the start hides the cursor.
  void SetCursorShape(uint8_t start, uint8_t end);
  uint8_t CursorStart() const { return shapeStart_; }
  uint8_t CursorEnd() const { return shapeEnd_; }

  // Video services 6 and 7 on the active page; lines 0 (or more than the window holds) blanks
  // the whole window.
  void ScrollUp(int lines, uint8_t attr, int top, int left, int bottom, int right);
  void ScrollDown(int lines, uint8_t attr, int top, int left, int bottom, int right);

  const Cell& At(int page, int row, int col) const;

  // Rows of the active page changed since the last TakeDirty (all of them after a mode change).
  std::vector<int> TakeDirty();

 private:
  struct Cursor {
    int row = 0;
    int col = 0;
  };
  using PageCells = std::array<std::array<Cell, kMaxCols>, kRows>;

  static int Page(int page) { return page < 0 || page >= kPages ? 0 : page; }
  void LineFeed();
  void Scroll(bool up, int lines, uint8_t attr, int top, int left, int bottom, int right);
  void MarkAll() { dirty_.fill(true); }

  std::array<PageCells, kPages> cells_{};
  std::array<Cursor, kPages> cursor_{};
  std::array<bool, kRows> dirty_{};
  uint8_t mode_ = 3;
  int cols_ = 80;
  int page_ = 0;
  uint8_t shapeStart_ = 6;
  uint8_t shapeEnd_ = 7;
};

}  // namespace vexil::lbserv
