// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/crt_console.h"
#include "common/vexil/ascii.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/vexil/error.h"
#include "console/ansi_sequence.h"

namespace vexil {

namespace {

using crt::kMaxCells;

// How write treats each code: dropped, stored, or one of the control codes 3, 7, 8, 13.
enum CharClass : uint8_t { kDrop, kStore, kControl };

// Codes below 32 keep the zero of the initialiser, which is kDrop, unless named as control codes.
// So 10 is dropped, and "\r\n" makes one new line, from the 13 alone.
constexpr std::array<uint8_t, 256> MakeClassTable() {
  std::array<uint8_t, 256> t{};
  for (int c = 32; c < 256; ++c)
    t[c] = kStore;
  t[3] = t[7] = t[8] = t[13] = kControl;
  return t;
}
constexpr std::array<uint8_t, 256> kClass = MakeClassTable();

template <typename Char>
inline unsigned Code(Char c) {
  if constexpr (sizeof(Char) == 1) {
    // A plain char may be signed: without this step 0xE9 would widen to 0xFFFFFFE9 and miss the
    // class table.
    return static_cast<unsigned char>(c);
  } else {
    return static_cast<unsigned>(c);
  }
}

// Codes of 256 and above are dropped, so a wide text keeps only characters that fit in one byte.
template <typename Char>
inline uint8_t ClassOf(Char c) {
  const unsigned code = Code(c);
  return code < 256 ? kClass[code] : uint8_t{kDrop};
}

// Indexed by an 'm' number less 30 (text) or 40 (background): 31 picks entry 1, kMaroon. The order
// differs from the palette in DefaultColorFromIndex, where 1 is kNavy.
constexpr CrtColor kAnsiColors[8] = {crt::kBlack, crt::kMaroon, crt::kGreen, crt::kYellow,
                                     crt::kNavy,  crt::kPurple, crt::kTeal,  crt::kSilver};

// Only bright channels are lowered: 255 becomes 127 and 192 becomes 64, while 191 and below, such
// as the 128 of kMaroon, stay.
uint8_t LowByte(uint8_t b) {
  return b >= 0xC0 ? static_cast<uint8_t>(b - 128) : b;
}
// The sum would overflow a byte from 128 on, so those channels saturate at 255; 0 becomes 128,
// which turns black into grey.
uint8_t HighByte(uint8_t b) {
  return b < 128 ? static_cast<uint8_t>(b + 128) : uint8_t{255};
}

}  // namespace

// Values below 16 are palette indexes and the rest are colours already, so a true colour such as
// 0x0000000C cannot pass through: it is read as index 12, kRed.
CrtColor DefaultColorFromIndex(CrtColor index) {
  static constexpr CrtColor kPalette[16] = {crt::kBlack,  crt::kNavy,    crt::kGreen,  crt::kTeal,
                                            crt::kMaroon, crt::kPurple,  crt::kOlive,  crt::kSilver,
                                            crt::kGrey,   crt::kBlue,    crt::kLime,   crt::kAqua,
                                            crt::kRed,    crt::kFuchsia, crt::kYellow, crt::kWhite};
  return index < 16 ? kPalette[index] : index;
}

CrtColor VideoColor(TCrtTextVideoMode mode, CrtColor color) {
  switch (mode) {
    case TCrtTextVideoMode::crtNormVideo:
      return color;
    case TCrtTextVideoMode::crtLowVideo:
      return RgbColor(LowByte(RedOf(color)), LowByte(GreenOf(color)), LowByte(BlueOf(color)));
    case TCrtTextVideoMode::crtHighVideo:
      return RgbColor(HighByte(RedOf(color)), HighByte(GreenOf(color)), HighByte(BlueOf(color)));
  }
  // Reached only for a value that is none of the enumerators; the colour then stays as it is.
  return color;
}

TCrtConsole::TCrtConsole() {
  // Flush adds one span for each touched row and rows are bounded by kMaxCells, so filling spans_
  // need not allocate.
  spans_.reserve(kMaxCells);
}

// Ends a tone still playing and deletes its temporary file.
TCrtConsole::~TCrtConsole() {
  NoSound();
}

// Pending damage is discarded, including the fullDirty_ that MarkAll sets even while there is no
// view. Nothing is reported to the new view here.
void TCrtConsole::SetView(CrtView* view) {
  view_ = view;
  fullDirty_ = false;
  ClearRowMarks();
}

// ---- change tracking ----

void TCrtConsole::EndUpdate() {
  // Only the end that brings the depth back to 0 flushes, so nested updates reach the view as one
  // report. An extra call at depth 0 does nothing.
  if (updateDepth_ > 0 && --updateDepth_ == 0) Flush();
}

// Takes a 0-based screen row and the half-open cell range first..last. Each row holds a single
// range, so marking 2..5 and then 10..12 leaves 2..12, with the cells between repainted too.
void TCrtConsole::MarkCells(int row, int first, int last) {
  if (view_ == nullptr || fullDirty_ || row < 0 || row >= screenSizeY_) return;
  first = std::max(first, 0);
  last = std::min(last, kMaxCells);
  if (first >= last) return;
  const size_t r = static_cast<size_t>(row);
  // An empty range means the row is not marked yet. This test is what keeps a row from entering
  // touchedRows_ twice.
  if (dirtyFirst_[r] >= dirtyLast_[r]) {
    touchedRows_.push_back(static_cast<int16_t>(row));
    dirtyFirst_[r] = static_cast<int16_t>(first);
    dirtyLast_[r] = static_cast<int16_t>(last);
    return;
  }
  dirtyFirst_[r] = static_cast<int16_t>(std::min<int>(dirtyFirst_[r], first));
  dirtyLast_[r] = static_cast<int16_t>(std::max<int>(dirtyLast_[r], last));
}

// Full damage replaces the row marks, and MarkCells adds no more of them until the next Flush.
void TCrtConsole::MarkAll() {
  fullDirty_ = true;
  ClearRowMarks();
}

// Resets only the rows listed in touchedRows_, so the cost follows what was touched. A row range
// set without its entry in the list would never be cleared.
void TCrtConsole::ClearRowMarks() {
  for (int16_t row : touchedRows_) {
    dirtyFirst_[static_cast<size_t>(row)] = 0;
    dirtyLast_[static_cast<size_t>(row)] = 0;
  }
  touchedRows_.clear();
}

void TCrtConsole::Flush() {
  if (view_ == nullptr || (!fullDirty_ && touchedRows_.empty())) return;
  CrtDamage damage;
  spans_.clear();
  if (fullDirty_) {
    damage.full = true;
  } else {
    // Rows were listed in the order they were touched; the view gets them from top to bottom.
    std::sort(touchedRows_.begin(), touchedRows_.end());
    for (int16_t row : touchedRows_) {
      const size_t r = static_cast<size_t>(row);
      spans_.push_back(CrtRowSpan{row, dirtyFirst_[r], dirtyLast_[r]});
    }
    damage.spans = spans_;
  }
  // The marks are reset before the view is called, so changes made from inside Changed start a new
  // set instead of being wiped afterwards.
  fullDirty_ = false;
  ClearRowMarks();
  view_->Changed(damage);
}

// ---- buffer ----

void TCrtConsole::EnsureLine(int index) {
  // Both arrays grow together, since softWrap_ must hold one entry for each buffer line. Lines
  // between the old end and index appear empty and unwrapped.
  if (index >= static_cast<int>(buffer_.size())) {
    buffer_.resize(static_cast<size_t>(index) + 1);
    softWrap_.resize(buffer_.size(), 0);
  }
}

// Indexes outside the buffer are ignored, which callers rely on: DelLine and InsLine pass -1 when
// the cursor is on the first line, and EndLine may name a line not yet created.
void TCrtConsole::MarkLineEnd(int index, bool wrapped) {
  if (index >= 0 && index < static_cast<int>(softWrap_.size()))
    softWrap_[static_cast<size_t>(index)] = wrapped ? 1 : 0;
}

void TCrtConsole::SetScrollbackLimit(int lines) {
  // Zero, also reached from a negative value, means no limit: DropOldLines then returns at once.
  scrollbackLimit_ = std::max(lines, 0);
  UpdateScope scope(*this);
  DropOldLines();
}

void TCrtConsole::DropOldLines() {
  if (scrollbackLimit_ == 0) return;
  // A batch of a sixteenth of the limit at least: each drop moves the whole buffer.
  const int slack = scrollbackLimit_ / 16 + 64;
  // With a limit of 1000 the slack is 62 + 64 = 126: nothing happens up to a screenTop_ of 1126,
  // and at 1127 the oldest 127 lines go, which leaves exactly 1000.
  if (screenTop_ <= scrollbackLimit_ + slack) return;
  const int drop = screenTop_ - scrollbackLimit_;
  // Must be read before screenTop_ moves, or the comparison would no longer tell whether the view
  // was at the output.
  const bool following = startLine_ == screenTop_;
  buffer_.erase(buffer_.begin(), buffer_.begin() + drop);
  softWrap_.erase(softWrap_.begin(), softWrap_.begin() + drop);
  screenTop_ -= drop;
  // A following view shows the same lines under new indexes and needs no repaint. A reader's view
  // keeps its line too, unless that line was dropped; then it goes to the oldest one left.
  startLine_ = following ? screenTop_ : std::max(startLine_ - drop, 0);
  linesDropped_ += static_cast<uint64_t>(drop);
  if (!following) MarkAll();
}

// Counts capacity rather than size, because spare slots take memory as well. It walks the whole
// buffer, so the cost grows with the scroll-back.
size_t TCrtConsole::BufferBytes() const {
  size_t bytes = buffer_.capacity() * sizeof(TScreenLine) + softWrap_.capacity();
  for (const TScreenLine& line : buffer_)
    bytes += line.HeapBytes();
  return bytes;
}

// Brings a scrolled-back view down to the output screen before text or the cursor changes. EndLine
// depends on this, since it advances both line numbers from startLine_.
void TCrtConsole::FollowOutput() {
  if (startLine_ == screenTop_) return;
  startLine_ = screenTop_;
  MarkAll();
}

// Creates the line if the buffer ends above it. The reference holds only until lines are next
// added or removed.
TScreenLine& TCrtConsole::CursorLine() {
  const int index = CursorIndex();
  EnsureLine(index);
  return buffer_[static_cast<size_t>(index)];
}

// Takes 1-based screen coordinates, not window ones, and bounds them by the hard limit only, so
// the cursor can stand outside the window.
void TCrtConsole::MoveCursor(int col, int row) {
  // One past the last column is the deferred-wrap position, which moves keep.
  caret_.X = std::clamp(col, 1, kMaxCells + 1);
  caret_.Y = std::clamp(row, 1, kMaxCells);
}

// ---- text output ----

template <typename Char>
void TCrtConsole::StoreRun(const Char* p, int n) {
  // The caller must make sure that the run fits in the window. With the cursor in column 5 and n =
  // 3, cells 4 to 6 are written and the cursor ends in column 8; a run ending in the right column
  // leaves it one past that.
  CursorLine().Write(static_cast<size_t>(caret_.X - 1), p, static_cast<size_t>(n), curColor_,
                     curBackColor_, Blank());
  MarkCells(caret_.Y - 1, caret_.X - 1, caret_.X - 1 + n);
  caret_.X += n;
}

// Storable characters go out in runs, control codes one at a time. In an 80-column window with the
// cursor in column 78, "abcde" stores "abc", leaves the cursor in column 81, wraps on the next
// turn and stores "de" on the new line.
template <typename Char>
void TCrtConsole::WriteText(std::basic_string_view<Char> s) {
  if (s.empty()) return;
  UpdateScope scope(*this);
  FollowOutput();
  const Char* p = s.data();
  const Char* const end = p + s.size();
  // Only a wrap across the whole width joins lines; a smaller window's lines have their own
  // layout.
  const bool fullWidth = window_.Left == 1 && window_.Right == screenSizeX_;
  while (p < end) {
    // The deferred wrap: a character follows one stored in the right column.
    if (caret_.X > window_.Right) EndLine(fullWidth);
    const uint8_t cls = ClassOf(*p);
    if (cls == kStore) {
      // The run is cut at the window's right column. At least one character is taken, so the loop
      // always advances.
      const int room = std::max(window_.Right - caret_.X + 1, 1);
      const Char* runEnd = p + std::min<ptrdiff_t>(room, end - p);
      const Char* q = p + 1;
      while (q < runEnd && ClassOf(*q) == kStore)
        ++q;
      StoreRun(p, static_cast<int>(q - p));
      p = q;
    } else {
      // A dropped code is passed over without moving the cursor.
      if (cls == kControl) ControlChar(static_cast<char16_t>(Code(*p)));
      ++p;
    }
  }
}

void TCrtConsole::ControlChar(char16_t c) {
  switch (c) {
    // The new text colour is set first because ClrScr copies it to font_.color. SetFont comes
    // before the clearing, as it may change the number of columns and rows. The background colour
    // is kept.
    case 3: {
      curColor_ = crt::kSilver;
      CrtFont font = font_;
      SetFont(font);
      ClrScr();
      break;
    }
    case 7:
      if (view_ != nullptr) view_->Beep();
      break;
    case 8:
      Backspace();
      break;
    case 13:
      NewLine();
      break;
    default:
      break;
  }
}

void TCrtConsole::Backspace() {
  // Stops at the window's left column and never goes back to the line above.
  if (caret_.X <= window_.Left) return;
  --caret_.X;
  TScreenLine& line = CursorLine();
  const size_t index = static_cast<size_t>(caret_.X - 1);
  // The cursor may stand past the end of the line, where there is no cell to blank. The line keeps
  // its length.
  if (index < line.size()) line.SetChar(index, u' ');
  MarkCells(caret_.Y - 1, caret_.X - 1, caret_.X);
}

// Records a real line end, so Relayout will not join this line with the next.
void TCrtConsole::NewLine() {
  EndLine(false);
}

void TCrtConsole::EndLine(bool wrapped) {
  UpdateScope scope(*this);
  FollowOutput();
  // The index follows from the cursor's row, so the line must be marked before the cursor moves.
  MarkLineEnd(CursorIndex(), wrapped);
  if (CursorIndex() < static_cast<int>(buffer_.size()))
    buffer_[static_cast<size_t>(CursorIndex())].Compact();
  caret_.X = window_.Left;
  if (caret_.Y == window_.Bottom || caret_.Y >= kMaxCells) {
    // The row stays and the screen moves down one buffer line, which sends the top line to the
    // scroll-back. This moves the whole screen, even when the window is smaller.
    screenTop_ = ++startLine_;
    // May lower screenTop_, so the cursor's index is worked out again after it.
    DropOldLines();
    // The line that scrolled into view exists, so LastLine counts it and ToLast comes back here.
    EnsureLine(CursorIndex());
    MarkAll();
  } else {
    ++caret_.Y;
  }
}

void TCrtConsole::WriteAnsi(std::string_view s) {
  WriteAnsiImpl(s);
}
void TCrtConsole::WriteAnsi(std::u16string_view s) {
  WriteAnsiImpl(s);
}

// One update covers the text and the line end. If WriteAnsi throws for a bad number, the line end
// is not written.
void TCrtConsole::WriteAnsiln(std::string_view s) {
  UpdateScope scope(*this);
  WriteAnsi(s);
  NewLine();
}

void TCrtConsole::WriteAnsiln(std::u16string_view s) {
  UpdateScope scope(*this);
  WriteAnsi(s);
  NewLine();
}

// Puts the unfinished sequence of the previous call in front of the new text: "\x1b[3" followed by
// "1mHi" sets the colour and writes "Hi".
template <typename Char>
void TCrtConsole::WriteAnsiImpl(std::basic_string_view<Char> s) {
  if (heldAnsi_.empty()) return WriteAnsiText(s);
  std::basic_string<Char> joined(heldAnsi_.begin(), heldAnsi_.end());
  // Cleared before the text is read, because WriteAnsiText may hold the end of the joined text
  // again.
  heldAnsi_.clear();
  joined.append(s);
  WriteAnsiText(std::basic_string_view<Char>(joined));
}

template <typename Char>
void TCrtConsole::WriteAnsiText(std::basic_string_view<Char> s) {
  // Longer than any sequence of ten numbers: held no further, it ends as the text does.
  constexpr size_t kMostHeld = 160;
  // Plain stretches go to WriteText and sequences to PerformAnsi, in order, so each stretch takes
  // the colours set before it.
  UpdateScope scope(*this);
  std::string badNumber;
  bool bad = false;
  const size_t n = s.size();
  size_t pos = 0;
  crt::AnsiSequence seq;
  while (pos < n) {
    const size_t esc = crt::FindAnsiSequence(s, pos);
    if (esc >= n) break;
    WriteText(s.substr(pos, esc - pos));
    pos = crt::ReadAnsiSequence(s, esc, seq);
    // Counted from the ESC to the end of the text, including what earlier calls held, so heldAnsi_
    // cannot grow without bound across calls.
    if (!seq.complete && n - esc <= kMostHeld) {
      for (size_t k = esc; k < n; ++k)
        heldAnsi_.push_back(static_cast<char>(s[k]));
      break;
    }
    if (!seq.valid) {
      // Only the first bad number is kept for the message; the later text and sequences are still
      // carried out.
      if (!bad) badNumber = seq.badNumber;
      bad = true;
      continue;
    }
    PerformAnsi(seq);
  }
  if (pos < n && s[n - 1] == 27) {
    // A lone ESC at the end may be the start of a sequence.
    WriteText(s.substr(pos, n - 1 - pos));
    heldAnsi_ = "\x1b";
  } else if (pos < n) {
    WriteText(s.substr(pos));
  }
  // Thrown last, when the whole text has been written.
  if (bad) throw Error("'" + badNumber + "' is not a valid integer value");
}

void TCrtConsole::PerformAnsi(const crt::AnsiSequence& seq) {
  const int sizeX = screenSizeX_;
  const int sizeY = screenSizeY_;
  const int count = seq.count;
  const int* params = seq.params;
  // Without a number the moves go one cell, as terminals do (and J, which wants 2, does
  // nothing); numbers after the tenth were read but not kept. A move stops at the edge, so no
  // amount beyond the screen counts (and adding one to the cursor cannot overflow).
  const int amount = std::min(count > 0 ? params[0] : 1, std::max(sizeX, sizeY));
  switch (seq.command) {
    case 'A':
      GoToXY(WhereX(), std::clamp(WhereY() - amount, 1, sizeY));
      break;
    case 'B':
      GoToXY(WhereX(), std::clamp(WhereY() + amount, 1, sizeY));
      break;
    case 'C':
      GoToXY(std::clamp(WhereX() + amount, 1, sizeX), WhereY());
      break;
    case 'D':
      GoToXY(std::clamp(WhereX() - amount, 1, sizeX), WhereY());
      break;
    case 'H':
    case 'f':
      // The row comes first in the sequence and the column second, the reverse of GoToXY. One
      // number sets the row and keeps the column; three or more do nothing.
      if (count == 0) {
        GoToXY(1, 1);
      } else if (count == 1) {
        GoToXY(WhereX(), std::clamp(params[0], 1, sizeY));
      } else if (count == 2) {
        GoToXY(std::clamp(params[1], 1, sizeX), std::clamp(params[0], 1, sizeY));
      }
      break;
    case 'J':
      if (count > 0 && params[0] == 2) ClrScr();
      break;
    case 'K':
      // The numbers are not looked at: the line is cut from the cursor on whatever they say.
      ClrEol();
      break;
    case 'm':
      // Each number acts in turn and those outside 30..37 and 40..47 are passed over: 1, 31, 44
      // gives maroon on navy. Without numbers nothing changes.
      for (int k = 0; k < count; ++k) {
        if (params[k] >= 30 && params[k] <= 37) TextColor(kAnsiColors[params[k] - 30]);
        if (params[k] >= 40 && params[k] <= 47) TextBackGround(kAnsiColors[params[k] - 40]);
      }
      break;
    default:
      break;
  }
}

// ---- cursor and screen ----

void TCrtConsole::GoToXY(int x, int y) {
  UpdateScope scope(*this);
  FollowOutput();
  // x and y are 1-based within the window: with the window's left edge in column 5, x = 1 is
  // column 5.
  MoveCursor(window_.Left + x - 1, window_.Top + y - 1);
  TScreenLine& line = CursorLine();
  const size_t before = static_cast<size_t>(caret_.X - 1);
  // A short line is padded up to the cell before the cursor. Going to column 10 on a line of 3
  // cells makes it 9 long and marks cells 3 to 8.
  if (line.size() < before) {
    const int oldSize = static_cast<int>(line.size());
    line.Resize(before, Blank());
    MarkCells(caret_.Y - 1, oldSize, caret_.X - 1);
  }
}

// Empties the whole buffer, scroll-back included, whatever the window is, and gives its memory
// back. In graphic mode it does nothing.
void TCrtConsole::ClrScr() {
  if (graficMode_) return;
  UpdateScope scope(*this);
  buffer_.clear();
  buffer_.shrink_to_fit();
  softWrap_.clear();
  softWrap_.shrink_to_fit();
  startLine_ = screenTop_ = 0;
  caret_ = {window_.Left, window_.Top};
  // The current colours become the font's colour and the fill colour, so callers such as CreateWnd
  // set them before clearing.
  font_.color = curColor_;
  fillColor_ = curBackColor_;
  MarkAll();
}

void TCrtConsole::ClrEol() {
  UpdateScope scope(*this);
  FollowOutput();
  const int index = CursorIndex();
  if (index >= static_cast<int>(buffer_.size())) return;
  // What followed on the next line no longer continues this one.
  MarkLineEnd(index, false);
  TScreenLine& line = buffer_[static_cast<size_t>(index)];
  const int keep = caret_.X - 1;
  const int oldSize = static_cast<int>(line.size());
  if (oldSize <= keep) return;
  // The cells are removed, not overwritten with blanks. With the cursor in column 5 on a line of
  // 12 cells, 4 remain and cells 4 to 11 are marked.
  line.Resize(static_cast<size_t>(keep));
  MarkCells(caret_.Y - 1, keep, oldSize);
}

void TCrtConsole::DelLine() {
  UpdateScope scope(*this);
  FollowOutput();
  const int index = CursorIndex();
  if (index >= static_cast<int>(buffer_.size())) return;
  // Both arrays lose the same index, or the wrap marks of the lines below would belong to the
  // wrong lines. Everything below moves up, also outside the window.
  buffer_.erase(buffer_.begin() + index);
  softWrap_.erase(softWrap_.begin() + index);
  // The line above is now followed by other text, so it must not be joined with it later.
  MarkLineEnd(index - 1, false);
  MarkAll();
}

void TCrtConsole::InsLine() {
  UpdateScope scope(*this);
  FollowOutput();
  const int index = CursorIndex();
  // Below the buffer's end there is nothing to push down, so the line only has to exist.
  if (index >= static_cast<int>(buffer_.size())) {
    EnsureLine(index);
  } else {
    buffer_.insert(buffer_.begin() + index, TScreenLine{});
    softWrap_.insert(softWrap_.begin() + index, 0);
  }
  MarkLineEnd(index - 1, false);
  MarkAll();
}

void TCrtConsole::Window(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  // Kept inside the hard limits and never inverted, so the cursor stays on a real cell.
  window_.Left = std::clamp<int>(x1, 1, kMaxCells);
  window_.Top = std::clamp<int>(y1, 1, kMaxCells);
  // The lower bound is the left edge just set: x1 = 50 with x2 = 20 gives a window one column
  // wide.
  window_.Right = std::clamp<int>(x2, window_.Left, kMaxCells);
  window_.Bottom = std::clamp<int>(y2, window_.Top, kMaxCells);
  caret_ = {window_.Left, window_.Top};
}

void TCrtConsole::SetCrtTextVideoMode(TCrtTextVideoMode mode) {
  if (mode == videoMode_) return;
  UpdateScope scope(*this);
  // The stored cells are left alone; the whole screen is reported as changed.
  videoMode_ = mode;
  MarkAll();
}

// The lock stops scrolling by the user and changes of size; text can still be written.
void TCrtConsole::LockScreen() {
  locked_ = true;
}

void TCrtConsole::UnlockScreen() {
  locked_ = false;
}

void TCrtConsole::SetGraficMode(bool on) {
  graficMode_ = on;
}

std::string TCrtConsole::Text() const {
  size_t total = 0;
  for (const TScreenLine& line : buffer_)
    total += line.size() + 2;
  std::string out;
  out.reserve(total);
  for (const TScreenLine& line : buffer_) {
    // WriteText stores no code above 255, so each cell fits in one byte. Pieces made by a wrap
    // come out as separate lines.
    for (char16_t c : line.Chars())
      out.push_back(static_cast<char>(c));
    out += "\r\n";
  }
  return out;
}

// ---- scroll-back ----

void TCrtConsole::ScrollToLine(int line) {
  UpdateScope scope(*this);
  // Sets the line as given: the callers bound it and check the lock.
  startLine_ = line;
  MarkAll();
  // The caret stays on the cursor's cell, wherever that is now on view.
  if (reading_ && focused_) ShowTextCaret();
}

int TCrtConsole::ScrollLimit() const {
  // The highest start line puts the last line at the bottom, but is never above the output screen:
  // with 25 rows and a last line of 10 the difference is -14, and screenTop_ is taken.
  return std::max(LastLine() - screenSizeY_ + 1, screenTop_);
}

void TCrtConsole::ScrollTo(int line) {
  if (locked_) return;
  line = std::clamp(line, 0, ScrollLimit());
  if (line != startLine_) ScrollToLine(line);
}

void TCrtConsole::ToFirst() {
  if (locked_ || startLine_ < 0) return;
  ScrollToLine(0);
}

void TCrtConsole::ToLast() {
  if (locked_) return;
  ScrollToLine(ScrollLimit());
}

void TCrtConsole::LineUp() {
  if (locked_ || startLine_ <= 0) return;
  ScrollToLine(std::max(0, startLine_ - 3));
}

void TCrtConsole::LineDown() {
  if (locked_) return;
  const int limit = ScrollLimit();
  if (startLine_ < 0 || startLine_ >= limit) return;
  ScrollToLine(std::min(limit, startLine_ + 3));
}

void TCrtConsole::PageUp() {
  if (locked_ || startLine_ <= 0) return;
  ScrollToLine(std::max(0, startLine_ - screenSizeY_));
}

void TCrtConsole::PageDown() {
  if (locked_) return;
  const int limit = ScrollLimit();
  if (startLine_ < 0 || startLine_ >= limit) return;
  ScrollToLine(std::min(limit, std::min(LastLine(), startLine_ + screenSizeY_)));
}

// ---- size and font ----

void TCrtConsole::SetScreenSizeX(int cols) {
  if (locked_ || cols == screenSizeX_) return;
  if (cols <= 0) {
    if (view_ != nullptr) view_->Message("Value must be in [1.." + std::to_string(kMaxCells) + "]");
    return;
  }
  UpdateScope scope(*this);
  // Counts above the limit are reduced without a message; only zero and below are refused. The
  // pixel width is worked out afterwards, from the count actually set.
  ApplyScreenSize(std::min(cols, kMaxCells), screenSizeY_);
  width_ = screenSizeX_ * charSize_.X;
  if (view_ != nullptr) view_->SizeChanged(width_, height_);
  MarkAll();
}

void TCrtConsole::SetScreenSizeY(int rows) {
  if (locked_ || rows == screenSizeY_) return;
  if (rows <= 0) {
    if (view_ != nullptr) view_->Message("Value must be in [1.." + std::to_string(kMaxCells) + "]");
    return;
  }
  UpdateScope scope(*this);
  ApplyScreenSize(screenSizeX_, std::min(rows, kMaxCells));
  height_ = screenSizeY_ * charSize_.Y;
  if (view_ != nullptr) view_->SizeChanged(width_, height_);
  MarkAll();
}

void TCrtConsole::SetScreenSize(int cols, int rows) {
  if (locked_ || (cols == screenSizeX_ && rows == screenSizeY_)) return;
  // Counts out of range leave the screen as it is, without the message the single setters give.
  if (cols < 1 || cols > kMaxCells - 1 || rows < 1 || rows > kMaxCells) return;
  UpdateScope scope(*this);
  ApplyScreenSize(cols, rows);
  width_ = cols * charSize_.X;
  height_ = rows * charSize_.Y;
  if (view_ != nullptr) view_->SizeChanged(width_, height_);
  MarkAll();
}

namespace {

// Where a cell offset of a logical line of `length` cells lands when it is broken into pieces of
// `cols` cells: the piece, and the 1-based column. An offset at or beyond the end stays on the
// last piece, so the cursor after a full line keeps its deferred wrap (column cols + 1).
CrtPoint PlaceInPieces(int offset, int length, int cols) {
  // An empty line still takes one piece. For 200 cells in 80 columns there are 3: offset 170 lands
  // in column 11 of piece 2, and offset 200, the end, in column 41 of it.
  const int pieces = length == 0 ? 1 : (length + cols - 1) / cols;
  if (offset >= length) return {offset - (pieces - 1) * cols + 1, pieces - 1};
  return {offset % cols + 1, offset / cols};
}

}  // namespace

void TCrtConsole::ApplyScreenSize(int cols, int rows) {
  // The old width must be saved before it is overwritten, as Relayout breaks lines again only if
  // the width changed.
  const int oldCols = screenSizeX_;
  screenSizeX_ = static_cast<uint16_t>(cols);
  screenSizeY_ = static_cast<uint16_t>(rows);
  Relayout(oldCols);
}

// Each run of lines joined by the right-edge wrap is one line of text; for a new width it is
// broken again into pieces of that width, and the line ends the output made stay where they are.
// The cursor stays on its character, and the screen shows the newest lines (the view stays on
// the line the user scrolled to). The window becomes the whole screen.
void TCrtConsole::Relayout(int oldCols) {
  const int cols = screenSizeX_;
  const int rows = screenSizeY_;
  const int oldCount = static_cast<int>(buffer_.size());
  // The cursor's line, like the view's, is a buffer index of the old layout, so it is taken before
  // any line moves.
  const int cursorLine = CursorIndex();
  const bool following = startLine_ == screenTop_;
  int newCursorLine = cursorLine;
  int newCursorX = caret_.X;
  int newView = startLine_;
  if (cols != oldCols) {
    TScreenBuffer out;
    std::vector<uint8_t> outWrap;
    out.reserve(buffer_.size());
    outWrap.reserve(buffer_.size());
    CrtLine joined;
    for (int first = 0; first < oldCount;) {
      int last = first;
      while (last + 1 < oldCount && softWrap_[static_cast<size_t>(last)] != 0)
        ++last;
      const int base = static_cast<int>(out.size());
      // Cell offset of each line of the run within the joined line.
      auto offsetOf = [&](int line) {
        // Reads only lines before the one asked for. A run whose line was moved to out has just
        // that line, so the moved one is never read.
        int offset = 0;
        for (int l = first; l < line; ++l)
          offset += static_cast<int>(buffer_[static_cast<size_t>(l)].size());
        return offset;
      };
      int length = 0;
      if (first == last && static_cast<int>(buffer_[static_cast<size_t>(first)].size()) <= cols) {
        length = static_cast<int>(buffer_[static_cast<size_t>(first)].size());
        out.push_back(std::move(buffer_[static_cast<size_t>(first)]));
        outWrap.push_back(0);
      } else {
        // The pieces are copied, which leaves the old lines intact for the cursor and view lookups
        // below.
        joined.Clear();
        for (int l = first; l <= last; ++l)
          joined.Append(buffer_[static_cast<size_t>(l)]);
        length = static_cast<int>(joined.size());
        // The first pass runs even for an empty run, so it still gives one line. For 200 cells and
        // 80 columns the pieces end at 80, 160 and 200, with wrap marks 1, 1 and 0.
        for (int at = 0; at == 0 || at < length; at += cols) {
          const int end = std::min(at + cols, length);
          out.push_back(joined.Slice(static_cast<size_t>(at), static_cast<size_t>(end)));
          outWrap.push_back(end < length ? 1 : 0);
        }
      }
      if (cursorLine >= first && cursorLine <= last) {
        // Past the end of a line that continues, the cursor is at the start of the next one.
        // (The run's last line may have been moved to out already.)
        const int col =
            cursorLine < last
                ? std::min(caret_.X - 1,
                           static_cast<int>(buffer_[static_cast<size_t>(cursorLine)].size()))
                : caret_.X - 1;
        // From 80 to 50 columns, a run of 80 + 40 cells with the cursor in column 11 of its second
        // line has offset 90, which lands in column 41 of piece 1.
        const CrtPoint at = PlaceInPieces(offsetOf(cursorLine) + col, length, cols);
        newCursorLine = base + at.Y;
        newCursorX = at.X;
      }
      if (!following && startLine_ >= first && startLine_ <= last)
        newView = base + PlaceInPieces(offsetOf(startLine_), length, cols).Y;
      first = last + 1;
    }
    const int newCount = static_cast<int>(out.size());
    // Lines below the buffer's end keep their distance from it.
    if (cursorLine >= oldCount) {
      newCursorLine = newCount + cursorLine - oldCount;
      newCursorX = std::min(caret_.X, cols + 1);
    }
    if (!following && startLine_ >= oldCount) newView = newCount + startLine_ - oldCount;
    buffer_ = std::move(out);
    softWrap_ = std::move(outWrap);
  }
  const int bottom = std::max(LastLine(), newCursorLine);
  // The last line goes to the bottom row unless that would push the cursor off the top; then the
  // screen starts at the cursor's line.
  screenTop_ = std::min(std::max(0, bottom - rows + 1), newCursorLine);
  // ScrollLimit uses the new buffer, row count and screenTop_, so all three must be in place by
  // now.
  startLine_ = following ? screenTop_ : std::clamp(newView, 0, ScrollLimit());
  window_ = {1, 1, cols, rows};
  caret_ = {std::clamp(newCursorX, 1, kMaxCells + 1), newCursorLine - screenTop_ + 1};
}

void TCrtConsole::Measure(int extraWidth) {
  if (!measurer_) return;  // no view to measure with: the cell size stays
  const CrtFontMetrics m = measurer_(font_);
  // CreateWnd asks for 2 extra pixels and SetFont for none; the FIXEDSYS narrowing applies only
  // without extra width.
  int w = m.averageWidth + extraWidth;
  if (extraWidth == 0 && UpperAscii(font_.name) == "FIXEDSYS") --w;
  // A cell is at least one pixel, whatever the measurer says, so the divisions below hold.
  charSize_.X = std::max(w, 1);
  charSize_.Y = std::max(m.height + m.externalLeading, 1);
  charAscent_ = m.ascent;
}

// The pixel size stays and the columns and rows follow from it. If they fall outside 24..256 and
// 3..256, the point size is changed step by step: 200 pixels at 10 a cell give 20 columns, so the
// font shrinks until a cell is at most 8 wide.
void TCrtConsole::SetFont(CrtFont& font) {
  UpdateScope scope(*this);
  font_ = font;
  Measure(0);
  int cols = width_ / charSize_.X;
  int rows = height_ / charSize_.Y;
  // Point sizes are bounded so that a measurer that does not react cannot hold us here.
  constexpr int kMinPoints = 1;
  constexpr int kMaxPoints = 1000;
  const bool fits = cols >= 24 && cols <= kMaxCells && rows >= 3 && rows <= kMaxCells;
  // A locked console takes the font but neither searches for a size nor changes its columns and
  // rows.
  if (!fits && !locked_) {
    if (cols > kMaxCells || rows > kMaxCells) {
      while ((cols > kMaxCells || rows > kMaxCells) && font_.size < kMaxPoints) {
        ++font_.size;
        Measure(0);
        cols = width_ / charSize_.X;
        rows = height_ / charSize_.Y;
      }
    } else {
      while ((cols < 24 || rows < 3) && font_.size > kMinPoints) {
        --font_.size;
        Measure(0);
        cols = width_ / charSize_.X;
        rows = height_ / charSize_.Y;
      }
    }
    // The caller's font gets the size that was really chosen.
    font.size = font_.size;
  }
  SetScreenSize(cols, rows);
  // Needed even when the counts stay the same and SetScreenSize returns early, since the font may
  // look different.
  MarkAll();
}

void TCrtConsole::Resize(int width, int height) {
  if (locked_) return;
  UpdateScope scope(*this);
  // The pixel size is kept as given, not rounded to whole cells: 805 pixels at 10 a cell give 80
  // columns and width_ stays 805.
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  // At least one cell: a screen of no columns or rows would wrap or scroll without end.
  const int cols = std::clamp(width_ / charSize_.X, 1, kMaxCells);
  const int rows = std::clamp(height_ / charSize_.Y, 1, kMaxCells);
  if (cols != screenSizeX_ || rows != screenSizeY_) ApplyScreenSize(cols, rows);
  MarkAll();
}

void TCrtConsole::CreateWnd(CrtColor controlColor) {
  UpdateScope scope(*this);
  Measure(2);
  curColor_ = font_.color;
  curBackColor_ = controlColor;
  ClrScr();
  width_ = screenSizeX_ * charSize_.X;
  height_ = screenSizeY_ * charSize_.Y;
  if (view_ != nullptr) view_->SizeChanged(width_, height_);
}

void TCrtConsole::SetVolume(long double volume) {
  // Written as a negated range test so that NaN, which fails every comparison, is refused too.
  if (!(volume >= 0.0L && volume <= 1.0L)) {
    if (view_ != nullptr) view_->Message("Volume must be in range: [0,0..1,0]");
    return;
  }
  volume_ = volume;
}

// ---- state ----

void TCrtConsole::Execute() {
  if (!OnExecute) return;
  // Set before the handler runs, so code called from it already finds the flag set.
  executed_ = true;
  if (view_ != nullptr) view_->FocusRequested();
  OnExecute();
}

void TCrtConsole::Assign(const TCrtConsole& source) {
  // Copying onto itself would change nothing but would still repaint.
  if (&source == this) return;
  UpdateScope scope(*this);
  OnExecute = source.OnExecute;
  OnCheckBreak = source.OnCheckBreak;
  OnQuit = source.OnQuit;
  font_ = source.font_;
  charSize_ = source.charSize_;
  charAscent_ = source.charAscent_;
  width_ = source.width_;
  height_ = source.height_;
  screenSizeX_ = source.screenSizeX_;
  screenSizeY_ = source.screenSizeY_;
  volume_ = source.volume_;
  videoMode_ = source.videoMode_;
  checkEOF_ = source.checkEOF_;
  checkBreak_ = source.checkBreak_;
  startLine_ = source.startLine_;
  screenTop_ = source.screenTop_;
  // The flags are atomic and cannot be copied as objects, so their values are loaded and stored.
  locked_ = source.locked_.load();
  graficMode_ = source.graficMode_.load();
  fillColor_ = source.fillColor_;
  scrollbackLimit_ = source.scrollbackLimit_;
  buffer_ = source.buffer_;
  softWrap_ = source.softWrap_;
  MarkAll();
}

// ---- tone ----

bool TCrtConsole::WaveOutputPresent() const {
  return tonePlayer_ && tonePlayer_->Present();
}

bool TCrtConsole::Sound(uint16_t hz) {
  if (!WaveOutputPresent() || hz == 0) return false;
  // toneFile_ holds one path only, so the earlier tone is stopped and its file deleted before a
  // new path replaces it.
  NoSound();
  toneFile_ = WriteTempToneFile(ToneWav(hz, volume_));
  if (toneFile_.empty()) return false;
  if (tonePlayer_->PlayLooped(toneFile_)) return true;
  // Playing failed, but the file was written; this removes it.
  NoSound();
  return false;
}

bool TCrtConsole::Sound(uint16_t hz, uint32_t durationMs) {
  if (!Sound(hz)) return false;
  // Blocks the calling thread for the whole tone.
  std::this_thread::sleep_for(std::chrono::milliseconds(durationMs));
  NoSound();
  return true;
}

void TCrtConsole::NoSound() {
  if (toneFile_.empty()) return;
  // The player stops before its file is deleted. Removing with an error code does not throw on
  // failure, which matters because the destructor comes here.
  if (tonePlayer_) tonePlayer_->Stop();
  std::error_code ec;
  std::filesystem::remove(toneFile_, ec);
  toneFile_.clear();
}

void TCrtConsole::Delay(uint16_t msecs) {
  std::this_thread::sleep_for(std::chrono::milliseconds(msecs));
}

}  // namespace vexil
