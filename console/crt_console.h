// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The model behind the text console: a grid of coloured cells with a cursor and a text window,
// the ragged scroll-back of everything written since the last clear, ANSI escape sequences,
// the type-ahead queue with line editing, the tone file and the font-fitting arithmetic.
//
// No drawing happens here. A view (the desktop widget, or nothing at all for headless use)
// attaches a CrtView and is told which cells changed; it paints from ScreenBuffer(). Calls are
// batched: one notification per outer operation, however many cells it touched.
//
// Text is single-byte: a char is the character code 0..255 (Latin-1, so the cell's UTF-16 code
// unit equals the byte). UTF-16 input is accepted as well; codes above 255 are dropped.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "console/crt_line.h"
#include "console/crt_number.h"
#include "console/crt_tone.h"

namespace vexil {

namespace crt {
struct AnsiSequence;
}

using TScreenLine = CrtLine;
using TScreenBuffer = std::vector<TScreenLine>;

enum class TCrtTextVideoMode { crtNormVideo, crtLowVideo, crtHighVideo };

struct CrtPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const CrtPoint&, const CrtPoint&) = default;
};

struct CrtRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const CrtRect&, const CrtRect&) = default;
};

// The sixteen-colour palette of TextColor/TextBackGround; any other index is the colour itself.
CrtColor DefaultColorFromIndex(CrtColor index);
// The foreground colour as the video mode shows it (the background is never transformed).
CrtColor VideoColor(TCrtTextVideoMode mode, CrtColor color);

// A font as the console sees it: what the view needs to build the real one.
struct CrtFont {
  std::string name = "Consolas";
  int size = 10;  // points
  CrtColor color = crt::kSilver;
  friend bool operator==(const CrtFont&, const CrtFont&) = default;
};

// What the view's measuring callback reports for a font, in pixels.
struct CrtFontMetrics {
  int averageWidth = 8;
  int height = 15;
  int externalLeading = 0;
  int ascent = 12;
};
using CrtFontMeasurer = std::function<CrtFontMetrics(const CrtFont&)>;

// Cells of one visible row that need painting: columns [first, last), counted from 0.
struct CrtRowSpan {
  int row = 0;
  int first = 0;
  int last = 0;
  friend bool operator==(const CrtRowSpan&, const CrtRowSpan&) = default;
};

// What changed since the last notification. full: repaint everything (scroll, clear, mode or
// size change); otherwise only the listed spans, one per touched row.
struct CrtDamage {
  bool full = false;
  std::span<const CrtRowSpan> spans;
};

// The view's side. Everything but Changed has a do-nothing default.
class CrtView {
 public:
  virtual ~CrtView() = default;
  virtual void Changed(const CrtDamage& damage) = 0;
  virtual void Beep() {}
  // The text caret, in pixels relative to the control.
  virtual void ShowCaret(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
  virtual void HideCaret() {}
  // The model set the control's size (screen size or font change).
  virtual void SizeChanged(int /*width*/, int /*height*/) {}
  // A message box for the user.
  virtual void Message(const std::string& /*text*/) {}
  virtual void FocusRequested() {}
};

// How KeyPressed and Readkey let the surrounding program run. Poll: handle whatever is pending,
// do not block. Wait: block until something arrives (a key, or anything else), then handle it.
// Keys reach the console through KeyTyped, called from inside the hook.
enum class CrtWaitMode { Poll, Wait };
enum class CrtWaitResult { Continue, Quit };
using CrtWaitHook = std::function<CrtWaitResult(CrtWaitMode)>;

class TCrtConsole {
 public:
  TCrtConsole();
  virtual ~TCrtConsole();
  TCrtConsole(const TCrtConsole&) = delete;
  TCrtConsole& operator=(const TCrtConsole&) = delete;

  // ---- attachments ----
  void SetView(CrtView* view);  // not owned; nullptr detaches
  void SetFontMeasurer(CrtFontMeasurer measurer) { measurer_ = std::move(measurer); }
  void SetWaitHook(CrtWaitHook hook) { waitHook_ = std::move(hook); }
  void SetTonePlayer(std::shared_ptr<TonePlayer> player) { tonePlayer_ = std::move(player); }
  std::function<void()> OnExecute;
  std::function<void()> OnCheckBreak;
  // Called when the wait hook reports Quit; without it the process ends with status 255.
  std::function<void()> OnQuit;

