// The handheld's screen and printer in the desktop program, through the simulated Slotbus: what
// the graphics commands draw on the console's picture, the console-font command while the screen
// is the handheld's, and a print job through the print dialog into a PDF file.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QPrinter>

#include "app/crt_widget.h"
#include "app/led.h"
#include "app/main_window.h"
#include "tests/app/sim_window.h"

namespace vexil::app {
namespace {

TEST(ScreenInTheWindow, GraphicsCommandsDrawOnThePictureAndSyntaxErrorsDrawNothing) {
  SimWindow w(
      "45 0 1 0 256 : 00 00 80 \"G=Y\"\n"
      "45 4 1 0 256 : \"PENCOLOR(12):MOVETO(0,0):LINETO(100,50)\"\n"
      "45 4 1 0 256 : \"PENCOLOR(10):MOVETO(0,100\"\n"
      "45 4 1 0 256 : \"PENCOLOR(14):PLOT('X^2',-2,2)\"\n"
      "45 1 1 0 0\n");
  QAction* font = w.form->Action("CrtFontAction");
  std::vector<bool> fontMenu;
  QObject::connect(font, &QAction::changed, [&] { fontMenu.push_back(font->isEnabled()); });
  const auto out = w.Run(5);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[1], "status=0 len=0 data=");
  EXPECT_EQ(out[2], "status=13 len=0 data=");
  EXPECT_EQ(out[3], "status=0 len=0 data=");

  const CrtWidget& crt = w.form->Console();
  const QImage img = crt.Picture().convertToFormat(QImage::Format_RGB32);
  auto at = [&](int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; };
  EXPECT_EQ(at(50, 25), 0xFF0000u);  // on the line, red
  EXPECT_EQ(at(100, 50), 0xFF0000u);
  EXPECT_EQ(at(50, 40), 0x000000u);
  // The line with the error drew nothing (its pen was green).
  bool green = false;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      green = green || at(x, y) == 0x00FF00u;
  EXPECT_FALSE(green);
  // The plot: x = -2 and 2 give ymax = 4, on row 10 at both edges of the window.
  EXPECT_EQ(at(0, 10), 0xFFFF00u);
  EXPECT_EQ(at(crt.width() - 1, 10), 0xFFFF00u);

  // The picture is what the window shows, also after repainting.
  w.form->Console().repaint();
  const QImage shown = w.form->Console().grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown.pixel(50, 25) & 0xFFFFFFu, 0xFF0000u);

  // "CRT-Font..." was off while the screen was the handheld's.
  ASSERT_FALSE(fontMenu.empty());
  EXPECT_FALSE(fontMenu.front());
  EXPECT_TRUE(font->isEnabled());
  EXPECT_TRUE(w.form->close());
}

TEST(ScreenInTheWindow, APrintJobGoesThroughThePrintDialogWithItsCopies) {
  SimWindow w(
      "14 0 1 0 256 : 00 00 80 \"\"\n"
      "14 4 1 0 150 : \"FIRST LINE\"\n"
      "14 4 1 0 150 : \"SECOND\"\n"
      "14 1 1 0 0\n",
      2);
  const auto out = w.Run(4);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[3], "status=0 len=0 data=");
  EXPECT_EQ(w.printDialogs, 1);
  EXPECT_EQ(w.form->Panel(0), "Printing complete");
  const std::string pdf = vexil::test::ReadText(w.dir / "job.pdf");
  ASSERT_EQ(pdf.rfind("%PDF", 0), 0u);
  size_t pages = 0;
  for (size_t at = pdf.find("/Type /Page\n"); at != std::string::npos;
       at = pdf.find("/Type /Page\n", at + 1))
    ++pages;
  EXPECT_EQ(pages, 2u);  // one page, two copies made by the program: PDF makes none itself
  EXPECT_TRUE(w.form->close());

  // A job still open when the window closes is printed then.
  SimWindow open(
      "14 0 1 0 256 : 00 00 80 \"\"\n"
      "14 4 1 0 150 : \"LEFT OPEN\"\n");
  ASSERT_EQ(open.Run(2).size(), 2u);
  EXPECT_EQ(open.form->Panel(0), "Printed line: 1");
  EXPECT_EQ(open.printDialogs, 0);
  EXPECT_TRUE(open.form->close());
  EXPECT_EQ(open.printDialogs, 1);
  EXPECT_EQ(vexil::test::ReadText(open.dir / "job.pdf").rfind("%PDF", 0), 0u);
}

}  // namespace
}  // namespace vexil::app
