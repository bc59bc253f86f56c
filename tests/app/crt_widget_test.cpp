// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "app/crt_widget.h"

namespace vexil::app {
namespace {

// The colours painted inside one cell of the widget's picture.
std::set<QRgb> CellColours(CrtWidget& w, int col, int row) {
  const QImage img = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const CrtPoint cs = w.Console().CharSize();
  std::set<QRgb> colours;
  for (int y = row * cs.Y; y < (row + 1) * cs.Y; ++y) {
    for (int x = CrtWidget::kTextMargin + col * cs.X; x < CrtWidget::kTextMargin + (col + 1) * cs.X;
         ++x)
      colours.insert(img.pixel(x, y) & 0xFFFFFF);
  }
  return colours;
}

struct Shown {
  CrtWidget w;
  Shown() {
    w.resize(400, 300);
    w.show();
    QCoreApplication::processEvents();
  }
};

TEST(CrtWidget, PaintsCellColoursAndTheHighVideoTransform) {
  Shown s;
  TCrtConsole& crt = s.w.Console();
  crt.WriteAnsi("\x1b[31;44mW\x1b[0m");
  // Maroon text on navy: the background fills the cell, the glyph is drawn in maroon.
  std::set<QRgb> cell = CellColours(s.w, 0, 0);
  EXPECT_TRUE(cell.count(0x000080)) << "navy background";
  EXPECT_TRUE(cell.count(0x800000)) << "maroon glyph";
  EXPECT_EQ(CellColours(s.w, 1, 0), std::set<QRgb>{0x000000});  // nothing written: the fill
  // The first column keeps a margin of the fill from the left edge.
  const QImage img = s.w.grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (int x = 0; x < CrtWidget::kTextMargin; ++x)
    EXPECT_EQ(img.pixel(x, 1) & 0xFFFFFF, 0x000000u) << x;

  // High video lifts every foreground byte (0x80 -> 0xFF, 0x00 -> 0x80); the background stays.
  crt.HighVideo();
  cell = CellColours(s.w, 0, 0);
  EXPECT_TRUE(cell.count(0xFF8080));
  EXPECT_FALSE(cell.count(0x800000));
  EXPECT_TRUE(cell.count(0x000080));
}

// Collects what the widget is asked to repaint.
struct PaintedArea : QObject {
  QRegion region;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
};

TEST(CrtWidget, WritingRepaintsOnlyTheChangedCells) {
  Shown s;
  TCrtConsole& crt = s.w.Console();
  crt.GoToXY(1, 3);
  crt.write("..........");
  crt.GoToXY(5, 3);
  QTest::qWait(2 * static_cast<int>(CrtWidget::kFrameInterval.count()));
  PaintedArea painted;
  s.w.installEventFilter(&painted);
  crt.write("AB");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !painted.region.isEmpty(); }));
  QCoreApplication::processEvents();
  const CrtPoint cs = crt.CharSize();
  // The two cells and the caret after them, on row 3 only.
  const QRect cells(CrtWidget::kTextMargin + 4 * cs.X, 2 * cs.Y, 3 * cs.X, cs.Y);
  EXPECT_FALSE(painted.region.isEmpty());
  EXPECT_TRUE(cells.contains(painted.region.boundingRect()))
      << painted.region.boundingRect().x() << "," << painted.region.boundingRect().y() << " "
      << painted.region.boundingRect().width() << "x" << painted.region.boundingRect().height();
  EXPECT_EQ(CellColours(s.w, 5, 2).count(0xC0C0C0), 1u);  // the silver glyph is there
}

// Counts the paint events the widget gets and gathers their areas.
struct PaintCount : PaintedArea {
  int paints = 0;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return PaintedArea::eventFilter(o, e);
  }
};

