// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QPrinter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <deque>
#include <filesystem>
#include <thread>

#include "app/main_window.h"
#include "app/mru_list.h"
#include "app/settings_store.h"
#include "link/sim_bus.h"
#include "server/versions.h"
#include "tests/app/await.h"
#include "tests/app/no_bus.h"
#include "tests/app/pdf_content.h"
#include "tests/app/scripted_dialogs.h"
#include "tests/support/support.h"

namespace vexil::app {
namespace {

using test::Await;
using vexil::test::HexBytes;
using vexil::test::ReadText;
using vexil::test::TempDir;
using vexil::test::WriteBytes;
using vexil::test::WriteText;

using test::NoBus;

// A BASIC program file "10 PRINT A" (C60).
const char* kProgram = "80 03 0B 00 0A 00 04 8A 20 00 FF 7F 03 86 00 21 01 C1 00";

// Runs the main window's editor tabs on real files in a temporary folder and checks texts,
// captions, saved files and the questions asked. A test builds an Editor, which writes the
// starting files, fills a FormSetup, creates the form and shows it; the test then drives the tabs,
// the actions or key events. The scripted dialogs capture this and read the answer fields when a
// box opens, so an answer has to be set before the step that asks, and the Editor must stay at the
// address where it was built.
struct Editor {
  TempDir dir;
  // Owned by the form's setup, not by this pointer. It stays null when a portSpec is given, so
  // tests that read it use the default constructor argument.
  NoBus* bus = nullptr;
  std::deque<QMessageBox::StandardButton> answers;  // the message boxes', in order; then Yes
  QStringList asked;
  QString saveName;  // what the save dialogs answer
  // Left empty, the print dialog answers false, as if cancelled.
  std::function<bool(QPrinter&)> print;
  std::optional<std::pair<int, int>> renumberAnswer;  // none: the offered start and step
  std::vector<std::pair<int, int>> renumberOffers;
  // Declared last and so destroyed first: its dialogs use the fields above, and its files lie in
  // dir.
  std::unique_ptr<TVexil2Form> form;

