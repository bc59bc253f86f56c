// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console on screen: paints the console model's cells, shows its caret, feeds typed keys into
// its queue, measures fonts for it, plays its tones and keeps the graphics layer in an off-screen
// image so that a picture survives repainting.

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <QRawFont>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <vector>

#include "console/crt_console.h"
#include "server/console/plot_picture.h"

class QScrollBar;
class QSoundEffect;

namespace vexil::app {

QColor ToQColor(CrtColor c);

// The real font for a console font: the named family, or the system's fixed-pitch font when that
// family is not installed (the usual case for "Fixedsys" and "Consolas" here).
QFont ConsoleQFont(const std::string& name, int pointSize, bool bold, bool italic);
// What the console model needs of a font, measured on the real one.
CrtFontMetrics MeasureConsoleFont(const QFont& font);

// Plays a tone file looped through the desktop's audio output.
class SoundEffectPlayer final : public TonePlayer {
 public:
  SoundEffectPlayer();
  ~SoundEffectPlayer() override;
  bool Present() const override;
  bool PlayLooped(const std::filesystem::path& file) override;
  void Stop() override;

 private:
  std::unique_ptr<QSoundEffect> effect_;
};

class CrtWidget : public QWidget, public CrtView {
  Q_OBJECT
 public:
  // Pixels between the left edge and the first column, so that glyphs do not touch the frame.
  static constexpr int kTextMargin = 4;

  explicit CrtWidget(QWidget* parent = nullptr);
  ~CrtWidget() override;

  TCrtConsole& Console() { return console_; }
  const TCrtConsole& Console() const { return console_; }

  // The control's window exists: the model measures its font, clears and sizes itself (once;
  // also at the first show).
  void EnsureCreated();
  // Applies a font (fitted to the control by the model; font.size keeps the fitted size).
  void SetFont(CrtFont& font, bool bold, bool italic);
  const QFont& CurrentQFont() const { return qfont_; }
  // The control's size that shows cols x rows cells of font, with the margin and the scroll bar.
  static QSize SizeFor(const QFont& font, int cols, int rows);
  // The scroll bar at the right edge: its range is the scroll-back, its value the first line on
  // view; dragging it scrolls the console.
  QScrollBar* ScrollBar() const { return scrollBar_; }
  static int ScrollBarWidth();
  // The width the cells may take: the control less the margin and the scroll bar.
  int TextWidth() const;

  // The control's visible pixels to the clipboard as a picture, together with the selected text
  // when there is a selection.
  void CopyToClipBoard();
  // The text of the cells selected with the mouse: one line per row, trailing blanks dropped,
  // rows joined by newlines, except that a row the right edge wrapped runs on into the next.
  // Empty without a selection.
  QString SelectedText() const;
  bool HasSelection() const { return selStart_ != selEnd_; }
  // Lets the console's size and scroll position change again, and fits the cells to the control
  // at once: the window may have been resized while they were held.
  void UnlockScreen();
  // Ends every wait of Readkey with Quit (the program is closing).
  void RequestQuit() { quit_ = true; }
  // Output is shown at most once per interval: what changes in between gathers into one
  // repaint of the changed cells. 0 shows every change at the next pass of the event loop.
  void SetFrameInterval(std::chrono::milliseconds interval);
  static constexpr std::chrono::milliseconds kFrameInterval{16};

  // ---- graphics layer: drawn into the picture, shown in graphics mode ----
  void SetColor(CrtColor c);  // brush
  void SetPenColor(CrtColor c);
  void SetPenWidth(int w);
  void SetFontSize(int points);
  void SetFontColor(CrtColor c);
  void Clear();
  void Pixel(int x, int y, CrtColor c);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void DrawRect(int left, int top, int right, int bottom, int filled);
  void DrawEllipse(int left, int top, int right, int bottom, int filled);
  void TextOut(int x, int y, const QString& s);
  // The graph of fx (a term in X); firstplot starts a new diagram from a to b with its axes,
  // otherwise the curve joins the last diagram.
  // Paints a function plot in the pen colour.
  void DrawPlot(const PlotPicture& plot);
  const QImage& Picture() const { return bm_; }
  // Shows the picture instead of the text grid (or the text again).
  void SetGraficMode(bool on);

  // CrtView
  void Changed(const CrtDamage& damage) override;
  void Beep() override;
  void ShowCaret(int x, int y, int width, int height) override;
  void HideCaret() override;
  void SizeChanged(int width, int height) override;
  void Message(const std::string& text) override;
  void FocusRequested() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab is a key like any other

 private:
  // A place between two cells: the buffer line (scroll-back index) and the column boundary, so
  // that the selection stays on its text when the view scrolls.
  struct TextPos {
    int line = 0;
    int col = 0;
    friend auto operator<=>(const TextPos&, const TextPos&) = default;
  };
  QRect CellRect(int row, int first, int last) const;
  TextPos PosAt(QPoint pixel) const;
  bool Selected(int line, int col) const;
  void EnsurePicture(QSize size);
  void SyncScrollBar();
  void ScrollBarMoved(int value);
  void PictureChanged(const QRect& area);
  // Asks for area to be painted with the next frame.
  void Schedule(const QRect& area);
  void ShowFrame();
  // The selection follows its text when the scroll-back limit drops the oldest lines.
  void FollowDroppedLines();
  // Paints cells [first, last) of one row, one fill and one text per stretch of like cells.
  void PaintRow(QPainter& p, int row, int first, int last);
  // Whether the console font has a glyph for the character (kept per code, with the glyph).
  bool FitsCell(char16_t c);

  TCrtConsole console_;
  std::shared_ptr<SoundEffectPlayer> player_;
  QFont qfont_;
  bool bold_ = false;
  bool italic_ = false;
  bool created_ = false;
  bool quit_ = false;
  QRect caret_;
  bool caretOn_ = false;
  // The selection runs in reading order over [min, max) of these two.
  TextPos selStart_;
  TextPos selEnd_;
  bool selecting_ = false;
  // The columns the selection was made in: a new width lays the text out anew.
  int selectionCols_ = 0;
  uint64_t droppedSeen_ = 0;
  QRegion pending_;
  QTimer frameTimer_;
  QElapsedTimer sinceFrame_;
  std::chrono::milliseconds frameInterval_ = kFrameInterval;
  // The glyphs the cells are drawn with, each placed at its cell.
  QFont paintFont_;
  QRawFont rawFont_;
  int paintAscent_ = 0;
  CrtPoint paintCell_{};
  std::vector<uint8_t> fits_;     // per character code: 0 unknown, 1 a glyph of the font, 2 alone
  std::vector<quint32> glyphOf_;  // per character code, where fits_ is 1
  QList<quint32> glyphs_;         // one stretch's glyphs and their places, kept for their room
  QList<QPointF> positions_;
  QScrollBar* scrollBar_ = nullptr;  // a child: the widget owns it

  QImage bm_;
  QColor brush_{Qt::black};
  QPen pen_{Qt::white};
  QPoint penPos_;
  QFont canvasFont_;
  QColor canvasFontColor_{Qt::white};
};

}  // namespace vexil::app
