// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/lbserv/screen_model.h"

#include <algorithm>

namespace vexil::lbserv {

// Every row starts out dirty, so the first TakeDirty hands back rows 0 to 24 and a blank screen
// gets drawn too.
ScreenModel::ScreenModel() {
  MarkAll();
}

// All 80 cells of each row are reset even in a 40-column mode, so no old text waits in the unused
// columns. The cursor shape is kept.
void ScreenModel::SetMode(uint8_t mode) {
  mode_ = mode;
  cols_ = mode <= 1 ? 40 : 80;
  for (auto& page : cells_) {
    for (auto& row : page)
      row.fill(Cell{});
  }
  // A column kept from 80-column mode, say 60, would lie past the end of a 40-column row.
  cursor_.fill(Cursor{});
  page_ = 0;
  MarkAll();
}

void ScreenModel::SelectPage(int page) {
  if (page < 0 || page >= kPages) return;
  page_ = page;
  // The dirty marks cover the active page only, so after a switch each row has to count as
  // changed.
  MarkAll();
}

void ScreenModel::Clear(uint8_t attr) {
  for (auto& row : cells_[page_])
    row.fill(Cell{' ', attr});
  cursor_[page_] = Cursor{};
  MarkAll();
}

void ScreenModel::LineFeed() {
  Cursor& c = cursor_[page_];
  if (c.row + 1 < kRows) {
    ++c.row;
    return;
  }
  // Teletype scrolling keeps the attribute of the cell under the cursor.
  uint8_t attr = cells_[page_][c.row][c.col].attr;
  Scroll(true, 1, attr, 0, 0, kRows - 1, cols_ - 1);
}

void ScreenModel::Put(uint8_t ch) {
  Cursor& c = cursor_[page_];
  switch (ch) {
    case '\r':
      c.col = 0;
      return;
    case '\n':
      LineFeed();
      return;
    case '\b':
      if (c.col > 0) --c.col;
      return;
    case '\a':
      return;
    case '\t':
      // At least one blank is written: from column 5 the cursor goes to 8, from column 8 to 16.
      // Near the right edge the wrap to column 0 ends the loop.
      do {
        Put(' ');
      } while (cursor_[page_].col % 8 != 0);
      return;
    default:
      break;
  }
  // Only the character changes; the cell keeps the attribute that an earlier clear or scroll gave
  // it.
  Cell& cell = cells_[page_][c.row][c.col];
  cell.ch = ch;
  dirty_[c.row] = true;
  // The wrap happens at once, so a character put in the last cell of row 24 already scrolls the
  // page.
  if (++c.col >= cols_) {
    c.col = 0;
    LineFeed();
  }
}

void ScreenModel::Write(std::string_view text) {
  for (char ch : text)
    Put(static_cast<uint8_t>(ch));
}

void ScreenModel::SetCursor(int page, int row, int col) {
  Cursor& c = cursor_[Page(page)];
  c.row = std::clamp(row, 0, kRows - 1);
  c.col = std::clamp(col, 0, cols_ - 1);
}

void ScreenModel::SetCursorShape(uint8_t start, uint8_t end) {
  shapeStart_ = start;
  shapeEnd_ = end;
}

void ScreenModel::ScrollUp(int lines, uint8_t attr, int top, int left, int bottom, int right) {
  Scroll(true, lines, attr, top, left, bottom, right);
}

void ScreenModel::ScrollDown(int lines, uint8_t attr, int top, int left, int bottom, int right) {
  Scroll(false, lines, attr, top, left, bottom, right);
}

void ScreenModel::Scroll(bool up, int lines, uint8_t attr, int top, int left, int bottom,
                         int right) {
  top = std::clamp(top, 0, kRows - 1);
  bottom = std::clamp(bottom, 0, kRows - 1);
  left = std::clamp(left, 0, cols_ - 1);
  right = std::clamp(right, 0, cols_ - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  // With a window of rows 5 to 9 and 2 lines up, rows 5 to 7 take the contents of 7 to 9, and rows
  // 8 and 9 go blank.
  if (lines <= 0 || lines > height) lines = height;
  PageCells& page = cells_[page_];
  // Rows are filled starting at the edge the text moves towards, so each source row is read before
  // it is overwritten.
  for (int i = 0; i < height; ++i) {
    int row = up ? top + i : bottom - i;
    int from = up ? row + lines : row - lines;
    bool blank = up ? from > bottom : from < top;
    for (int col = left; col <= right; ++col)
      page[row][col] = blank ? Cell{' ', attr} : page[from][col];
    dirty_[row] = true;
  }
}

const Cell& ScreenModel::At(int page, int row, int col) const {
  return cells_[Page(page)][std::clamp(row, 0, kRows - 1)][std::clamp(col, 0, kMaxCols - 1)];
}

std::vector<int> ScreenModel::TakeDirty() {
  std::vector<int> rows;
  for (int r = 0; r < kRows; ++r) {
    if (dirty_[r]) rows.push_back(r);
  }
  dirty_.fill(false);
  return rows;
}

}  // namespace vexil::lbserv
