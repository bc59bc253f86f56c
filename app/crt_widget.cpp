// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/crt_widget.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QAudioDevice>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMediaDevices>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSoundEffect>
#include <QStyle>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <utility>

#include "app/dialogs.h"
#include "common/vexil/error.h"

namespace vexil::app {

// Puts a character console and a drawing surface on one widget. console_ holds the text, cursor
// and scroll position; it reports damage through Changed, Schedule gathers the damaged areas, and
// ShowFrame passes them to Qt at most once per frame interval unless a repaint is asked for
// directly. paintEvent then reads the cells back from the model, or shows the picture bm_ in
// graphics mode. The drawing calls change bm_ in either mode, so a picture can be prepared while
// text is showing. Selection, keys and the scroll bar are translated here between pixels and the
// model's lines and columns.
QColor ToQColor(CrtColor c) {
  return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

namespace {

// The system's fixed font may be a family the font database does not call fixed-pitch (one
// without a spacing property, such as Noto Sans Mono); the stand-in is chosen among those it
// does, a well-known one first.
QString FixedPitchFallback() {
  for (const char* preferred : {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono"}) {
    const QString family = QString::fromLatin1(preferred);
    if (QFontDatabase::hasFamily(family) && QFontDatabase::isFixedPitch(family)) return family;
  }
  const QString system = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  if (QFontDatabase::isFixedPitch(system)) return system;
  for (const QString& family : QFontDatabase::families()) {
    if (QFontDatabase::isFixedPitch(family) && !QFontDatabase::isPrivateFamily(family))
      return family;
  }
  // With no fixed-pitch family at all, the system's choice is used as it is.
  return system;
}

}  // namespace

// A family that is not installed is replaced by the fallback here, not left to Qt's matching,
// which could pick a proportional font. The size is held at 1 or more because Qt refuses smaller
// point sizes.
QFont ConsoleQFont(const std::string& name, int pointSize, bool bold, bool italic) {
  const QString family = QString::fromStdString(name);
  QFont f(QFontDatabase::hasFamily(family) ? family : FixedPitchFallback());
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  f.setPointSize(std::max(pointSize, 1));
  f.setBold(bold);
  f.setItalic(italic);
  // Cells show exactly their colours, as a character terminal does.
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

// Width and height are at least 1, since cell sizes are divided by later; a negative leading,
// which some fonts report, counts as 0.
CrtFontMetrics MeasureConsoleFont(const QFont& font) {
  const QFontMetrics m(font);
  CrtFontMetrics r;
  // A fixed-pitch font's cell: every glyph advances this far.
  r.averageWidth = std::max(m.horizontalAdvance(QLatin1Char('M')), 1);
  r.height = std::max(m.height(), 1);
  r.externalLeading = std::max(m.leading(), 0);
  r.ascent = m.ascent();
  return r;
}

// ---- tone player ----

SoundEffectPlayer::SoundEffectPlayer() = default;
SoundEffectPlayer::~SoundEffectPlayer() = default;

bool SoundEffectPlayer::Present() const {
  return !QMediaDevices::audioOutputs().isEmpty();
}

bool SoundEffectPlayer::PlayLooped(const std::filesystem::path& file) {
  // The effect is made on first use, so a console that never sounds opens no audio.
  if (!effect_) effect_ = std::make_unique<QSoundEffect>();
  effect_->stop();
  effect_->setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  effect_->setLoopCount(QSoundEffect::Infinite);
  effect_->play();
  // Loading goes on in the background, so true means only that no error is known yet.
  return effect_->status() != QSoundEffect::Error;
}

void SoundEffectPlayer::Stop() {
  if (effect_) {
    effect_->stop();
    effect_->setSource(QUrl());  // lets go of the file before it is deleted
  }
}

// ---- widget ----

CrtWidget::CrtWidget(QWidget* parent)
    : QWidget(parent), player_(std::make_shared<SoundEffectPlayer>()) {
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the background, so paintEvent has to fill the whole area it is asked for.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  qfont_ = ConsoleQFont(console_.Font().name, console_.Font().size, false, false);
  console_.SetView(this);
  // The measurer reads bold_ and italic_ at the time of the call, so SetFont stores both before it
  // gives the model the font.
  console_.SetFontMeasurer([this](const CrtFont& f) {
    const QFont real = ConsoleQFont(f.name, f.size, bold_, italic_);
    CrtFontMetrics m = MeasureConsoleFont(real);
    // The model narrows "Fixedsys" cells by one pixel for that font's own spacing; a stand-in
    // font needs its full advance.
    if (QString::fromStdString(f.name).toUpper() == "FIXEDSYS" &&
        QFontInfo(real).family().toUpper() != "FIXEDSYS") {
      ++m.averageWidth;
    }
    return m;
  });
  console_.SetTonePlayer(player_);
  scrollBar_ = new QScrollBar(Qt::Vertical, this);
  scrollBar_->setObjectName("CrtScrollBar");
  scrollBar_->setFocusPolicy(Qt::NoFocus);  // the keys stay the console's
  scrollBar_->setCursor(Qt::ArrowCursor);
  connect(scrollBar_, &QScrollBar::valueChanged, this, &CrtWidget::ScrollBarMoved);
  SyncScrollBar();
  // Readkey runs inside a bridge call on this thread: keep the window alive while it waits.
  console_.SetWaitHook([this](CrtWaitMode mode) {
    // Wait sleeps until an event arrives; the other mode handles what is pending and returns at
    // once.
    if (!quit_) {
      QCoreApplication::processEvents(mode == CrtWaitMode::Wait ? QEventLoop::WaitForMoreEvents
                                                                : QEventLoop::AllEvents);
    }
    // quit_ is read again because an event handled just now may have set it.
    return quit_ ? CrtWaitResult::Quit : CrtWaitResult::Continue;
  });
  // Leaves the waiting bridge call; the service loop treats it as a failed exchange.
  console_.OnQuit = [] { throw Error("Vexil2 is closing"); };
  canvasFont_ = qfont_;
  frameTimer_.setSingleShot(true);
  connect(&frameTimer_, &QTimer::timeout, this, &CrtWidget::ShowFrame);
  // Schedule measures from this timer, so it must run before the first frame.
  sinceFrame_.start();
}

// A timer already running was set for the old interval. It is stopped and the wait worked out
// anew: going from 100 ms to 20 ms with 50 ms gone shows the frame at once.
void CrtWidget::SetFrameInterval(std::chrono::milliseconds interval) {
  frameInterval_ = interval;
  if (frameTimer_.isActive()) {
    frameTimer_.stop();
    Schedule(QRect());
  }
}

// Adds area to the pending region and decides when it is shown. With an interval of 40 ms and 15
// ms since the last frame, the timer is set for 25 ms. An empty area adds nothing but still gets
// waiting changes scheduled.
void CrtWidget::Schedule(const QRect& area) {
  if (!area.isEmpty()) pending_ += area;
  if (pending_.isEmpty()) return;
  const qint64 wait = frameInterval_.count() - sinceFrame_.elapsed();
  // A steady stream of output keeps the event loop from its timers: a frame that is due is
  // shown at once, the timer shows the last changes once the output pauses.
  if (wait <= 0) {
    frameTimer_.stop();
    ShowFrame();
    return;
  }
  // A running timer is left alone, since restarting it gains nothing: its end was already reckoned
  // from the last frame.
  if (!frameTimer_.isActive()) frameTimer_.start(static_cast<int>(std::min<qint64>(wait, INT_MAX)));
}

void CrtWidget::ShowFrame() {
  sinceFrame_.restart();
  update(pending_);
  pending_ = QRegion();
}

CrtWidget::~CrtWidget() {
  console_.NoSound();
  // The console is a member and outlives this body, so it must stop calling a view that is being
  // destroyed.
  console_.SetView(nullptr);
}

void CrtWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  EnsureCreated();
}

void CrtWidget::EnsureCreated() {
  if (created_) return;
  // Set before the calls below, which may come back into this widget.
  created_ = true;
  console_.CreateWnd(crt::kBlack);
  console_.Resize(TextWidth(), height());
}

void CrtWidget::UnlockScreen() {
  console_.UnlockScreen();
  // The widget may have changed size while the screen was locked, so the model is given the
  // present size.
  if (created_) console_.Resize(TextWidth(), height());
}

int CrtWidget::ScrollBarWidth() {
  return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// The width left for cells, never negative. SizeFor adds the same margin and bar, so a widget of
// that size holds the columns asked for.
int CrtWidget::TextWidth() const {
  return std::max(width() - kTextMargin - ScrollBarWidth(), 0);
}

// For 80 columns and 25 rows of 8 by 16 cells without leading, this gives 640 plus margin and bar
// by 400.
QSize CrtWidget::SizeFor(const QFont& font, int cols, int rows) {
  const CrtFontMetrics m = MeasureConsoleFont(font);
  return {kTextMargin + cols * m.averageWidth + ScrollBarWidth(),
          rows * (m.height + m.externalLeading)};
}

void CrtWidget::SyncScrollBar() {
  const QSignalBlocker quiet(scrollBar_);  // the bar follows the view; it does not move it
  // The range reaches at least the present start line; otherwise setValue would clamp it and the
  // bar would show a wrong place.
  scrollBar_->setRange(0, std::max(console_.ScrollLimit(), console_.StartLine()));
  scrollBar_->setPageStep(std::max<int>(console_.ScreenSizeY(), 1));
  scrollBar_->setValue(console_.StartLine());
}

void CrtWidget::ScrollBarMoved(int value) {
  // The same path as the scroll keys: nothing moves while a device holds the screen, and the
  // bar goes back to where the view is.
  console_.ScrollTo(value);
  SyncScrollBar();
}

void CrtWidget::SetFont(CrtFont& font, bool bold, bool italic) {
  bold_ = bold;
  italic_ = italic;
  console_.Resize(TextWidth(), height());
  console_.SetFont(font);
  // Built after the model has had font, which is passed by reference, so that any change made to
  // it there is taken up.
  qfont_ = ConsoleQFont(font.name, font.size, bold, italic);
  update();
}

// The pixels of columns first up to but not including last. With 8 by 16 cells, row 2 and columns
// 3 to 5 give a rectangle 24 past the margin, 32 down, 16 wide and 16 high.
QRect CrtWidget::CellRect(int row, int first, int last) const {
  const CrtPoint cs = console_.CharSize();
  return QRect(kTextMargin + first * cs.X, row * cs.Y, (last - first) * cs.X, cs.Y);
}

void CrtWidget::FollowDroppedLines() {
  const uint64_t dropped = console_.LinesDropped();
  const uint64_t gone = dropped - droppedSeen_;
  // Noted even without a selection, so that one made later is not moved by lines dropped before
  // it.
  droppedSeen_ = dropped;
  if (gone == 0 || !HasSelection()) return;
  const int first = std::min(selStart_.line, selEnd_.line);
  if (gone > static_cast<uint64_t>(first)) {
    selStart_ = selEnd_ = TextPos{};
    return;
  }
  selStart_.line -= static_cast<int>(gone);
  selEnd_.line -= static_cast<int>(gone);
}

void CrtWidget::Changed(const CrtDamage& damage) {
  SyncScrollBar();
  FollowDroppedLines();
  // With another column count the stored columns may no longer mean the same text, so the
  // selection is dropped.
  if (console_.ScreenSizeX() != selectionCols_) {
    selectionCols_ = console_.ScreenSizeX();
    selStart_ = selEnd_ = TextPos{};
  }
  if (damage.full) {
    Schedule(rect());
    return;
  }
  for (const CrtRowSpan& s : damage.spans)
    Schedule(CellRect(s.row, s.first, s.last));
}

// Tells whether the console font has a glyph of its own for c, and remembers the answer: 0 not yet
// asked, 1 yes with its index in glyphOf_, 2 no. paintEvent must have sized both tables before the
// first call.
bool CrtWidget::FitsCell(char16_t c) {
  uint8_t& known = fits_[c];
  if (known == 0) {
    // "No" is stored first, so each test that fails below leaves the right answer.
    known = 2;
    const QChar ch(c);
    if (c >= u' ' && !ch.isSurrogate() && rawFont_.isValid()) {
      const QList<quint32> glyphs = rawFont_.glyphIndexesForString(QString(ch));
      // Glyph index 0 is the font's sign for a missing character.
      if (glyphs.size() == 1 && glyphs[0] != 0) {
        glyphOf_[c] = glyphs[0];
        known = 1;
      }
    }
  }
  return known == 1;
}

// Paints the cells [first, last) of one screen row, using the cell size and font tables that
// paintEvent has just brought up to date.
void CrtWidget::PaintRow(QPainter& p, int row, int first, int last) {
  const TScreenBuffer& buffer = console_.ScreenBuffer();
  const int index = console_.StartLine() + row;
  if (index < 0 || index >= static_cast<int>(buffer.size())) return;
  const TScreenLine& line = buffer[static_cast<size_t>(index)];
  // Cells past the end of the line are not drawn; they keep the fill colour paintEvent laid down.
  const int end = std::min(static_cast<int>(line.size()), last);
  if (first >= end) return;
  // The selected columns of this line: [selFrom, selTo).
  int selFrom = 0, selTo = 0;
  if (HasSelection()) {
    const TextPos a = std::min(selStart_, selEnd_);
    const TextPos b = std::max(selStart_, selEnd_);
    if (a.line <= index && index <= b.line) {
      selFrom = a.line == index ? a.col : 0;
      selTo = b.line == index ? b.col : INT_MAX;
    }
  }
  const TCrtTextVideoMode mode = console_.CrtTextVideoMode();
  const std::u16string& chars = line.Chars();
  const std::span<const CrtLine::Run> runs = line.Runs();
  const int top = row * paintCell_.Y;
  const auto x = [&](int col) { return kTextMargin + col * paintCell_.X; };
  const auto invert = [](QColor c) {
    return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
  };
  for (size_t r = 0; r < runs.size(); ++r) {
    // A run stores only its start; it ends where the next begins, the last one at the end of the
    // line.
    const int runEnd = r + 1 < runs.size() ? runs[r + 1].start : static_cast<int>(line.size());
    int from = std::max<int>(runs[r].start, first);
    const int to = std::min(runEnd, end);
    while (from < to) {
      // A stretch of the run that is wholly inside or wholly outside the selection.
      const bool selected = from >= selFrom && from < selTo;
      // A run over columns 0 to 20 with [5, 12) selected is painted as 0 to 5, 5 to 12 and 12 to
      // 20. Each pass moves from forward, so the loop ends.
      const int stop = std::min(to, selected ? selTo : (from < selFrom ? selFrom : to));
      QColor back = ToQColor(runs[r].back);
      QColor fore = ToQColor(VideoColor(mode, runs[r].color));
      if (selected) {
        back = invert(back);
        fore = invert(fore);
      }
      p.fillRect(QRect(x(from), top, (stop - from) * paintCell_.X, paintCell_.Y), back);
      p.setPen(fore);
      for (int col = from; col < stop;) {
        // Characters the font lacks go through drawText, which can borrow another font. They are
        // drawn one by one at their own cell, so a borrowed glyph's width does not push the next
        // ones along.
        if (!FitsCell(chars[static_cast<size_t>(col)])) {
          if (chars[static_cast<size_t>(col)] != u' ')
            p.drawText(x(col), top + paintAscent_, QString(QChar(chars[static_cast<size_t>(col)])));
          ++col;
          continue;
        }
        glyphs_.clear();
        positions_.clear();
        for (; col < stop && FitsCell(chars[static_cast<size_t>(col)]); ++col) {
          const char16_t c = chars[static_cast<size_t>(col)];
          // A blank needs no glyph, as the background is already filled; the next glyph still gets
          // its place from its column.
          if (c == u' ') continue;
          glyphs_.push_back(glyphOf_[c]);
          positions_.push_back(QPointF(x(col), 0));
        }
        if (!glyphs_.isEmpty()) {
          QGlyphRun run;
          run.setRawFont(rawFont_);
          run.setGlyphIndexes(glyphs_);
          run.setPositions(positions_);
          p.drawGlyphRun(QPointF(0, top + paintAscent_), run);
        }
      }
      from = stop;
    }
  }
}

void CrtWidget::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  if (console_.GraficMode()) {
    p.fillRect(event->rect(), Qt::black);
    p.drawImage(0, 0, bm_);
    return;
  }
  const QRect area = event->rect();
  p.fillRect(area, ToQColor(console_.FillColor()));
  const CrtPoint cs = console_.CharSize();
  // Without a measured cell there is nothing to place, and the divisions below would fail.
  if (cs.X <= 0 || cs.Y <= 0) return;
  if (!(paintCell_ == cs) || paintFont_.family() != qfont_.family() ||
      paintFont_.pointSize() != qfont_.pointSize() || paintFont_.bold() != qfont_.bold() ||
      paintFont_.italic() != qfont_.italic() || fits_.empty()) {
    // A stretch of like cells is one run of glyphs, each at the cell the model measured.
    paintCell_ = cs;
    paintFont_ = qfont_;
    // The glyph indexes belong to this raw font, so both tables are emptied whenever it is
    // replaced.
    rawFont_ = QRawFont::fromFont(qfont_);
    paintAscent_ = QFontMetrics(qfont_).ascent();
    // One entry for each char16_t value, so FitsCell can index without a range check.
    fits_.assign(0x10000, 0);
    glyphOf_.assign(0x10000, 0);
  }
  p.setFont(paintFont_);
  // The last row to paint, not a count.
  const int rows = std::min(console_.LastLine(), console_.ScreenSizeY() - 1);
  for (const QRect& r : event->region()) {
    const int firstRow = std::max(0, r.top() / cs.Y);
    // QRect's bottom and right are inclusive: with 16-pixel rows, pixels 20 to 47 touch rows 1 and
    // 2. The right column gets its + 1 in the call below, because PaintRow's range is half open.
    const int lastRow = std::min(rows, r.bottom() / cs.Y);
    const int firstCol = std::max(0, (r.left() - kTextMargin) / cs.X);
    const int lastCol = (r.right() - kTextMargin) / cs.X;
    for (int i = firstRow; i <= lastRow; ++i)
      PaintRow(p, i, firstCol, lastCol + 1);
  }
  // Painted after the cells, which would otherwise cover it.
  if (caretOn_ && caret_.intersects(area)) p.fillRect(caret_, ToQColor(console_.CurColor()));
}

void CrtWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  EnsurePicture(size());
  const int bar = ScrollBarWidth();
  scrollBar_->setGeometry(width() - bar, 0, bar, height());
  if (created_) console_.Resize(TextWidth(), height());
}

void CrtWidget::SizeChanged(int, int) {
  // The window's layout decides the control's size; the model keeps its own idea of the cells.
  update();
}

void CrtWidget::SetGraficMode(bool on) {
  // The picture must exist at full size before paintEvent can be asked for it.
  EnsurePicture(size());
  console_.SetGraficMode(on);
  // The picture takes the whole control; the text keeps its columns.
  scrollBar_->setVisible(!on);
  update();
}

void CrtWidget::Beep() {
  QApplication::beep();
}

void CrtWidget::ShowCaret(int x, int y, int w, int h) {
  // The old place is scheduled as well, so the caret does not stay behind there when it moves.
  Schedule(caret_);
  caret_ = QRect(kTextMargin + x, y, w, h);
  caretOn_ = true;
  Schedule(caret_);
}

void CrtWidget::HideCaret() {
  // caret_ keeps its rectangle, which is needed to repaint the cells under it.
  caretOn_ = false;
  Schedule(caret_);
}

void CrtWidget::Message(const std::string& text) {
  CenteredMessageBox(QString::fromStdString(text), BoxKind::Error, QMessageBox::Ok);
}

void CrtWidget::FocusRequested() {
  setFocus(Qt::OtherFocusReason);
}

// Passes on the characters a key produces; a key without text, such as Shift alone, types nothing.
// Accepting the event keeps it from going on to the parent.
void CrtWidget::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  for (QChar c : text)
    console_.KeyTyped(c.unicode());
  event->accept();
}

void CrtWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  console_.FocusIn();
}

