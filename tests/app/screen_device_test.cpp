// SPDX-License-Identifier: GPL-3.0-or-later
// The handheld's screen and printer in the desktop program, through the simulated Slotbus: what
// the graphics commands draw on the console's picture, the console-font command while the screen
// is the handheld's, and a print job through the print dialog into a PDF file.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QPrinter>
#include <QRegularExpression>
#include <filesystem>

#include "app/crt_widget.h"
#include "app/led.h"
#include "app/main_window.h"
#include "tests/app/scripted_dialogs.h"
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
  // The close is answered at once; the job is printed from the window's event loop.
  EXPECT_TRUE(test::Await([&] { return w.form->Panel(0) == "Printing complete"; }))
      << w.form->Panel(0).toStdString();
  EXPECT_EQ(w.printDialogs, 1);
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

// The handheld goes on while its print job waits in the print dialog: the exchanges after the
// job's close are answered before the user has chosen, and the job is printed after.
TEST(ScreenInTheWindow, TheBusIsServedWhileAPrintJobWaitsInItsDialog) {
  SimWindow w(
      "14 0 1 0 256 : 00 00 80 \"\"\n"
      "14 4 1 0 150 : \"WAITING\"\n"
      "14 1 1 0 0\n"
      "45 0 1 0 256 : 00 00 80 \"\"\n"
      "45 1 1 0 0\n");
  test::ScriptedDialogs& dialogs = *w.dialogs;
  bool servedMeanwhile = false;
  QString title;
  const auto shown = dialogs.printJob;
  dialogs.printJob = [&](QPrinter& printer) {
    SimBus& sim = *w.form->BusControl().Bus().Simulator();
    servedMeanwhile = test::Await([&] { return sim.Outcomes().size() >= 5; });
    title = printer.docName();
    return shown(printer);
  };
  const auto out = w.Run(5);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_TRUE(test::Await([&] { return w.form->Panel(0) == "Printing complete"; }));
  EXPECT_TRUE(servedMeanwhile);
  EXPECT_EQ(w.printDialogs, 1);
  EXPECT_TRUE(QRegularExpression("^Vexil2 device 14, 20\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                  .match(title)
                  .hasMatch())
      << title.toStdString();
  EXPECT_EQ(vexil::test::ReadText(w.dir / "job.pdf").rfind("%PDF", 0), 0u);
  EXPECT_TRUE(w.form->close());
}

// "PDF file in the served folder": each job a file of its own, without a dialog.
TEST(ScreenInTheWindow, PrintJobsGoToPdfFilesInTheServedFolder) {
  SimWindow w(
      "14 0 1 0 256 : 00 00 80 \"\"\n"
      "14 4 1 0 150 : \"ONE\"\n"
      "14 1 1 0 0\n"
      "14 0 1 0 256 : 00 00 80 \"\"\n"
      "14 4 1 0 150 : \"TWO\"\n"
      "14 1 1 0 0\n",
      1, "[Options]\nPrintJobs=2\n");
  const auto out = w.Run(6);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_TRUE(w.form->Action("PrintJobs2Action")->isChecked());
  std::vector<std::filesystem::path> pdfs;
  EXPECT_TRUE(test::Await([&] {
    pdfs.clear();
    for (const auto& e : std::filesystem::directory_iterator(w.dir.path())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("PRINT-", 0) == 0 && e.path().extension() == ".pdf") pdfs.push_back(e.path());
    }
    return pdfs.size() == 2 && w.form->PrintJobs().Idle();
  }));
  for (const auto& pdf : pdfs)
    EXPECT_EQ(vexil::test::ReadText(pdf).rfind("%PDF", 0), 0u) << pdf;
  EXPECT_TRUE(
      w.form->Panel(0).startsWith("Printed to " + QString::fromStdString(w.dir.path().string())))
      << w.form->Panel(0).toStdString();
  EXPECT_EQ(w.printDialogs, 0);
  EXPECT_TRUE(w.form->close());
}

}  // namespace
}  // namespace vexil::app
