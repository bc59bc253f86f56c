#include "console/crt_console.h"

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
    return static_cast<unsigned char>(c);
  } else {
    return static_cast<unsigned>(c);
  }
}

template <typename Char>
inline uint8_t ClassOf(Char c) {
  const unsigned code = Code(c);
  return code < 256 ? kClass[code] : uint8_t{kDrop};
}

constexpr CrtColor kAnsiColors[8] = {crt::kBlack, crt::kMaroon, crt::kGreen, crt::kYellow,
                                     crt::kNavy,  crt::kPurple, crt::kTeal,  crt::kSilver};

uint8_t LowByte(uint8_t b) {
  return b >= 0xC0 ? static_cast<uint8_t>(b - 128) : b;
}
uint8_t HighByte(uint8_t b) {
  return b < 128 ? static_cast<uint8_t>(b + 128) : uint8_t{255};
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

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
  return color;
}

TCrtConsole::TCrtConsole() {
  spans_.reserve(kMaxCells);
}

TCrtConsole::~TCrtConsole() {
  NoSound();
}

void TCrtConsole::SetView(CrtView* view) {
  view_ = view;
  fullDirty_ = false;
  ClearRowMarks();
}

// ---- change tracking ----

void TCrtConsole::EndUpdate() {
  if (updateDepth_ > 0 && --updateDepth_ == 0) Flush();
}

void TCrtConsole::MarkCells(int row, int first, int last) {
  if (view_ == nullptr || fullDirty_ || row < 0 || row >= screenSizeY_) return;
  first = std::max(first, 0);
  last = std::min(last, kMaxCells);
  if (first >= last) return;
  const size_t r = static_cast<size_t>(row);
  if (dirtyFirst_[r] >= dirtyLast_[r]) {
    touchedRows_.push_back(static_cast<int16_t>(row));
    dirtyFirst_[r] = static_cast<int16_t>(first);
    dirtyLast_[r] = static_cast<int16_t>(last);
    return;
  }
  dirtyFirst_[r] = static_cast<int16_t>(std::min<int>(dirtyFirst_[r], first));
  dirtyLast_[r] = static_cast<int16_t>(std::max<int>(dirtyLast_[r], last));
}

void TCrtConsole::MarkAll() {
  fullDirty_ = true;
  ClearRowMarks();
}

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
    std::sort(touchedRows_.begin(), touchedRows_.end());
    for (int16_t row : touchedRows_) {
      const size_t r = static_cast<size_t>(row);
      spans_.push_back(CrtRowSpan{row, dirtyFirst_[r], dirtyLast_[r]});
    }
    damage.spans = spans_;
  }
  fullDirty_ = false;
  ClearRowMarks();
  view_->Changed(damage);
}

// ---- buffer ----

void TCrtConsole::EnsureLine(int index) {
  if (index >= static_cast<int>(buffer_.size())) buffer_.resize(static_cast<size_t>(index) + 1);
}

TScreenLine& TCrtConsole::CursorLine() {
  const int index = startLine_ + caret_.Y - 1;
  EnsureLine(index);
  return buffer_[static_cast<size_t>(index)];
}

void TCrtConsole::MoveCursor(int col, int row) {
  // One past the last column is the deferred-wrap position, which moves keep.
  caret_.X = std::clamp(col, 1, kMaxCells + 1);
  caret_.Y = std::clamp(row, 1, kMaxCells);
}

// ---- text output ----