void CrtWidget::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  console_.FocusOut();
}

// Turns a pixel into a buffer line and a boundary between columns, clamped to the visible text so
// that a drag beyond the edge stays valid. With 8-pixel cells, 11 pixels past the margin give (11
// + 4) / 8 = boundary 1, and 13 give boundary 2.
CrtWidget::TextPos CrtWidget::PosAt(QPoint pixel) const {
  const CrtPoint cs = console_.CharSize();
  const int rows = std::max(1, std::min(console_.LastLine() + 1, int{console_.ScreenSizeY()}));
  const int row = std::clamp(pixel.y() / std::max(cs.Y, 1), 0, rows - 1);
  // Nearer the cell's right half, the boundary after it.
  const int col = std::clamp((pixel.x() - kTextMargin + cs.X / 2) / std::max(cs.X, 1), 0,
                             int{console_.ScreenSizeX()});
  return {console_.StartLine() + row, col};
}

// The start is included and the end is not, so equal ends select no cell, whichever way the drag
// went.
bool CrtWidget::Selected(int line, int col) const {
  const TextPos at{line, col};
  return std::min(selStart_, selEnd_) <= at && at < std::max(selStart_, selEnd_);
}

QString CrtWidget::SelectedText() const {
  if (!HasSelection()) return {};
  const TextPos from = std::min(selStart_, selEnd_);
  const TextPos to = std::max(selStart_, selEnd_);
  const TScreenBuffer& buffer = console_.ScreenBuffer();
  QString text;
  // The scroll-back may have been cleared since the selection was made.
  const int last = std::min(to.line, static_cast<int>(buffer.size()) - 1);
  for (int l = std::max(from.line, 0); l <= last; ++l) {
    const TScreenLine& cells = buffer[static_cast<size_t>(l)];
    // A line may hold fewer cells than the selection spans, so the end is also limited by the line
    // itself.
    const int end = std::min(l == to.line ? to.col : static_cast<int>(cells.size()),
                             static_cast<int>(cells.size()));
    for (int col = l == from.line ? from.col : 0; col < end; ++col)
      text += QChar(cells[static_cast<size_t>(col)].Char);
    // A row the right edge wrapped goes on in the next one, blanks and all.
    if (l < last && console_.WrapsToNext(l)) continue;
    // Blanks filling up a row are not copied. The loop stops at the line feed before this row, so
    // earlier lines stay whole.
    while (text.endsWith(QLatin1Char(' ')))
      text.chop(1);
    if (l < last) text += QLatin1Char('\n');
  }
  return text;
}

void CrtWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    setFocus(Qt::MouseFocusReason);
    if (!console_.GraficMode()) {
      // Both ends start at the same place, so a plain click clears the earlier selection.
      selStart_ = selEnd_ = PosAt(event->position().toPoint());
      selecting_ = true;
      update();
    }
  }
  QWidget::mousePressEvent(event);
}

void CrtWidget::mouseMoveEvent(QMouseEvent* event) {
  // The button is checked too, so a move without it held does not stretch the selection.
  if (selecting_ && (event->buttons() & Qt::LeftButton)) {
    selEnd_ = PosAt(event->position().toPoint());
    update();
  }
  QWidget::mouseMoveEvent(event);
}

void CrtWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (selecting_ && event->button() == Qt::LeftButton) {
    selEnd_ = PosAt(event->position().toPoint());
    selecting_ = false;
    update();
  }
  QWidget::mouseReleaseEvent(event);
}

void CrtWidget::CopyToClipBoard() {
  auto mime = std::make_unique<QMimeData>();
  // The picture is offered in any case and the text only with a selection; the program that pastes
  // takes the form it can use.
  mime->setImageData(grab().toImage());
  const QString text = SelectedText();
  if (!text.isEmpty()) mime->setText(text);
  QApplication::clipboard()->setMimeData(mime.release());  // the clipboard owns it
}