TEST(CrtWidget, ABurstOfOutputIsPaintedOnceAFrameAndOnlyItsRows) {
  Shown s;
  TCrtConsole& crt = s.w.Console();
  QTest::qWait(2 * static_cast<int>(CrtWidget::kFrameInterval.count()));
  // A frame longer than the test: every exchange of the burst lets the event loop run once.
  s.w.SetFrameInterval(std::chrono::hours(1));
  PaintCount painted;
  s.w.installEventFilter(&painted);
  for (int i = 0; i < 300; ++i) {
    crt.GoToXY(1 + i % 20, i % 2 == 0 ? 2 : 5);
    crt.WriteAnsi(i % 2 == 0 ? "\x1b[31mx" : "\x1b[32my");
    QCoreApplication::processEvents();
  }
  EXPECT_LE(painted.paints, 1);
  const int before = painted.paints;
  painted.region = QRegion();
  // The frame's end shows the gathered changes in one paint: rows 2 and 5, nothing else.
  s.w.SetFrameInterval(std::chrono::milliseconds(0));
  EXPECT_TRUE(QTest::qWaitFor([&] { return painted.paints > before; }));
  EXPECT_EQ(painted.paints, before + 1);
  const CrtPoint cs = crt.CharSize();
  const QRegion rows =
      QRegion(0, 1 * cs.Y, s.w.width(), cs.Y) + QRegion(0, 4 * cs.Y, s.w.width(), cs.Y);
  EXPECT_TRUE((painted.region - rows).isEmpty())
      << painted.region.boundingRect().y() << " " << painted.region.boundingRect().height();
  EXPECT_TRUE(CellColours(s.w, 10, 1).count(0x800000)) << "the maroon x";
  EXPECT_TRUE(CellColours(s.w, 11, 4).count(0x008000)) << "the green y";
}

TEST(CrtWidget, StretchesOfLikeCellsPaintAsTheCellsOneByOne) {
  Shown s;
  TCrtConsole& crt = s.w.Console();
  // Runs of colours, a selection cutting into one and blanks inside them.
  crt.WriteAnsi("Hello, \x1b[33;44mworld \x1b[0mof |#@%&MWil1.");
  const CrtPoint cs = crt.CharSize();
  QTest::mousePress(&s.w, Qt::LeftButton, {}, QPoint(CrtWidget::kTextMargin + 9 * cs.X + 1, 2));
  QTest::mouseRelease(&s.w, Qt::LeftButton, {}, QPoint(CrtWidget::kTextMargin + 20 * cs.X + 1, 2));
  const QImage shown = s.w.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The same cells drawn one glyph at a time in their colours.
  QImage want(shown.size(), QImage::Format_RGB32);
  want.fill(Qt::black);
  {
    QPainter p(&want);
    p.setFont(s.w.CurrentQFont());
    const int ascent = QFontMetrics(s.w.CurrentQFont()).ascent();
    const TScreenLine& line = crt.ScreenBuffer()[0];
    for (int col = 0; col < static_cast<int>(line.size()); ++col) {
      const ScreenChar c = line[static_cast<size_t>(col)];
      QColor back = ToQColor(c.BackColor), fore = ToQColor(c.Color);
      if (col >= 9 && col < 20) {
        back = QColor(255 - back.red(), 255 - back.green(), 255 - back.blue());
        fore = QColor(255 - fore.red(), 255 - fore.green(), 255 - fore.blue());
      }
      const QRect cell(CrtWidget::kTextMargin + col * cs.X, 0, cs.X, cs.Y);
      p.fillRect(cell, back);
      p.setPen(fore);
      p.drawText(cell.left(), ascent, QString(QChar(c.Char)));
    }
  }
  int differing = 0;
  for (int y = 0; y < cs.Y; ++y)
    for (int x = 0; x < CrtWidget::kTextMargin + 30 * cs.X; ++x)
      differing += (shown.pixel(x, y) & 0xFFFFFF) != (want.pixel(x, y) & 0xFFFFFF);
  EXPECT_EQ(differing, 0);
}