template <typename Char>
void TCrtConsole::StoreRun(const Char* p, int n) {
  TScreenLine& line = CursorLine();
  const size_t start = static_cast<size_t>(caret_.X - 1);
  const size_t end = start + static_cast<size_t>(n);
  if (line.size() < start) line.resize(start, Blank());
  const CrtColor color = curColor_, back = curBackColor_;
  // Cells that exist are overwritten and the rest appended, so that each is written once.
  const size_t existing = std::min(line.size(), end) - start;
  ScreenChar* out = line.data() + start;
  for (size_t i = 0; i < existing; ++i)
    out[i] = ScreenChar{static_cast<char16_t>(Code(p[i])), color, back};
  if (existing < static_cast<size_t>(n)) {
    if (line.capacity() < end) line.reserve(std::max(end, 2 * line.capacity()));
    for (size_t i = existing; i < static_cast<size_t>(n); ++i)
      line.push_back(ScreenChar{static_cast<char16_t>(Code(p[i])), color, back});
  }
  MarkCells(caret_.Y - 1, caret_.X - 1, caret_.X - 1 + n);
  caret_.X += n;
}

template <typename Char>
void TCrtConsole::WriteText(std::basic_string_view<Char> s) {
  if (s.empty()) return;
  UpdateScope scope(*this);
  const Char* p = s.data();
  const Char* const end = p + s.size();
  while (p < end) {
    // The deferred wrap: a character follows one stored in the right column.
    if (caret_.X > window_.Right) NewLine();
    const uint8_t cls = ClassOf(*p);
    if (cls == kStore) {
      const int room = std::max(window_.Right - caret_.X + 1, 1);
      const Char* runEnd = p + std::min<ptrdiff_t>(room, end - p);
      const Char* q = p + 1;
      while (q < runEnd && ClassOf(*q) == kStore)
        ++q;
      StoreRun(p, static_cast<int>(q - p));
      p = q;
    } else {
      if (cls == kControl) ControlChar(static_cast<char16_t>(Code(*p)));
      ++p;
    }
  }
}

void TCrtConsole::ControlChar(char16_t c) {
  switch (c) {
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
  if (caret_.X <= window_.Left) return;
  --caret_.X;
  TScreenLine& line = CursorLine();
  const size_t index = static_cast<size_t>(caret_.X - 1);
  if (index < line.size()) line[index].Char = u' ';
  MarkCells(caret_.Y - 1, caret_.X - 1, caret_.X);
}

void TCrtConsole::NewLine() {
  UpdateScope scope(*this);
  caret_.X = window_.Left;
  if (caret_.Y == window_.Bottom || caret_.Y >= kMaxCells) {
    ++startLine_;
    // The line that scrolled into view exists, so LastLine counts it and ToLast comes back here.
    EnsureLine(startLine_ + caret_.Y - 1);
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

template <typename Char>
void TCrtConsole::WriteAnsiImpl(std::basic_string_view<Char> s) {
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
    if (!seq.valid) {
      if (!bad) badNumber = seq.badNumber;
      bad = true;
      continue;
    }
    PerformAnsi(seq);
  }
  if (pos < n) WriteText(s.substr(pos));
  if (bad) throw Error("'" + badNumber + "' is not a valid integer value");
}

void TCrtConsole::PerformAnsi(const crt::AnsiSequence& seq) {
  const int sizeX = screenSizeX_;
  const int sizeY = screenSizeY_;
  const int count = seq.count;
  const int* params = seq.params;
  // Without a number the moves go one cell, as terminals do (and J, which wants 2, does
  // nothing); numbers after the tenth were read but not kept.
  const int amount = count > 0 ? params[0] : 1;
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
      ClrEol();
      break;
    case 'm':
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
  MoveCursor(window_.Left + x - 1, window_.Top + y - 1);
  TScreenLine& line = CursorLine();
  const size_t before = static_cast<size_t>(caret_.X - 1);
  if (line.size() < before) {
    const int oldSize = static_cast<int>(line.size());
    line.resize(before, Blank());
    MarkCells(caret_.Y - 1, oldSize, caret_.X - 1);
  }
}

void TCrtConsole::ClrScr() {
  if (graficMode_) return;
  UpdateScope scope(*this);
  buffer_.clear();
  buffer_.shrink_to_fit();
  startLine_ = 0;
  caret_ = {window_.Left, window_.Top};
  font_.color = curColor_;
  fillColor_ = curBackColor_;
  MarkAll();
}

void TCrtConsole::ClrEol() {
  UpdateScope scope(*this);
  const int index = startLine_ + caret_.Y - 1;
  if (index >= static_cast<int>(buffer_.size())) return;
  TScreenLine& line = buffer_[static_cast<size_t>(index)];
  const int keep = caret_.X - 1;
  const int oldSize = static_cast<int>(line.size());
  if (oldSize <= keep) return;
  line.resize(static_cast<size_t>(keep));
  MarkCells(caret_.Y - 1, keep, oldSize);
}

void TCrtConsole::DelLine() {
  const int index = startLine_ + caret_.Y - 1;
  if (index >= static_cast<int>(buffer_.size())) return;
  UpdateScope scope(*this);
  buffer_.erase(buffer_.begin() + index);
  MarkAll();
}

void TCrtConsole::InsLine() {
  UpdateScope scope(*this);
  const int index = startLine_ + caret_.Y - 1;
  if (index >= static_cast<int>(buffer_.size())) {
    EnsureLine(index);
  } else {
    buffer_.insert(buffer_.begin() + index, TScreenLine{});
  }
  MarkAll();
}

void TCrtConsole::Window(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  // Kept inside the hard limits and never inverted, so the cursor stays on a real cell.
  window_.Left = std::clamp<int>(x1, 1, kMaxCells);
  window_.Top = std::clamp<int>(y1, 1, kMaxCells);
  window_.Right = std::clamp<int>(x2, window_.Left, kMaxCells);
  window_.Bottom = std::clamp<int>(y2, window_.Top, kMaxCells);
  caret_ = {window_.Left, window_.Top};
}

void TCrtConsole::SetCrtTextVideoMode(TCrtTextVideoMode mode) {
  if (mode == videoMode_) return;
  UpdateScope scope(*this);
  videoMode_ = mode;
  MarkAll();
}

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
    for (const ScreenChar& c : line)
      out.push_back(static_cast<char>(c.Char));
    out += "\r\n";
  }
  return out;
}