// ---- graphics layer ----

void CrtWidget::EnsurePicture(QSize size) {
  // Enlarged, never shrunk, so that a picture survives a smaller window.
  const QSize want = size.expandedTo(bm_.size());
  // Each dimension takes the larger value: a picture of 800 by 600 in a window of 640 by 700
  // becomes 800 by 700.
  if (want == bm_.size() || want.isEmpty()) return;
  QImage bigger(want, QImage::Format_RGB32);
  bigger.fill(Qt::black);
  if (!bm_.isNull()) {
    QPainter p(&bigger);
    p.drawImage(0, 0, bm_);
  }
  bm_ = std::move(bigger);
}

// Repaints only in graphics mode; in text mode the change stays in bm_ until the picture is shown.
// The area grows by the pen width, because a thick line reaches beyond its end points: a width of
// 3 adds 3 on the left and top, 4 on the right and bottom.
void CrtWidget::PictureChanged(const QRect& area) {
  if (console_.GraficMode())
    Schedule(area.adjusted(-pen_.width(), -pen_.width(), pen_.width() + 1, pen_.width() + 1));
}

void CrtWidget::SetColor(CrtColor c) {
  brush_ = ToQColor(c);
}
void CrtWidget::SetPenColor(CrtColor c) {
  pen_.setColor(ToQColor(c));
}
void CrtWidget::SetPenWidth(int w) {
  // Qt draws a pen of width 0 as one pixel wide.
  pen_.setWidth(std::max(w, 0));
}
void CrtWidget::SetFontSize(int points) {
  canvasFont_.setPointSize(std::max(points, 1));
}
void CrtWidget::SetFontColor(CrtColor c) {
  canvasFontColor_ = ToQColor(c);
}