  // beforeShow: runs on the window before its first show.
  explicit Editor(QStringList arguments = {}, std::string portSpec = {},
                  std::function<void(const std::filesystem::path&)> files = {},
                  std::function<void(TVexil2Form&)> beforeShow = {}) {
    // Runs before the form exists, so a settings file or source written here is already there when
    // the form is constructed.
    if (files) files(dir.path());
    FormSetup setup;
    setup.settingsFile = QString::fromStdString((dir / "Vexil2.ini").string());
    setup.logPath = (dir / "Vexil2.log").string();
    if (portSpec.empty()) {
      auto b = std::make_unique<NoBus>();
      // The raw pointer is taken before the move, which leaves b empty.
      bus = b.get();
      setup.bus = std::move(b);
    } else {
      // Replaces the first %DIR% with the temporary folder; 5 is the length of that mark. A spec
      // without it passes unchanged.
      if (const size_t at = portSpec.find("%DIR%"); at != std::string::npos)
        portSpec.replace(at, 5, dir.path().string());
      setup.bus = MakeBusSession(portSpec, false, dir.path());
    }
    // The folder's name is not known until dir is constructed, so callers write %GAME% where they
    // need the path of GAME.B60.
    for (QString& a : arguments)
      a.replace("%GAME%", QString::fromStdString((dir / "GAME.B60").string()));
    setup.arguments = std::move(arguments);
    setup.libraryFolder = dir / "no-library";
    auto dialogs = std::make_unique<test::ScriptedDialogs>();
    // The text is recorded even when no answer is queued. A queued answer is used once: after
    // {Cancel}, the first box gets Cancel and the next one Yes.
    dialogs->message = [this](const QString& text, BoxKind, QMessageBox::StandardButtons) {
      asked << text;
      if (answers.empty()) return QMessageBox::Yes;
      const QMessageBox::StandardButton b = answers.front();
      answers.pop_front();
      return b;
    };
    dialogs->saveFile = [this](const QString&, const QString&, const QString&) { return saveName; };
    dialogs->printEditor = [this](QPrinter& p, bool) { return print && print(p); };
    dialogs->renumber = [this](int start, int step) {
      renumberOffers.emplace_back(start, step);
      // Both branches hold a value, so this dialog cannot be scripted to cancel.
      return renumberAnswer ? renumberAnswer : std::optional(std::pair{start, step});
    };
    setup.dialogs = std::move(dialogs);
    form = std::make_unique<TVexil2Form>(std::move(setup));
    // A signal connected here is in place before the show and the event processing below, where
    // start-up work may already emit it.
    if (beforeShow) beforeShow(*form);
    form->show();
    QCoreApplication::processEvents();
  }
  QString Path(const char* name) const { return QString::fromStdString((dir / name).string()); }
  // Captions come in tab order and include the "* " that marks a modified tab.
  QStringList Captions() const {
    QStringList c;
    for (int i = 0; i < form->Tabs().PageCount(); ++i)
      c << form->Tabs().Widget()->tabText(i);
    return c;
  }
  // Reads whichever tab is active at the moment of the call, so its result changes with a tab
  // switch.
  QString Text() const { return form->Tabs().ActivePage()->SynEdit()->text(); }
};

TEST(EditorTabs, TypingAidsFollowTheFileType) {
  Editor ed;
  // NEW.B60 is not on disk: loading a missing name still succeeds and opens a tab for it.
  ASSERT_TRUE(ed.form->Tabs().LoadFile(ed.Path("NEW.B60"), true));
  TabEditor* e = ed.form->Tabs().ActivePage()->SynEdit();
  EXPECT_EQ(e->text(), "  100 ");  // a new BASIC file starts numbered
  // Column 6 is just behind "  100 ", where typing would go on.
  e->setCursorPosition(0, 6);
  QTest::keyClicks(e, "print \"a b\";x");
  QTest::keyClick(e, Qt::Key_Return);
  QTest::keyClicks(e, "rem print ");
  // Letters outside quotes turn to capitals while the string keeps its "a b". Return adds the next
  // number, 100 + 10, and after REM the word print stays as typed.
  EXPECT_EQ(e->text(), "  100 PRINT \"a b\";X\r\n  110 REM print ");
  int line = 0, col = 0;
  e->getCursorPosition(&line, &col);
  EXPECT_EQ(line, 1);

  ASSERT_TRUE(ed.form->Tabs().LoadFile(ed.Path("KEYS.K80"), true));
  e = ed.form->Tabs().ActivePage()->SynEdit();
  QTest::keyClicks(e, "aB+c");
  // In a K80 file the case of the letters is swapped: a becomes A, B becomes b, c becomes C, and
  // the plus sign stays.
  EXPECT_EQ(e->text(), "Ab+C");
}

// The active tab's type picks the lexer and the completion words; switching tabs switches both,
// and a tab of another type has neither.
TEST(EditorTabs, LongLinesWrapOnceTheirTabHasBeenOnScreenAndTheSettingTurnsItOff) {
  // The space between the two runs of 400 letters gives word wrapping a place to break the line.
  const std::string line =
      "10 PRINT \"" + std::string(400, 'A') + " " + std::string(400, 'B') + "\"\r\n";
  for (const bool wrap : {true, false}) {
    Editor ed({}, {}, [&](const std::filesystem::path& dir) {
      WriteText(dir / "ONE.B60", line);
      WriteText(dir / "TWO.B60", line);
      SettingsStore store(QString::fromStdString((dir / "Vexil2.ini").string()));
      // Without this entry the wrap is on, so the first pass also checks the default.
      if (!wrap) store.WriteBool("Editor", "WordWrap", false);
      // Writes the settings out before the form opens the same file with a store of its own.
      store.Sync();
    });
    ASSERT_TRUE(ed.form->Tabs().LoadFile(ed.Path("ONE.B60"), true));
    TabEditor* one = ed.form->Tabs().ActivePage()->SynEdit();
    ASSERT_TRUE(ed.form->Tabs().LoadFile(ed.Path("TWO.B60"), true));
    TabEditor* two = ed.form->Tabs().ActivePage()->SynEdit();
    // Nothing is laid out for the wrap while the text opens.
    EXPECT_EQ(two->wrapMode(), QsciScintilla::WrapNone);
    const auto wrapped = [](TabEditor* e) { return e->wrapMode() == QsciScintilla::WrapWord; };
    // qWaitFor returns true as soon as the condition holds and false when the time is up. With
    // wrap on it may take up to 2000 ms; with wrap off the full 300 ms must pass without wrapping.
    EXPECT_EQ(QTest::qWaitFor([&] { return wrapped(two); }, wrap ? 2000 : 300), wrap);
    // The tab behind waits until it is shown.
    EXPECT_FALSE(wrapped(one));
    // Tab 0 holds ONE.B60, the first file loaded, which has been behind TWO.B60 since that was
    // opened.
    ed.form->Tabs().Widget()->setCurrentIndex(0);
    EXPECT_EQ(QTest::qWaitFor([&] { return wrapped(one); }, wrap ? 2000 : 200), wrap);
    // Wrapped, the long line takes more than one row on screen.
    if (wrap) {
      EXPECT_GT(one->SendScintilla(QsciScintilla::SCI_WRAPCOUNT, 0L), 1);
    }
  }
}

TEST(EditorTabs, SwitchingTabsSwitchesLexerAndWordList) {
  Editor ed;
  WriteText(ed.dir / "A.B60", "10 PRINT A\r\n");
  WriteText(ed.dir / "K.K80", "STO 01\r\n");
  WriteText(ed.dir / "N.TXT", "PRINT\r\n");
  for (const char* name : {"A.B60", "K.K80", "N.TXT"})
    ASSERT_TRUE(ed.form->Tabs().LoadFile(ed.Path(name), true)) << name;
  EditorSyntax& syntax = ed.form->Tabs().Syntax();
  using B = QsciScintillaBase;
  // Tab 0 comes twice, so the return from a tab without a lexer to one with a lexer is checked as
  // well.
  const struct {
    int tab;
    QsciLexer* lexer;
    const QStringList* words;
    long styleOfFirstWord;  // at its second character
  } cases[] = {
      {0, &syntax.Qx60(), &syntax.BASICToken(), ScannerLexer::StyleOf(Attribute::Instruction)},
      {1, &syntax.Qx80(), &syntax.K80Token(), ScannerLexer::StyleOf(Attribute::Instruction)},
      {2, nullptr, nullptr, 0},
      {0, &syntax.Qx60(), &syntax.BASICToken(), ScannerLexer::StyleOf(Attribute::Instruction)},
  };
  for (const auto& c : cases) {
    ed.form->Tabs().Widget()->setCurrentIndex(c.tab);
    TabEditor* e = ed.form->Tabs().ActivePage()->SynEdit();
    EXPECT_EQ(e->lexer(), c.lexer) << c.tab;
    // A tab without a word list must also detach the completion, or it would still point at the
    // editor of the tab before.
    EXPECT_EQ(syntax.Completion().Editor(), c.words ? e : nullptr) << c.tab;
    if (c.words) {
      EXPECT_EQ(syntax.Completion().Words(), *c.words) << c.tab;
    }
    // Colours the text from 0 to its end (-1) now, because styles are otherwise set when the text
    // is painted and the next read could come too early.
    e->SendScintilla(B::SCI_COLOURISE, 0UL, static_cast<long>(-1));
    // In "10 PRINT A" the P is at 3 and the R at 4; in "STO 01" the T is at 1. Position 1 also
    // serves the plain text tab, where style 0 is expected.
    const int second = c.tab == 0 ? 4 : 1;
    EXPECT_EQ(e->SendScintilla(B::SCI_GETSTYLEAT, static_cast<unsigned long>(second)),
              c.styleOfFirstWord)
        << c.tab;
  }
  // Ctrl+Space in the BASIC tab offers the BASIC words.
  TabEditor* e = ed.form->Tabs().ActivePage()->SynEdit();
  // Column 10 is the end of "10 PRINT A", so the A is the beginning of the word to complete. The
  // last case left tab 0 active.
  e->setCursorPosition(0, 10);
  QTest::keyClick(e, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_NE(e->SendScintilla(B::SCI_AUTOCACTIVE), 0);
  // Return takes the selected entry from the list instead of starting a new line, so A becomes
  // ABS.
  QTest::keyClick(e, Qt::Key_Return);
  EXPECT_EQ(e->text(0).trimmed(), "10 PRINT ABS");
}

TEST(EditorTabs, CtrlDRenumbersTheActiveFileWithTheStartAndStepAsked) {
  Editor ed;
  WriteText(ed.dir / "P.B60", "10 GOTO 20\r\n20 END\r\n");
  ed.form->Tabs().LoadFile(ed.Path("P.B60"), true);
  TabEditor* e = ed.form->Tabs().ActivePage()->SynEdit();
  // Puts the caret on the second line, so that a jump to the top after the renumbering would show.
  e->setCursorPosition(1, 2);
  ed.renumberAnswer = std::pair{1000, 5};
  QTest::keyClick(e, Qt::Key_D, Qt::ControlModifier);
  ASSERT_EQ(ed.renumberOffers.size(), 1u);
  // The dialog is offered 100 and 10, although the file itself starts at 10.
  EXPECT_EQ(ed.renumberOffers[0], (std::pair{100, 10}));
  EXPECT_TRUE(ed.Text().contains("1000 GOTO 1005")) << ed.Text().toStdString();
  EXPECT_TRUE(ed.Text().contains("1005 END"));
  EXPECT_FALSE(ed.form->Tabs().ActivePage()->Modified());
  int line = 0, col = 0;
  e->getCursorPosition(&line, &col);
  EXPECT_EQ(line, 1);  // the caret stays where it was

  ed.renumberAnswer.reset();
  ed.form->Tabs().LoadFile(ed.Path("NOTHING.TXT"), true);  // a file without a kind is left alone
  QTest::keyClick(ed.form->Tabs().ActivePage()->SynEdit(), Qt::Key_D, Qt::ControlModifier);
  // Still the one offer from before: for the text file the dialog was not opened at all.
  EXPECT_EQ(ed.renumberOffers.size(), 1u);
}

TEST(EditorTabs, CtrlWheelSizesTheFontOfEveryTab) {
  Editor ed;
  ed.form->Tabs().LoadFile(ed.Path("A.B60"), true);
  ed.form->Tabs().LoadFile(ed.Path("B.TXT"), true);
  const int before = ed.form->Settings().editorFont.size;
  TabEditor* e = ed.form->Tabs().ActivePage()->SynEdit();
  // An angle delta of 120 is one notch of an ordinary wheel, which makes the font one point
  // larger.
  QWheelEvent up(QPointF(5, 5), e->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                 Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(e->viewport(), &up);  // where the wheel arrives
  EXPECT_EQ(ed.form->Settings().editorFont.size, before + 1);
  EXPECT_EQ(e->font().pointSize(), before + 1);  // no lexer: the editor's own font
  // In the BASIC tab the lexer's fonts are what is drawn, so sizing the editor's own font alone
  // would not reach it.
  EXPECT_EQ(ed.form->Tabs().Syntax().Qx60().font(0).pointSize(),
            before + 1);  // the other tab's lexer
}

TEST(EditorTabs, ProgramFilesOpenTheirSource) {
  struct Case {
    const char* name;
    const char* bytes;
    const char* source;
  };
  const Case cases[] = {
      {"PROG.C60", kProgram, "PROG.B60"},
      {"PROG.DAT", kProgram, "PROG.B60"},
      // bit 5 of the mark does not count
      {"PROG.XYZ", "A0 03 0B 00 0A 00 04 8A 20 00 FF 7F 03 86 00 21 01 C1 00", "PROG.B60"},
      {"PAS.BIN",
       "0F 01 03 0B 00 64 00 06 01 A1 04 AC 00 FF 7F 00 05 01 D8 08 4B 45 59 42 4F 41 52 C4 "
       "06 4F 55 54 50 55 D4 05 49 4E 50 55 D4 00",
       "PAS.P60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor ed;
    WriteBytes(ed.dir / c.name, HexBytes(c.bytes));
    ASSERT_TRUE(ed.form->Tabs().LoadFile(ed.Path(c.name), true));
    // The tab takes the name of the source, not of the program file. PROG.DAT and PROG.XYZ show
    // that the contents are recognised, not the extension.
    EXPECT_EQ(ed.form->Tabs().ActiveFileName(), ed.Path(c.source));
    // The second letter tells the cases apart: PAS.P60 must show a PROGRAM heading, the PROG files
    // the BASIC line.
    EXPECT_TRUE(
        ed.Text().contains(c.source[0] == 'P' && c.source[1] == 'A' ? "PROGRAM" : "PRINT A"))
        << ed.Text().toStdString();
  }
  // A program file that does not decompress leaves the tabs as they were.
  Editor ed;
  WriteBytes(ed.dir / "BAD.C60", HexBytes("0F 01 03 00 00"));
  EXPECT_FALSE(ed.form->Tabs().LoadFile(ed.Path("BAD.C60"), true));
  EXPECT_EQ(ed.Captions(), QStringList{"New file"});
  // A failed load asks nothing else, so one message is all that may be recorded.
  EXPECT_EQ(ed.asked.size(), 1);  // the converter's report
}

TEST(EditorTabs, OpeningAnOpenFileActivatesItsTabAndAsksWhenModified) {
  Editor ed;
  WriteText(ed.dir / "A.B60", "10 A\r\n");
  WriteText(ed.dir / "B.B60", "10 B\r\n");
  ed.form->Tabs().LoadFile(ed.Path("A.B60"), true);
  ed.form->Tabs().LoadFile(ed.Path("B.B60"), true);
  // Page 0 is A.B60, while B.B60 is the active tab: a change in a tab behind must mark that tab
  // and no other.
  ed.form->Tabs().Page(0)->SynEdit()->append("20 CHANGED\r\n");
  EXPECT_EQ(ed.Captions(), (QStringList{"* A.B60", "B.B60"}));

  ed.answers = {QMessageBox::Cancel};
  // The name is given in small letters and still finds the open tab. Cancel makes the load fail,
  // yet the tab has come to the front with its change intact.
  EXPECT_FALSE(ed.form->Tabs().LoadFile(ed.Path("a.b60"), true));
  EXPECT_EQ(ed.form->Tabs().ActiveIndex(), 0);
  EXPECT_TRUE(ed.form->Tabs().Page(0)->Modified());

  ed.answers = {QMessageBox::No};  // the changes go, the file is read again
  EXPECT_TRUE(ed.form->Tabs().LoadFile(ed.Path("A.B60"), true));
  EXPECT_EQ(ed.form->Tabs().PageCount(), 2);
  // One question for the Cancel and one for the No.
  EXPECT_EQ(ed.asked.filter("Save modifications in A.B60?").size(), 2);
  EXPECT_EQ(ed.Text(), "10 A\r\n");
  EXPECT_EQ(ed.Captions(), (QStringList{"A.B60", "B.B60"}));
}

TEST(EditorTabs, SortTabsOrdersByCaptionWithoutTheMark) {
  Editor ed;
  for (const char* n : {"B.B60", "A.B60", "C.K80"}) {
    WriteText(ed.dir / n, "10 X\r\n");
    ed.form->Tabs().LoadFile(ed.Path(n), true);
  }
  // Tabs stand in the order they were loaded, so page 1 is A.B60.
  ed.form->Tabs().Page(1)->SynEdit()->append("x");
  ed.form->Tabs().Widget()->setCurrentIndex(2);
  ed.form->Action("SortTabsAction")->trigger();
  EXPECT_EQ(ed.Captions(), (QStringList{"* A.B60", "B.B60", "C.K80"}));
  // Sorting moves pages around, but the file that was active must stay the active one.
  EXPECT_EQ(ed.form->Tabs().ActiveFileName(), ed.Path("C.K80"));
}

TEST(EditorTabs, SaveWritesTrimmedLinesAndSaveAsOfANamedTabWritesACopy) {
  Editor ed;
  WriteText(ed.dir / "P.B60", "10 A\r\n");
  ed.form->Tabs().LoadFile(ed.Path("P.B60"), true);
  TabEditor* e = ed.form->Tabs().ActivePage()->SynEdit();
  e->setText("10 A  \r\n20 B\r\n\r\n\r\n");
  ASSERT_TRUE(ed.form->Tabs().Save());
  // Spaces at the end of a line and empty lines at the end of the file are dropped; the last line
  // keeps its line break.
  EXPECT_EQ(ReadText(ed.dir / "P.B60"), "10 A\r\n20 B\r\n");
  EXPECT_EQ(ed.Captions(), QStringList{"P.B60"});

  e->append("30 C");
  ed.saveName = ed.Path("copy.b60");
  ed.form->Tabs().SaveAs();
  // 30 C follows 20 B directly, so the earlier save also trimmed the text in the editor, not just
  // the file. The missing last line break is added to the copy.
  EXPECT_EQ(ReadText(ed.dir / "COPY.B60"), "10 A\r\n20 B\r\n30 C\r\n");
  EXPECT_EQ(ed.form->Tabs().ActiveFileName(), ed.Path("P.B60"));
  // The copy does not count as a save of P.B60, which still lacks 30 C on disk.
  EXPECT_TRUE(ed.form->Tabs().ActivePage()->Modified());
  EXPECT_EQ(ed.Captions(), QStringList{"* P.B60"});

  // An untitled tab takes the name the dialog gives, with the model's extension.
  ed.form->Tabs().NewFileExecute();  // the dialog answers with a name without extension
  EXPECT_EQ(ed.Captions().size(), 2);
  ed.saveName = ed.Path("fresh");
  ed.form->Tabs().NewTab();
  // The untitled tab was added at the end; it must be active, since Save works on the active tab.
  ed.form->Tabs().Widget()->setCurrentIndex(ed.form->Tabs().PageCount() - 1);
  ASSERT_TRUE(ed.form->Tabs().Save());
  EXPECT_EQ(ed.form->Tabs().ActiveFileName(), ed.Path("FRESH.B60"));
  EXPECT_TRUE(QFile::exists(ed.Path("FRESH.B60")));
}

TEST(EditorTabs, ASaveKeepsTheContentsItReplacesAndGoesOnWhenNoVersionCanBeKept) {
  Editor ed;
  WriteText(ed.dir / "P.B60", "10 FIRST\r\n");
  ed.form->Tabs().LoadFile(ed.Path("P.B60"), true);
  TabEditor* e = ed.form->Tabs().ActivePage()->SynEdit();
  e->setText("10 SECOND\r\n");
  ASSERT_TRUE(ed.form->Tabs().Save());
  e->setText("10 THIRD\r\n");
  ASSERT_TRUE(ed.form->Tabs().Save());
  const auto versions = ListVersions(ed.dir / "P.B60");
  ASSERT_EQ(versions.size(), 2u);
  // Versions are listed newest first. The first save put FIRST aside and the second SECOND; THIRD
  // is the file itself and no version yet.
  EXPECT_EQ(ReadText(versions[0].path), "10 SECOND\r\n");
  EXPECT_EQ(ReadText(versions[1].path), "10 FIRST\r\n");
  EXPECT_EQ(ReadText(ed.dir / "P.B60"), "10 THIRD\r\n");

  // Save as over another file keeps that file's contents too.
  WriteText(ed.dir / "OTHER.B60", "10 OTHER\r\n");
  ed.saveName = ed.Path("OTHER.B60");
  ed.form->Tabs().SaveAs();
  ASSERT_EQ(ListVersions(ed.dir / "OTHER.B60").size(), 1u);
  EXPECT_EQ(ReadText(ListVersions(ed.dir / "OTHER.B60")[0].path), "10 OTHER\r\n");

  // A file where the versions folder should be: the save still happens, the status bar tells.
  WriteText(ed.dir / "Q.B60", "10 Q\r\n");
  WriteText(ed.dir / ".versions" / "Q.B60", "in the way");
  ed.form->Tabs().LoadFile(ed.Path("Q.B60"), true);
  ed.form->Tabs().ActivePage()->SynEdit()->setText("10 NEW\r\n");
  ASSERT_TRUE(ed.form->Tabs().Save());
  EXPECT_EQ(ReadText(ed.dir / "Q.B60"), "10 NEW\r\n");
  // The save returns true in spite of this, so the status bar is where the user learns of it.
  EXPECT_TRUE(ed.form->Panel(0).startsWith("no version of Q.B60 was kept: "))
      << ed.form->Panel(0).toStdString();

  // KeepVersions=0 keeps none, quietly.
  ed.form->Options().keepVersions = 0;
  ed.form->Tabs().LoadFile(ed.Path("P.B60"), true);
  ed.form->Tabs().ActivePage()->SynEdit()->setText("10 FOURTH\r\n");
  ASSERT_TRUE(ed.form->Tabs().Save());
  // The two versions from the start of the test remain: this save added none and removed none.
  EXPECT_EQ(ListVersions(ed.dir / "P.B60").size(), 2u);
}

TEST(EditorTabs, SavingARedirectionFileReloadsTheServersTable) {
  Editor ed;
  ed.form->Tabs().LoadFile(ed.Path("Vexil2.red"), true);
  ed.form->Tabs().ActivePage()->SynEdit()->setText("*.B60 = src\r\n");
  ASSERT_TRUE(ed.form->Tabs().Save());
  // The bus gets the full path of the saved file, once for the one save.
  EXPECT_EQ(ed.bus->reloaded,
            std::vector<std::string>{ed.form->Tabs().ActiveFileName().toStdString()});
  ed.form->Tabs().LoadFile(ed.Path("P.B60"), true);
  ed.form->Tabs().Save();
  EXPECT_EQ(ed.bus->reloaded.size(), 1u);  // other files are no tables
}

TEST(EditorTabs, AChangedFileIsOfferedOnceAndADeletedOneGivesAnEmptyTab) {
  Editor ed;
  WriteText(ed.dir / "P.B60", "10 A\r\n");
  ed.form->Tabs().LoadFile(ed.Path("P.B60"), true);
  WriteText(ed.dir / "P.B60", "10 CHANGED\r\n");
  // Moves the file's time five seconds ahead, so the change is noticed even if both writes got the
  // same time stamp.
  std::filesystem::last_write_time(
      ed.dir / "P.B60", std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
  ed.bus->openFiles = 1;  // the handheld holds files open: nothing is asked
  ed.form->Tabs().CheckFileChanges();
  EXPECT_TRUE(ed.asked.isEmpty());
  ed.bus->openFiles = 0;
  ed.form->Tabs().CheckFileChanges();
  // The first check reloaded the file, as the empty answer queue gives Yes, and so took over its
  // new time. The second finds nothing to ask.
  ed.form->Tabs().CheckFileChanges();
  EXPECT_EQ(ed.asked, QStringList{"File P.B60 has changed - reload?"});
  EXPECT_EQ(ed.Text(), "10 CHANGED\r\n");

  std::filesystem::remove(ed.dir / "P.B60");
  ed.form->Tabs().CheckFileChanges();
  ed.form->Tabs().CheckFileChanges();
  // Two checks after the deletion add one question to the earlier one. The tab then keeps its name
  // but holds the text of a new BASIC file.
  EXPECT_EQ(ed.asked.size(), 2);
  EXPECT_EQ(ed.form->Tabs().ActiveFileName(), ed.Path("P.B60"));
  EXPECT_EQ(ed.Text(), "  100 ");
}

TEST(EditorTabs, AConversionErrorInACommandLineSourcePutsTheCaretOnIt) {
  // This first editor just supplies the folder and the file. It is declared before run, so the
  // source outlives the window that has it open.
  Editor ed({}, {}, [](const std::filesystem::path& d) {
    WriteText(d / "BAD.B60", "10 PRINT A\r\n20 GOTO GOTO ((\r\n");
  });
  Editor run({QString::fromStdString((ed.dir / "BAD.B60").string())});
  ASSERT_FALSE(run.form->ConsoleVisible());
  run.form->Action("CompressAction")->trigger();
  ASSERT_EQ(run.asked.size(), 1);
  EXPECT_TRUE(run.asked[0].contains("parenthesis error")) << run.asked[0].toStdString();
  int line = 0, col = 0;
  run.form->Tabs().ActivePage()->SynEdit()->getCursorPosition(&line, &col);
  // Lines count from 0, so 1 is the line with GOTO GOTO. A column above 0 shows that the caret
  // went to the error, not just to its line.
  EXPECT_EQ(line, 1);
  EXPECT_GT(col, 0);
}

TEST(EditorTabs, PrintNeedsAFileNameAndPrintsToPdf) {
  Editor ed;
  // Called directly, so that the state of the action matches the current tab at once. The start
  // tab has no file name.
  ed.form->UpdateEnables();
  EXPECT_FALSE(ed.form->Action("PrintAction")->isEnabled());
  WriteText(ed.dir / "P.B60", "10 PRINT A ! note\r\n");
  ed.form->Tabs().LoadFile(ed.Path("P.B60"), true);
  ed.form->UpdateEnables();
  EXPECT_TRUE(ed.form->Action("PrintAction")->isEnabled());
  const QString pdf = ed.Path("out.pdf");
  // Stands for the user's choice in the print dialog: it turns the printer into a PDF writer, and
  // true lets the printing go ahead.
  ed.print = [&](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(pdf);
    return true;
  };
  ed.form->Action("PrintAction")->trigger();
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.read(5) == "%PDF-");
  EXPECT_GT(f.size(), 500);
  // The tab's lexer colours the paper: PRINT navy, the line number blue, the comment green.
  f.seek(0);
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(test::PdfFillsWith(bytes, 0, 0, 128));
  EXPECT_TRUE(test::PdfFillsWith(bytes, 0, 0, 255));
  EXPECT_TRUE(test::PdfFillsWith(bytes, 0, 128, 0));
}

TEST(EditorTabs, ClosingAsksForModifiedTabsAndTheCloseRecordsTheOpenFiles) {
  // The editor's own folder goes away with it at the end of the block; this one remains for the
  // check that follows.
  TempDir keep;
  const QString ini = QString::fromStdString((keep / "Vexil2.ini").string());
  {
    Editor ed;
    WriteText(ed.dir / "A.B60", "10 A\r\n");
    WriteText(ed.dir / "B.B60", "10 B\r\n");
    ed.form->Tabs().LoadFile(ed.Path("A.B60"), true);
    ed.form->Tabs().LoadFile(ed.Path("B.B60"), true);
    ed.form->Tabs().ActivePage()->SynEdit()->append("20 X\r\n");
    // Cancel keeps the modified tab open, so both tabs are still there.
    ed.answers = {QMessageBox::Cancel};
    ed.form->Action("CloseAction")->trigger();
    EXPECT_EQ(ed.form->Tabs().PageCount(), 2);
    // No discards the change to B.B60, which is why the file must still hold its first text.
    ed.answers = {QMessageBox::No};
    ed.form->Tabs().Widget()->setCurrentIndex(0);
    ed.form->Action("CloseOtherAction")->trigger();
    EXPECT_EQ(ed.Captions(), QStringList{"A.B60"});
    EXPECT_EQ(ReadText(ed.dir / "B.B60"), "10 B\r\n");
    ed.form->Action("CloseAllAction")->trigger();
    EXPECT_EQ(ed.Captions(), QStringList{"New file"});  // one tab always stays
    // Both closed files went into the list; the untitled tab adds no entry.
    EXPECT_EQ(ed.form->Tabs().MRUList()->Items().size(), 2);
    ed.form->Tabs().LoadFile(ed.Path("B.B60"), true);
    ed.form->close();
    // The copy has to come after close(), which records the open files, and before the block ends
    // and removes the folder.
    QFile::copy(ed.Path("Vexil2.ini"), ini);
  }
  SettingsStore store(ini);
  EXPECT_TRUE(store.ReadString("Editor", "LastOpen", "").endsWith("B.B60"));
}

// A handheld on the simulated Slotbus loads "LOADED" and saves the program of the active tab.
TEST(EditorTabs, TheHandheldLoadsTheSavedActiveTabAndItsSaveReloadsIt) {
  Editor ed(
      {"%GAME%"}, "sim:%DIR%/load.sim",
      [&](const std::filesystem::path& d) {
        WriteText(d / "GAME.B60", "10 PRINT A\r\n");
        // The bus script has six commands, and their results are checked below by index: 0 asks
        // for "LOADED", 1 reads the program, 3 names "GAME" and 4 sends kProgram.
        WriteText(d / "load.sim", std::string("100 0 0 0 256 : 00 00 40 \"LOADED\"\n"
                                              "100 3 0 0 4096\n"
                                              "100 1 0 0 256\n"
                                              "100 0 0 0 256 : 00 00 80 \"GAME\"\n"
                                              "100 4 0 0 256 : ") +
                                      kProgram + "\n100 1 0 0 256\n");
      },
      [](TVexil2Form& form) {
        // The handheld asks while the tab holds an edit that is not saved yet.
        QObject::connect(&form, &TVexil2Form::openFileRequested, &form, [&form] {
          // The tab held "10 PRINT A" from the file. Putting b in its place shows whether the
          // handheld gets the saved file or the current text.
          form.Tabs().ActivePage()->SynEdit()->setText("10 print b\r\n");
        });
      });
  // Simulator() gives a pointer that is used unchecked here; the "sim:" port spec is what provides
  // the simulated bus.
  SimBus& sim = *ed.form->BusControl().Bus().Simulator();
  // Waits for all six results, since the indexes used below go up to 4 and the handheld's save
  // must be over.
  ASSERT_TRUE(Await([&] { return sim.Outcomes().size() >= 6; }, 15000));
  // The edit went to disk before the handheld got its program: B, not A.
  const std::vector<uint8_t> sent = sim.Outcomes()[1].data;
  // The variable's letter is sent with its high bit set: B is 0x42 and gives 0xC2, A is 0x41 and
  // would give 0xC1.
  EXPECT_NE(std::find(sent.begin(), sent.end(), 0xC2), sent.end());
  EXPECT_EQ(std::find(sent.begin(), sent.end(), 0xC1), sent.end());
  EXPECT_EQ(sim.Outcomes()[4].status, 0);
  // The handheld's save brings the program with A back. The tab may reload after the last bus
  // command, so the text is awaited and not read at once.
  ASSERT_TRUE(Await([&] { return ed.Text().contains("PRINT A"); }));
  // The reload replaces the text without marking it as an edit, and the tab still belongs to
  // GAME.B60.
  EXPECT_FALSE(ed.form->Tabs().ActivePage()->Modified());
  EXPECT_EQ(ed.form->Tabs().ActiveFileName(), ed.Path("GAME.B60"));
}

}  // namespace
}  // namespace vexil::app