// ---- scroll-back ----

void TCrtConsole::ScrollToLine(int line) {
  UpdateScope scope(*this);
  startLine_ = line;
  MarkAll();
}

void TCrtConsole::ToFirst() {
  if (locked_ || startLine_ < 0) return;
  ScrollToLine(0);
}

void TCrtConsole::ToLast() {
  if (locked_) return;
  ScrollToLine(std::max(0, LastLine() + 1 - screenSizeY_));
}

void TCrtConsole::LineUp() {
  if (locked_ || startLine_ <= 0) return;
  ScrollToLine(std::max(0, startLine_ - 3));
}

void TCrtConsole::LineDown() {
  if (locked_) return;
  const int limit = LastLine() - screenSizeY_ + 1;
  if (startLine_ < 0 || startLine_ >= limit) return;
  ScrollToLine(std::min(limit, startLine_ + 3));
}

void TCrtConsole::PageUp() {
  if (locked_ || startLine_ <= 0) return;
  ScrollToLine(std::max(0, startLine_ - screenSizeY_));
}

void TCrtConsole::PageDown() {
  if (locked_) return;
  const int limit = LastLine() - screenSizeY_ + 1;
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
  screenSizeX_ = static_cast<uint16_t>(std::min(cols, kMaxCells));
  width_ = screenSizeX_ * charSize_.X;
  if (view_ != nullptr) view_->SizeChanged(width_, height_);
  Window(1, 1, screenSizeX_, screenSizeY_);
  MarkAll();
}

void TCrtConsole::SetScreenSizeY(int rows) {
  if (locked_ || rows == screenSizeY_) return;
  if (rows <= 0) {
    if (view_ != nullptr) view_->Message("Value must be in [1.." + std::to_string(kMaxCells) + "]");
    return;
  }
  UpdateScope scope(*this);
  screenSizeY_ = static_cast<uint16_t>(std::min(rows, kMaxCells));
  height_ = screenSizeY_ * charSize_.Y;
  if (view_ != nullptr) view_->SizeChanged(width_, height_);
  Window(1, 1, screenSizeX_, screenSizeY_);
  MarkAll();
}