TEST(CrtWidget, SelectionStaysOnItsTextWhileTheLimitDropsOldLinesAndGoesWithThem) {
  Shown s;
  TCrtConsole& crt = s.w.Console();
  crt.SetScrollbackLimit(40);
  int next = 0;
  for (; next < 100; ++next)
    crt.Writeln("line ", int32_t{next});
  const CrtPoint cs = crt.CharSize();
  // The screen's first row, dragged over from its first column to its seventh.
  const int selected = crt.ScreenTop();
  const int y = cs.Y / 2;
  QTest::mousePress(&s.w, Qt::LeftButton, {}, QPoint(CrtWidget::kTextMargin + 1, y));
  QTest::mouseRelease(&s.w, Qt::LeftButton, {}, QPoint(CrtWidget::kTextMargin + 7 * cs.X + 1, y));
  const QString text = s.w.SelectedText();
  ASSERT_EQ(text, "line " + QString::number(selected));
  while (crt.LinesDropped() == 0) {
    crt.Writeln("line ", int32_t{next++});
    ASSERT_EQ(s.w.SelectedText(), text);
  }
  // The first batch went from above the selected line; the next takes it.
  ASSERT_LE(crt.LinesDropped(), static_cast<uint64_t>(selected));
  while (crt.LinesDropped() <= static_cast<uint64_t>(selected)) {
    ASSERT_EQ(s.w.SelectedText(), text);
    crt.Writeln("line ", int32_t{next++});
  }
  EXPECT_FALSE(s.w.HasSelection());
  EXPECT_EQ(s.w.SelectedText(), "");
}

TEST(CrtWidget, MissingConsoleFontsFallBackToAFixedPitchFont) {
  for (const char* name : {"Fixedsys", "Consolas", "No Such Font 123"}) {
    const QFont f = ConsoleQFont(name, 12, false, false);
    EXPECT_TRUE(QFontInfo(f).fixedPitch()) << name;
    EXPECT_EQ(f.pointSize(), 12);
  }
  const CrtFontMetrics m = MeasureConsoleFont(ConsoleQFont("Consolas", 12, false, false));
  EXPECT_GT(m.averageWidth, 3);
  EXPECT_GT(m.height, m.ascent);
}

TEST(CrtWidget, FontFittingUsesTheRealCellSize) {
  Shown s;
  CrtFont f{"Consolas", 12, crt::kSilver};
  s.w.SetFont(f, true, false);
  const CrtFontMetrics m = MeasureConsoleFont(ConsoleQFont("Consolas", f.size, true, false));
  EXPECT_EQ(s.w.Console().CharSize().X, m.averageWidth);
  EXPECT_EQ(s.w.Console().ScreenSizeX(),
            (400 - CrtWidget::kTextMargin - CrtWidget::ScrollBarWidth()) / m.averageWidth);
  EXPECT_TRUE(s.w.CurrentQFont().bold());

  // The size for a number of cells holds exactly that many beside the margin and the scroll bar.
  s.w.resize(CrtWidget::SizeFor(s.w.CurrentQFont(), 81, 30));
  QCoreApplication::processEvents();
  EXPECT_EQ(s.w.Console().ScreenSizeX(), 81);
  EXPECT_EQ(s.w.Console().ScreenSizeY(), 30);
  EXPECT_GE(s.w.ScrollBar()->geometry().left(), CrtWidget::kTextMargin + 81 * m.averageWidth);
  EXPECT_EQ(s.w.ScrollBar()->geometry().right(), s.w.width() - 1);
}

TEST(CrtWidget, ScrollBarFollowsTheScrollBackAndDraggingItScrolls) {
  Shown s;
  TCrtConsole& crt = s.w.Console();
  QScrollBar& bar = *s.w.ScrollBar();
  const int rows = crt.ScreenSizeY();
  auto expectBarOnView = [&] {
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), std::max(0, crt.LastLine() - rows + 1));
    EXPECT_EQ(bar.value(), crt.StartLine());
  };
  crt.Writeln("first");
  expectBarOnView();
  EXPECT_EQ(bar.maximum(), 0);
  for (int i = 0; i < rows + 10; ++i)
    crt.Writeln("line ", int32_t{i});
  expectBarOnView();
  EXPECT_EQ(bar.maximum(), 12);  // the cursor waits on one more, empty line
  EXPECT_EQ(bar.pageStep(), rows);
  crt.PageUp();
  expectBarOnView();
  crt.ToFirst();
  EXPECT_EQ(bar.value(), 0);

  // A drag moves the slider; the view follows it.
  bar.setSliderDown(true);
  bar.setSliderPosition(7);
  bar.setSliderDown(false);
  EXPECT_EQ(crt.StartLine(), 7);
  EXPECT_EQ(bar.value(), 7);

  // While a device holds the screen the view stays and the bar goes back; the cells keep their
  // size until it lets go.
  crt.LockScreen();
  bar.setSliderPosition(2);
  EXPECT_EQ(crt.StartLine(), 7);
  EXPECT_EQ(bar.value(), 7);
  const int cols = crt.ScreenSizeX();
  s.w.resize(s.w.width() + 5 * crt.CharSize().X, s.w.height());
  QCoreApplication::processEvents();
  EXPECT_EQ(crt.ScreenSizeX(), cols);
  s.w.UnlockScreen();
  EXPECT_EQ(crt.ScreenSizeX(), cols + 5);

  // Output returns the view and the bar to the newest lines.
  crt.write("more");
  expectBarOnView();
  EXPECT_EQ(bar.value(), 12);

  // A narrower console lays the lines out anew; the bar follows the new count.
  crt.Writeln(std::string(static_cast<size_t>(crt.ScreenSizeX()), 'w'));
  s.w.resize(s.w.width() / 2, s.w.height());
  QCoreApplication::processEvents();
  expectBarOnView();
  EXPECT_EQ(bar.value(), bar.maximum());
}