void CrtWidget::Clear() {
  EnsurePicture(size());
  bm_.fill(brush_);
  if (console_.GraficMode()) update();
}

void CrtWidget::Pixel(int x, int y, CrtColor c) {
  EnsurePicture(size());
  // Points outside the picture are skipped.
  if (bm_.valid(x, y)) bm_.setPixelColor(x, y, ToQColor(c));
  PictureChanged(QRect(x, y, 1, 1));
}

void CrtWidget::MoveTo(int x, int y) {
  penPos_ = QPoint(x, y);
}

void CrtWidget::LineTo(int x, int y) {
  EnsurePicture(size());
  {
    QPainter p(&bm_);
    p.setPen(pen_);
    p.drawLine(penPos_, QPoint(x, y));
  }
  // Needs the old pen position, so penPos_ moves only afterwards.
  PictureChanged(QRect(penPos_, QPoint(x, y)).normalized());
  penPos_ = QPoint(x, y);
}

void CrtWidget::DrawRect(int left, int top, int right, int bottom, int filled) {
  EnsurePicture(size());
  const QRect r = QRect(QPoint(left, top), QPoint(right, bottom)).normalized();
  {
    QPainter p(&bm_);
    p.setPen(pen_);
    if (filled != 0) {
      p.setBrush(brush_);
      // A QRect made from two corners includes both, and drawRect's outline reaches one pixel
      // further. From 10 to 20 the width is 11; less 1, the outline ends on 20, as the unfilled
      // one does.
      p.drawRect(r.adjusted(0, 0, -1, -1));
    } else {
      // Five points, the last equal to the first, close the outline without touching the inside.
      const QPoint pts[] = {
          {left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
      p.drawPolyline(pts, 5);
    }
  }
  PictureChanged(r);
}

void CrtWidget::DrawEllipse(int left, int top, int right, int bottom, int filled) {
  EnsurePicture(size());
  const QRect r = QRect(QPoint(left, top), QPoint(right, bottom)).normalized();
  {
    QPainter p(&bm_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pen_);
    p.setBrush(filled != 0 ? QBrush(brush_) : Qt::NoBrush);
    p.drawEllipse(r.adjusted(0, 0, -1, -1));
  }
  PictureChanged(r);
}

void CrtWidget::TextOut(int x, int y, const QString& s) {
  EnsurePicture(size());
  QRect bounds;
  {
    QPainter p(&bm_);
    p.setFont(canvasFont_);
    p.setPen(canvasFontColor_);
    const QFontMetrics m(canvasFont_);
    bounds = QRect(x, y, m.horizontalAdvance(s), m.height());
    // Text is opaque: its box is filled with the brush colour first, so new text replaces what
    // stood there.
    p.fillRect(bounds, brush_);
    // y is the top of the text, while drawText wants the baseline.
    p.drawText(x, y + m.ascent(), s);
  }
  PictureChanged(bounds);
}

void CrtWidget::DrawPlot(const PlotPicture& plot) {
  EnsurePicture(size());
  const QColor savedFontColor = canvasFontColor_;
  if (plot.syntaxError) {
    canvasFontColor_ = QColor(255 - brush_.red(), 255 - brush_.green(), 255 - brush_.blue());
    TextOut(10, 10, "Syntax-Error");
    return;
  }
  {
    // This painter must end before TextOut opens its own, since a picture takes only one painter
    // at a time; the axis lines below use a short-lived one for the same reason.
    QPainter p(&bm_);
    p.setPen(pen_);
    std::optional<QPoint> last;
    for (int i = 0; i < static_cast<int>(plot.curve.size()); ++i) {
      if (!plot.curve[static_cast<size_t>(i)]) {
        last.reset();  // a gap: the next good point starts a new piece
        continue;
      }
      // The index is the x pixel and the stored value the y pixel.
      const QPoint pt(i, *plot.curve[static_cast<size_t>(i)]);
      if (last) p.drawLine(*last, pt);
      last = pt;
    }
  }
  // TextOut writes in canvasFontColor_, so the labels take the pen's colour through it.
  canvasFontColor_ = pen_.color();
  const QFontMetrics m(canvasFont_);
  for (const PlotMark& mark : plot.axes) {
    if (mark.kind == PlotMark::Kind::line) {
      QPainter p(&bm_);
      p.setPen(pen_);
      p.drawLine(mark.x, mark.y, mark.x2, mark.y2);
      continue;
    }
    const QString text = QString::fromStdString(mark.text);
    if (mark.centred) {
      // Centred marks are centred across x with their top at y: a text 30 wide at 100 starts at
      // 85. The others start at x and are centred on y.
      TextOut(mark.x - m.horizontalAdvance(text) / 2, mark.y, text);
    } else {
      TextOut(mark.x, mark.y - m.height() / 2, text);
    }
  }
  canvasFontColor_ = savedFontColor;
  // The curve and the axis lines report no area of their own, so the whole widget is repainted.
  update();
}

}  // namespace vexil::app