  // Several operations, one notification.
  void BeginUpdate() { ++updateDepth_; }
  void EndUpdate();

  // ---- text output ----
  template <typename... Args>
  void write(const Args&... args) {
    if constexpr (sizeof...(Args) == 1 && (IsText<Args> && ...)) {
      (WriteText(TextView(args)), ...);
    } else {
      std::u16string text;
      (AppendValue(text, args), ...);
      WriteText(std::u16string_view(text));
    }
  }
  template <typename... Args>
  void Writeln(const Args&... args) {
    UpdateScope scope(*this);
    if constexpr (sizeof...(Args) > 0) write(args...);
    NewLine();
  }
  // Raises Error when a parameter is empty, after writing the whole text (the faulty sequence
  // itself is not performed). A sequence that the text ends in the middle of is held and
  // completed by the next WriteAnsi, as a terminal does.
  void WriteAnsi(std::string_view s);
  void WriteAnsi(std::u16string_view s);
  void WriteAnsiln(std::string_view s);
  void WriteAnsiln(std::u16string_view s);
  void NewLine();

  // ---- cursor and screen ----
  void GoToXY(int x, int y);
  void GoToXY(CrtPoint p) { GoToXY(p.X, p.Y); }
  int WhereX() const { return caret_.X - window_.Left + 1; }
  int WhereY() const { return caret_.Y - window_.Top + 1; }
  void ClrScr();
  void ClrEol();
  void DelLine();
  void InsLine();
  void Window(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
  void TextColor(CrtColor color) { curColor_ = ColorFromIndex(color); }
  void TextBackGround(CrtColor color) { curBackColor_ = ColorFromIndex(color); }
  void NormVideo() { SetCrtTextVideoMode(TCrtTextVideoMode::crtNormVideo); }
  void LowVideo() { SetCrtTextVideoMode(TCrtTextVideoMode::crtLowVideo); }
  void HighVideo() { SetCrtTextVideoMode(TCrtTextVideoMode::crtHighVideo); }
  TCrtTextVideoMode CrtTextVideoMode() const { return videoMode_; }
  void SetCrtTextVideoMode(TCrtTextVideoMode mode);
  // These three only set a flag and may be called from the service thread; they tell the view
  // nothing (the view sizes its picture to the control when it finds the console locked, and
  // the screen device follows a mode change with a clear that repaints).
  void LockScreen();
  void UnlockScreen();
  void SetGraficMode(bool on);
  bool GraficMode() const { return graficMode_; }
  // Every line of the buffer followed by CR LF.
  std::string Text() const;

  // ---- scroll-back (each does nothing while locked) ----
  // The view (StartLine) and the screen that output goes to (ScreenTop) are the same lines until
  // the user scrolls; the next output brings the view back to the screen, so that scrolling back
  // never makes output overwrite older lines.
  void ToFirst();
  void ToLast();
  void LineUp();
  void LineDown();
  void PageUp();
  void PageDown();
  // The view's first line, held within 0..ScrollLimit() (a scroll bar's drag).
  void ScrollTo(int line);
  // The last first line the view can take: the newest page, or the output screen below it.
  int ScrollLimit() const;
  // The most lines of history kept above the screen; 0 keeps every line. The oldest go first,
  // a batch at a time, so that the buffer is not moved for every line.
  void SetScrollbackLimit(int lines);
  int ScrollbackLimit() const { return scrollbackLimit_; }
  // Lines the limit has dropped since the console was made: a buffer index held elsewhere (a
  // selection) moves up by the growth of this count.
  uint64_t LinesDropped() const { return linesDropped_; }
  // Bytes the buffer holds (lines, their cells and runs): the scroll-back's memory.
  size_t BufferBytes() const;

  // ---- size, font, geometry ----
  uint16_t ScreenSizeX() const { return screenSizeX_; }
  uint16_t ScreenSizeY() const { return screenSizeY_; }
  void SetScreenSizeX(int cols);
  void SetScreenSizeY(int rows);
  void SetScreenSize(int cols, int rows);
  // Fits the font to the control; the font object keeps the adjusted size.
  void SetFont(CrtFont& font);
  const CrtFont& Font() const { return font_; }
  // The view reports its control's size in pixels (the class library's Resize).
  void Resize(int width, int height);
  // The view's window exists: measure the font once, take the colours, clear, size the control.
  void CreateWnd(CrtColor controlColor = crt::kBlack);
  int Width() const { return width_; }
  int Height() const { return height_; }
  CrtPoint CharSize() const { return charSize_; }
  long double Volume() const { return volume_; }
  void SetVolume(long double volume);

  // ---- state ----
  CrtPoint CaretPos() const { return caret_; }
  CrtRect WindowRect() const { return window_; }
  CrtColor CurColor() const { return curColor_; }
  CrtColor CurBackColor() const { return curBackColor_; }
  CrtColor FillColor() const { return fillColor_; }
  int StartLine() const { return startLine_; }
  // Buffer index of the output screen's first row: the cursor's line is ScreenTop() + row - 1.
  int ScreenTop() const { return screenTop_; }
  // The line was ended by the wrap at the right edge of a full-width window, so it and the next
  // one are one line of text (joined again when the width changes).
  bool WrapsToNext(int line) const {
    return line >= 0 && line < static_cast<int>(softWrap_.size()) &&
           softWrap_[static_cast<size_t>(line)] != 0;
  }
  int LastLine() const { return static_cast<int>(buffer_.size()) - 1; }
  const TScreenBuffer& ScreenBuffer() const { return buffer_; }
  bool CheckEOF() const { return checkEOF_; }
  void SetCheckEOF(bool on) { checkEOF_ = on; }
  void SetCheckBreak(bool on) { checkBreak_ = on; }
  bool Reading() const { return reading_; }
  bool Executed() const { return executed_; }
  void Execute();
  // Copies another console's settings, view position and a deep copy of its buffer.
  void Assign(const TCrtConsole& source);

  // ---- keyboard ----
  // A typed character (the character message).
  void KeyTyped(char16_t key);
  int KeyCount() const { return keyCount_; }
  bool KeyPressed();
  char16_t Readkey();
  void Readkey(char16_t& key) { key = Readkey(); }
  void Readln();
  void Readln(std::string& s);
  void Readln(int32_t& value);
  void Readln(uint16_t& value);
  void Readln(uint8_t& value);
  void Readln(long double& value);
  void FocusIn();
  void FocusOut();

  // ---- tone ----
  bool WaveOutputPresent() const;
  bool Sound(uint16_t hz);
  bool Sound(uint16_t hz, uint32_t durationMs);
  void NoSound();
  void Delay(uint16_t msecs);
  const std::filesystem::path& ToneFileName() const { return toneFile_; }

 protected:
  virtual void ShowTextCaret();
  virtual void HideTextCaret();
  virtual CrtColor ColorFromIndex(CrtColor index) { return DefaultColorFromIndex(index); }

 private:
  class UpdateScope {
   public:
    explicit UpdateScope(TCrtConsole& c) : c_(c) { c_.BeginUpdate(); }
    ~UpdateScope() { c_.EndUpdate(); }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

   private:
    TCrtConsole& c_;
  };

  // The buffer line the cursor is on.
  int CursorIndex() const { return screenTop_ + caret_.Y - 1; }

  template <typename T>
  static constexpr bool IsText = std::is_convertible_v<const T&, std::string_view> ||
                                 std::is_convertible_v<const T&, std::u16string_view>;
  template <typename T>
  static auto TextView(const T& t) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      return std::string_view(t);
    } else {
      return std::u16string_view(t);
    }
  }
  template <typename T>
  static void AppendValue(std::u16string& out, const T& v) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      for (unsigned char c : std::string_view(v))
        out.push_back(c);
    } else if constexpr (std::is_convertible_v<const T&, std::u16string_view>) {
      out.append(std::u16string_view(v));
    } else if constexpr (std::is_same_v<T, char>) {
      out.push_back(static_cast<unsigned char>(v));
    } else if constexpr (std::is_same_v<T, char16_t>) {
      out.push_back(v);
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      for (char c : std::to_string(v))
        out.push_back(static_cast<char16_t>(c));
    } else if constexpr (std::is_floating_point_v<T>) {
      for (char c : FormatExtended(static_cast<long double>(v))) {
        out.push_back(static_cast<char16_t>(c));
      }
    } else {
      static_assert(sizeof(T) == 0, "write takes characters, strings, integers and floats");
    }
  }

  template <typename Char>
  void WriteText(std::basic_string_view<Char> s);
  template <typename Char>
  void WriteAnsiImpl(std::basic_string_view<Char> s);
  template <typename Char>
  void WriteAnsiText(std::basic_string_view<Char> s);
  void PerformAnsi(const crt::AnsiSequence& seq);
  template <typename Char>
  void StoreRun(const Char* p, int n);
  void ControlChar(char16_t c);
  void Backspace();
  // NewLine that records how the cursor's line ended: by the right-edge wrap or by a line end.
  void EndLine(bool wrapped);
  // Output goes to the screen: a view scrolled away comes back to it first.
  void FollowOutput();
  void MarkLineEnd(int index, bool wrapped);
  void DropOldLines();
  TScreenLine& CursorLine();
  void EnsureLine(int index);
  // New columns and rows; the buffer is laid out again for them.
  void ApplyScreenSize(int cols, int rows);
  void Relayout(int oldCols);
  void MoveCursor(int col, int row);  // absolute, clamped to the hard limits
  void ScrollToLine(int line);
  void MarkCells(int row, int first, int last);
  void MarkAll();
  void ClearRowMarks();
  void Measure(int extraWidth);
  void Flush();
  // Reads keys up to Enter (or Ctrl+Z with CheckEOF), keeping those accept() takes.
  std::string ReadLineFiltered(bool (*accept)(std::string_view text, char16_t key),
                               bool alwaysEchoEnter);
  void ReportQuit();
  ScreenChar Blank() const { return ScreenChar{u' ', crt::kSilver, fillColor_}; }

  // attachments
  CrtView* view_ = nullptr;
  CrtFontMeasurer measurer_;
  CrtWaitHook waitHook_;
  std::shared_ptr<TonePlayer> tonePlayer_;

  // geometry and font
  CrtFont font_;
  CrtPoint charSize_{8, 15};
  int charAscent_ = 12;
  int width_ = 640;
  int height_ = 375;
  uint16_t screenSizeX_ = 80;
  uint16_t screenSizeY_ = 25;

  // text state
  TScreenBuffer buffer_;
  // One flag per buffer line: ended by the right-edge wrap (see WrapsToNext).
  std::vector<uint8_t> softWrap_;
  int startLine_ = 0;
  int screenTop_ = 0;
  int scrollbackLimit_ = 0;
  uint64_t linesDropped_ = 0;
  CrtPoint caret_{1, 1};
  CrtRect window_{1, 1, 80, 25};
  CrtColor curColor_ = crt::kSilver;
  CrtColor curBackColor_ = crt::kBlack;
  CrtColor fillColor_ = crt::kBlack;
  TCrtTextVideoMode videoMode_ = TCrtTextVideoMode::crtNormVideo;
  // Set from the service thread directly, read by the main thread.
  std::atomic<bool> locked_ = false;
  std::atomic<bool> graficMode_ = false;

  // the start of an escape sequence that the last WriteAnsi ended in (ESC, "[", digits, ";" and
  // blanks only)
  std::string heldAnsi_;

  // keyboard
  std::array<char16_t, crt::kKeyBufferSize> keyBuffer_{};
  int keyHead_ = 0;
  int keyCount_ = 0;
  bool focused_ = false;
  bool reading_ = false;
  bool checkEOF_ = false;
  bool checkBreak_ = true;
  bool executed_ = false;

  // tone
  long double volume_ = 1.0L;
  std::filesystem::path toneFile_;

  // change tracking: per visible row the dirty columns [first, last), first >= last is clean;
  // only the rows in touchedRows_ are ever dirty
  int updateDepth_ = 0;
  bool fullDirty_ = false;
  std::array<int16_t, crt::kMaxCells> dirtyFirst_{};
  std::array<int16_t, crt::kMaxCells> dirtyLast_{};
  std::vector<int16_t> touchedRows_;
  std::vector<CrtRowSpan> spans_;
};

}  // namespace vexil