TEST(CrtWidget, TypedKeysQueueAndReadkeyKeepsTheWindowAlive) {
  Shown s;
  TCrtConsole& crt = s.w.Console();
  QTest::keyClicks(&s.w, "x\r");
  EXPECT_EQ(crt.KeyCount(), 2);
  EXPECT_EQ(crt.Readkey(), u'x');
  EXPECT_EQ(crt.Readkey(), u'\r');
  // A key that arrives while Readkey waits is delivered by the event loop it keeps running.
  QMetaObject::invokeMethod(
      &s.w, [&] { QTest::keyClick(&s.w, 'q'); }, Qt::QueuedConnection);
  EXPECT_EQ(crt.Readkey(), u'q');
}

TEST(CrtWidget, DraggedSelectionShowsInvertedAndCopiesAsTextBesideThePicture) {
  Shown s;
  TCrtConsole& crt = s.w.Console();
  crt.Writeln("alpha beta gamma   ");
  crt.Writeln("second line");
  crt.Writeln("third");
  const int cols = crt.ScreenSizeX();
  crt.Writeln(std::string(static_cast<size_t>(cols - 1), 'x') + " wrapped");
  const CrtPoint cs = crt.CharSize();
  // Pixels just right of the boundary before column col of row row.
  const auto at = [&](int col, int row) {
    return QPoint(CrtWidget::kTextMargin + col * cs.X + 1, row * cs.Y + cs.Y / 2);
  };
  struct Case {
    QPoint from, to;
    const char* text;
  } cases[] = {
      {at(6, 0), at(6, 1), "beta gamma\nsecond"},  // trailing blanks of the first row dropped
      {at(6, 1), at(6, 0), "beta gamma\nsecond"},  // dragged upwards: the same cells
      {at(2, 1), at(9, 1), "cond li"},
      {at(cols - 3, 3), at(4, 4), "xx wrap"},  // one line the width wrapped: no line break
      {at(3, 0), at(3, 0), ""},                // a click selects nothing
  };
  for (const Case& c : cases) {
    QTest::mousePress(&s.w, Qt::LeftButton, {}, c.from);
    QTest::mouseMove(&s.w, (c.from + c.to) / 2);
    QTest::mouseRelease(&s.w, Qt::LeftButton, {}, c.to);
    EXPECT_EQ(s.w.SelectedText(), QString::fromLatin1(c.text));
    QGuiApplication::clipboard()->clear();
    s.w.CopyToClipBoard();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->hasText(), *c.text != 0) << c.text;
    EXPECT_EQ(data->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), s.w.size()) << c.text;
  }

  // The selected cells show inverted: silver on black becomes grey on white.
  QTest::mousePress(&s.w, Qt::LeftButton, {}, at(6, 0));
  QTest::mouseRelease(&s.w, Qt::LeftButton, {}, at(10, 0));
  EXPECT_TRUE(CellColours(s.w, 7, 0).count(0xFFFFFF));
  EXPECT_TRUE(CellColours(s.w, 7, 0).count(0x3F3F3F));
  EXPECT_EQ(CellColours(s.w, 1, 0).count(0xFFFFFF), 0u);
  EXPECT_EQ(CellColours(s.w, 10, 0).count(0xFFFFFF), 0u);  // the boundary's right-hand cell
  // The selection keeps to its text when the view scrolls.
  for (int i = 0; i < crt.ScreenSizeY(); ++i)
    crt.Writeln("more");
  EXPECT_EQ(s.w.SelectedText(), "beta");
}

