// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include "app/main_window.h"
#include "convert/converters.h"
#include "convert/program_figures.h"
#include "tests/app/await.h"
#include "tests/app/no_bus.h"
#include "tests/app/scripted_dialogs.h"
#include "tests/support/support.h"

namespace vexil::app {
namespace {

using test::Await;
using vexil::test::ReadBytes;
using vexil::test::TempDir;
using vexil::test::WriteText;

// Checks the size panel and the fault marks that follow the text in the editor. Window opens the
// main form on a temporary folder, and the tests load or type a source and wait for the panel, as
// its result arrives later through the event loop. The expected figures come from
// CompressedFigures, which compresses the saved file and measures the program, so panel and
// compressor are held to the same result. The form is declared after the folder and is destroyed
// before it.
struct Window {
  TempDir dir;
  std::unique_ptr<TVexil2Form> form;

  Window() {
    FormSetup setup;
    setup.settingsFile = QString::fromStdString((dir / "Vexil2.ini").string());
    setup.logPath = (dir / "Vexil2.log").string();
    setup.bus = std::make_unique<test::NoBus>();
    setup.libraryFolder = dir / "no-library";
    setup.dialogs = test::ScriptedDialogs::AnsweringOk();
    form = std::make_unique<TVexil2Form>(std::move(setup));
    form->show();
    QCoreApplication::processEvents();
  }
  QString Path(const char* name) const { return QString::fromStdString((dir / name).string()); }
  QString SizePanel() const { return form->findChild<QLabel*>("SizePanel")->text(); }
  // The figures the program file `vexil compress` writes from the source give.
  std::string CompressedFigures(const char* source) {
    const std::string program = (dir / "OUT.C60").string();
    ConversionEnv env;
    // An ASSERT would not compile here, as it returns without a value and this function returns a
    // string.
    EXPECT_TRUE(CompressSourceFile((dir / source).string(), program, env));
    const auto bytes = ReadBytes(program);
    return FiguresText(FiguresOf(DetectProgramKind(bytes), bytes));
  }
};

const char* kProgram =
    "10 DIM A(10)\r\n20 FOR I=1 TO 10\r\n30 A(I)=I*I\r\n40 NEXT I\r\n"
    "50 PRINT \"SUM\";S\r\n60 GOTO 10\r\n";

TEST(LiveSize, AnOpenedSourceShowsTheFiguresOfTheProgramItCompressesTo) {
  Window w;
  WriteText(w.dir / "GAME.B60", kProgram);
  ASSERT_TRUE(w.form->Tabs().LoadFile(w.Path("GAME.B60"), true));
  const QString expected = QString::fromStdString(w.CompressedFigures("GAME.B60"));
  // Makes sure the expected text holds real figures; two empty texts would also be equal.
  EXPECT_TRUE(expected.contains(" of 40,960 bytes, ")) << expected.toStdString();
  ASSERT_TRUE(Await([&] { return w.SizePanel() == expected; })) << w.SizePanel().toStdString();

  // A text file holds no program: nothing shows.
  WriteText(w.dir / "NOTES.TXT", "10 PRINT\r\n");
  // The content would pass as BASIC, so the empty panel shows that the type of the file decides.
  ASSERT_TRUE(w.form->Tabs().LoadFile(w.Path("NOTES.TXT"), true));
  EXPECT_TRUE(Await([&] { return w.SizePanel().isEmpty(); }));
}

TEST(LiveSize, TypingMarksTheLineTheCompressorRefusesAndTheFixClearsIt) {
  Window w;
  WriteText(w.dir / "GAME.B60", kProgram);
  ASSERT_TRUE(w.form->Tabs().LoadFile(w.Path("GAME.B60"), true));
  TabEditor* e = w.form->Tabs().ActivePage()->SynEdit();
  // Waits for the figures of the untouched text, so that the change to a fault below is caused by
  // the typing.
  ASSERT_TRUE(Await([&] { return w.SizePanel().contains("bytes"); }));

  // Each key makes the result of the text before it stale: only the last text's result shows.
  e->setCursorPosition(e->lines() - 1, 0);
  QTest::keyClicks(e, "70 PRINT \"OPEN");
  const int line = e->lines() - 1;
  ASSERT_TRUE(Await([&] { return w.SizePanel().contains("string not terminated"); }))
      << w.SizePanel().toStdString();
  EXPECT_TRUE(w.SizePanel().contains("70")) << w.SizePanel().toStdString();
  EXPECT_EQ(e->annotation(line), w.SizePanel());
  // Index 12 is the E of OPEN: the quote stands at 9 and the letters follow from 10. The mark must
  // cover the open string.
  const long at = e->positionFromLineIndex(line, 12);
  // The answer has one bit for each indicator at the position. Others may be set as well, so only
  // the bit of the fault indicator is tested.
  const long marked =
      e->SendScintilla(QsciScintilla::SCI_INDICATORALLONFOR, static_cast<unsigned long>(at));
  EXPECT_TRUE(marked & (1 << LiveSize::kFaultIndicator));
  // The lines without fault carry no mark.
  EXPECT_TRUE(e->annotation(0).isEmpty());
  EXPECT_FALSE(e->SendScintilla(QsciScintilla::SCI_INDICATORALLONFOR, 3ul) &
               (1 << LiveSize::kFaultIndicator));

  QTest::keyClicks(e, "\"");
  ASSERT_TRUE(Await([&] { return w.SizePanel().contains("bytes"); }))
      << w.SizePanel().toStdString();
  EXPECT_TRUE(e->annotation(line).isEmpty());
  // The closing quote was typed behind this position, so it still points at the same E.
  EXPECT_FALSE(
      e->SendScintilla(QsciScintilla::SCI_INDICATORALLONFOR, static_cast<unsigned long>(at)) &
      (1 << LiveSize::kFaultIndicator));
  ASSERT_TRUE(w.form->Tabs().Save());
  EXPECT_EQ(w.SizePanel().toStdString(), w.CompressedFigures("GAME.B60"));
}

}  // namespace
}  // namespace vexil::app