void TCrtConsole::SetScreenSize(int cols, int rows) {
  if (locked_ || (cols == screenSizeX_ && rows == screenSizeY_)) return;
  if (cols < 1 || cols > kMaxCells - 1 || rows < 1 || rows > kMaxCells) return;
  UpdateScope scope(*this);
  screenSizeX_ = static_cast<uint16_t>(cols);
  screenSizeY_ = static_cast<uint16_t>(rows);
  width_ = cols * charSize_.X;
  height_ = rows * charSize_.Y;
  if (view_ != nullptr) view_->SizeChanged(width_, height_);
  Window(1, 1, screenSizeX_, screenSizeY_);
  MarkAll();
}

void TCrtConsole::Measure(int extraWidth) {
  if (!measurer_) return;  // no view to measure with: the cell size stays
  const CrtFontMetrics m = measurer_(font_);
  int w = m.averageWidth + extraWidth;
  if (extraWidth == 0 && Upper(font_.name) == "FIXEDSYS") --w;
  // A cell is at least one pixel, whatever the measurer says, so the divisions below hold.
  charSize_.X = std::max(w, 1);
  charSize_.Y = std::max(m.height + m.externalLeading, 1);
  charAscent_ = m.ascent;
}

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
    font.size = font_.size;
  }
  SetScreenSize(cols, rows);
  MarkAll();
}

void TCrtConsole::Resize(int width, int height) {
  if (locked_) return;
  UpdateScope scope(*this);
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  // At least one cell: a screen of no columns or rows would wrap or scroll without end.
  const int cols = std::clamp(width_ / charSize_.X, 1, kMaxCells);
  const int rows = std::clamp(height_ / charSize_.Y, 1, kMaxCells);
  if (cols != screenSizeX_ || rows != screenSizeY_) {
    screenSizeX_ = static_cast<uint16_t>(cols);
    screenSizeY_ = static_cast<uint16_t>(rows);
    Window(1, 1, screenSizeX_, screenSizeY_);
  }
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
  if (!(volume >= 0.0L && volume <= 1.0L)) {
    if (view_ != nullptr) view_->Message("Volume must be in range: [0,0..1,0]");
    return;
  }
  volume_ = volume;
}

// ---- state ----

void TCrtConsole::Execute() {
  if (!OnExecute) return;
  executed_ = true;
  if (view_ != nullptr) view_->FocusRequested();
  OnExecute();
}

void TCrtConsole::Assign(const TCrtConsole& source) {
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
  locked_ = source.locked_.load();
  graficMode_ = source.graficMode_.load();
  fillColor_ = source.fillColor_;
  buffer_ = source.buffer_;
  MarkAll();
}

// ---- tone ----

bool TCrtConsole::WaveOutputPresent() const {
  return tonePlayer_ && tonePlayer_->Present();
}

bool TCrtConsole::Sound(uint16_t hz) {
  if (!WaveOutputPresent() || hz == 0) return false;
  NoSound();
  toneFile_ = WriteTempToneFile(ToneWav(hz, volume_));
  if (toneFile_.empty()) return false;
  if (tonePlayer_->PlayLooped(toneFile_)) return true;
  NoSound();
  return false;
}

bool TCrtConsole::Sound(uint16_t hz, uint32_t durationMs) {
  if (!Sound(hz)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(durationMs));
  NoSound();
  return true;
}

void TCrtConsole::NoSound() {
  if (toneFile_.empty()) return;
  if (tonePlayer_) tonePlayer_->Stop();
  std::error_code ec;
  std::filesystem::remove(toneFile_, ec);
  toneFile_.clear();
}

void TCrtConsole::Delay(uint16_t msecs) {
  std::this_thread::sleep_for(std::chrono::milliseconds(msecs));
}

}  // namespace vexil