TEST(CrtWidget, GraphicsLayerSurvivesRepaint) {
  Shown s;
  TCrtConsole& crt = s.w.Console();
  s.w.SetGraficMode(true);
  s.w.SetColor(crt::kBlack);
  s.w.Clear();
  s.w.SetColor(crt::kLime);
  s.w.SetPenColor(crt::kRed);
  s.w.DrawRect(10, 10, 50, 40, 1);
  s.w.SetPenColor(crt::kYellow);
  s.w.MoveTo(0, 100);
  s.w.LineTo(99, 100);
  s.w.Pixel(200, 200, crt::kAqua);
  crt.Writeln("text does not cover the picture");
  s.w.repaint();
  const QImage img = s.w.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(img.pixel(30, 25) & 0xFFFFFF, 0x00FF00u);  // fill
  EXPECT_EQ(img.pixel(10, 10) & 0xFFFFFF, 0xFF0000u);  // outline
  EXPECT_EQ(img.pixel(50, 100) & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(img.pixel(200, 200) & 0xFFFFFF, 0x00FFFFu);
  EXPECT_EQ(img.pixel(300, 5) & 0xFFFFFF, 0x000000u);
}

TEST(CrtWidget, ToneFilePlaysLoopedUntilNoSound) {
  CrtWidget w;
  TCrtConsole& crt = w.Console();
  if (!crt.WaveOutputPresent()) {
    EXPECT_FALSE(crt.Sound(441));  // no output device: no tone and no file
    EXPECT_TRUE(crt.ToneFileName().empty());
    GTEST_SKIP() << "no audio output on this machine";
  }
  ASSERT_TRUE(crt.Sound(441));
  const std::filesystem::path file = crt.ToneFileName();
  EXPECT_EQ(std::filesystem::file_size(file), 446u);
  crt.NoSound();
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(CrtWidget, PlotScalesTheCurveAndDrawsTheAxes) {
  CrtWidget w;
  w.setFixedSize(640, 375);
  w.show();
  QCoreApplication::processEvents();
  w.SetGraficMode(true);
  w.SetColor(crt::kBlack);
  w.Clear();
  w.SetPenColor(crt::kLime);
  // Composed as the graphics commands compose it, for a page of the widget's size.
  calc::PlotState state;
  auto plot = [&](const std::string& term, bool first, long double a, long double b) {
    w.DrawPlot(ComposePlot(term, first, a, b, w.width(), w.height(), state));
  };
  plot("X^2", true, -2, 2);
  const QImage& img = w.Picture();
  auto lime = [&](int x, int y) { return (img.pixel(x, y) & 0xFFFFFF) == 0x00FF00u; };
  EXPECT_TRUE(lime(0, 10));     // x = -2: y = 4 = ymax on row 10
  EXPECT_TRUE(lime(639, 10));   // x = 2
  EXPECT_TRUE(lime(200, 364));  // the x axis, at the row of ymin (close to 0)
  EXPECT_TRUE(lime(320, 100));  // the y axis at x = 0
  EXPECT_FALSE(lime(100, 100));

  // A second curve joins the diagram: same scale, no new axes.
  w.SetPenColor(crt::kRed);
  plot("4", false, 0, 1);
  EXPECT_EQ(img.pixel(100, 10) & 0xFFFFFF, 0xFF0000u);

  // An invalid term writes only the message, in the complement of the page colour.
  w.SetColor(crt::kBlack);
  w.Clear();
  plot("SIN X", true, -1, 1);
  bool white = false;
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 60; ++x)
      white = white || (w.Picture().pixel(x, y) & 0xFFFFFF) == 0xFFFFFFu;
  EXPECT_TRUE(white);
  EXPECT_FALSE((w.Picture().pixel(0, 10) & 0xFFFFFF) == 0x00FF00u);
}

}  // namespace
}  // namespace vexil::app
