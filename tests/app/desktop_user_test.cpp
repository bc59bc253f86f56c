// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a desktop user meets it: quitting keeps unsaved text unless told otherwise,
// Replace-all is one step, Open makes new files, Esc closes lists, the usual keys and drops.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <deque>
#include <functional>

#include "app/crt_widget.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/search_dialog.h"
#include "app/settings_store.h"
#include "tests/app/no_bus.h"
#include "tests/app/scripted_dialogs.h"
#include "tests/support/support.h"

namespace vexil::app {
namespace {

using vexil::test::ReadText;
using vexil::test::TempDir;
using vexil::test::WriteText;

// Runs step on each modal dialog the next command opens, until step returns false.
void OnEachModalDialog(std::function<bool(QWidget&)> step) {
  // A modal dialog runs its own event loop inside the command that opens it, so the test's next
  // statement waits until the dialog is gone. A timer still fires in that loop and can reach the
  // dialog. Call this before the command, and let step return false in the end, or the timer, a
  // child of qApp, goes on polling.
  auto* poll = new QTimer(qApp);
  auto last = std::make_shared<QPointer<QWidget>>();
  // The lambda holds a shared QPointer, which turns null when its dialog is destroyed. A later
  // dialog that happens to get the same address therefore still counts as a new one.
  QObject::connect(poll, &QTimer::timeout, [poll, last, step] {
    QWidget* dialog = QApplication::activeModalWidget();
    // Ticks before the dialog is visible, or after it has been handled, do nothing. The dialog is
    // recorded before step runs, so events processed inside step cannot start step on it a second
    // time.
    if (!dialog || !dialog->isVisible() || dialog == last->data()) return;
    *last = dialog;
    // The timer is still emitting timeout here, so it is deleted later and not on the spot.
    if (!step(*dialog)) poll->deleteLater();
  });
  poll->start(10);
}

// The form is declared last and so destroyed first, while the temporary folder and the answers
// that its dialog hooks reach through this still exist.
struct Window {
  TempDir dir;
  std::deque<QMessageBox::StandardButton> answers;  // the message boxes', in order
  QStringList asked;
  // Holds one entry for each message box, at the same index as its text in asked.
  std::vector<QMessageBox::StandardButtons> offered;
  bool onScreen = false;  // the message boxes are Qt's own, driven by the test
  std::function<bool(QPrinter&)> print;
  std::function<void(TTextSearchDialog&)> search;
  // Not owned: the object itself is moved into the setup that the form takes. Tests use this
  // pointer to replace single hooks while the form is running.
  test::ScriptedDialogs* dialogs = nullptr;
  std::unique_ptr<TVexil2Form> form;

  Window() {
    FormSetup setup;
    setup.settingsFile = QString::fromStdString((dir / "Vexil2.ini").string());
    setup.logPath = (dir / "Vexil2.log").string();
    setup.bus = std::make_unique<test::NoBus>();
    setup.libraryFolder = dir / "no-library";
    auto scripted = std::make_unique<test::ScriptedDialogs>();
    // The raw pointer has to be taken before the move below empties scripted.
    dialogs = scripted.get();
    scripted->message = [this](const QString& text, BoxKind kind,
                               QMessageBox::StandardButtons buttons) {
      // Text and buttons are recorded before the mode is looked at, so boxes shown on screen are
      // counted as well.
      asked << text;
      offered.push_back(buttons);
      if (onScreen) return CenteredMessageBox(text, kind, buttons);
      // With no answer queued the box counts as answered with OK. A test that needs another button
      // must queue it before the command; {Discard, Cancel} gives Discard to the first box and
      // Cancel to the second.
      if (answers.empty()) return QMessageBox::Ok;
      const QMessageBox::StandardButton b = answers.front();
      answers.pop_front();
      return b;
    };
    // Without a print hook the result is false, and no hook is called.
    scripted->printEditor = [this](QPrinter& p, bool) { return print && print(p); };
    scripted->search = [this](TTextSearchDialog& d) {
      // The dialog is accepted after the hook, so a test only fills in the fields.
      if (search) search(d);
      d.accept();
      return true;
    };
    setup.dialogs = std::move(scripted);
    form = std::make_unique<TVexil2Form>(std::move(setup));
    form->show();
    QCoreApplication::processEvents();
  }
  QString Path(const char* name) const { return QString::fromStdString((dir / name).string()); }
  // Returns the editor of the page that is active at the moment of the call, so it must be called
  // again after another file is loaded.
  TabEditor& Editor() { return *form->Tabs().ActivePage()->SynEdit(); }
};

TEST(DesktopUser, QuitWithUnsavedTextAsksSaveDiscardCancelAndEscKeepsTheProgram) {
  Window w;
  w.form->ShowEditor();
  w.Editor().setFocus();
  QTest::keyClicks(&w.Editor(), "10 PRINT A");
  ASSERT_TRUE(w.form->Tabs().ActivePage()->Modified());
  // Esc at Qt's own question box.
  w.onScreen = true;
  // The poll must be running before close(), which does not return until the box is answered. Esc
  // in a QMessageBox presses its Cancel button when it has one.
  OnEachModalDialog([](QWidget& box) {
    QTest::keyClick(&box, Qt::Key_Escape);
    return false;
  });
  EXPECT_FALSE(w.form->close());
  ASSERT_EQ(w.offered.size(), 1U);
  EXPECT_EQ(w.offered[0], QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
  // A refused close must also leave the closing state unset, or the form would count as on its way
  // out while the user goes on typing.
  EXPECT_FALSE(w.form->Closing());
  EXPECT_TRUE(w.Editor().text().contains("10 PRINT A"));
  EXPECT_TRUE(w.form->Tabs().ActivePage()->Modified());
  // Cancel the same; Save with the save dialog cancelled too.
  w.onScreen = false;
  w.answers = {QMessageBox::Cancel};
  EXPECT_FALSE(w.form->close());
  w.answers = {QMessageBox::Save};
  // An empty name is how the save dialog reports a cancel. Choosing Save and then giving no name
  // must stop the quit, as nothing has been written.
  w.dialogs->saveFile = [](const QString&, const QString&, const QString&) { return QString(); };
  EXPECT_FALSE(w.form->close());
  EXPECT_EQ(w.form->Tabs().PageCount(), 1);
  EXPECT_TRUE(w.Editor().text().contains("10 PRINT A"));
  // Save with a name writes the text, and the program ends.
  const QString name = w.Path("KEPT.B60");
  w.dialogs->saveFile = [&](const QString&, const QString&, const QString&) { return name; };
  w.answers = {QMessageBox::Save};
  EXPECT_TRUE(w.form->close());
  EXPECT_NE(ReadText(w.dir / "KEPT.B60").find("10 PRINT A"), std::string::npos);
}

// Quitting first collects the answers for both tabs and acts on the discards only when no tab
// cancels. A is discarded and B cancelled in the first round, so A must still be modified
// afterwards.
TEST(DesktopUser, QuitAsksEveryModifiedTabAndACancelLaterKeepsTheEarlierDiscard) {
  Window w;
  WriteText(w.dir / "A.B60", "10 A\r\n");
  WriteText(w.dir / "B.B60", "10 B\r\n");
  w.form->Tabs().LoadFile(w.Path("A.B60"), true);
  w.Editor().append("20 X\r\n");
  w.form->Tabs().LoadFile(w.Path("B.B60"), true);
  w.Editor().append("20 Y\r\n");
  w.answers = {QMessageBox::Discard, QMessageBox::Cancel};
  EXPECT_FALSE(w.form->close());
  EXPECT_TRUE(w.form->Tabs().Page(0)->Modified());  // asked again at the next quit
  // In the second round A is discarded and B saved. B already has a file name, so no save dialog
  // is scripted for it.
  w.answers = {QMessageBox::Discard, QMessageBox::Save};
  // asked grows over the whole test; without the clear, the two questions of the first round would
  // be counted too.
  w.asked.clear();
  EXPECT_TRUE(w.form->close());
  EXPECT_EQ(w.asked.size(), 2);  // the close itself asks nothing more
  // A keeps its old contents on disk and B gains its second line. The exact comparison also checks
  // that the CR LF line ends survive the save.
  EXPECT_EQ(ReadText(w.dir / "A.B60"), "10 A\r\n");
  EXPECT_EQ(ReadText(w.dir / "B.B60"), "10 B\r\n20 Y\r\n");
}

TEST(DesktopUser, ReplaceAllIsOneUndoStepSaysHowManyAndAsksBeforeDeleting) {
  Window w;
  w.Editor().setText("a foo b foo c foo");
  w.search = [](TTextSearchDialog& d) {
    d.SetSearchText("foo");
    // The hook receives the base class. The cast is valid because ReplaceAction opens the replace
    // dialog; a hook for a plain search must not do this.
    static_cast<TTextReplaceDialog&>(d).SetReplaceText("x");
  };
  w.form->Action("ReplaceAction")->trigger();
  EXPECT_EQ(w.Editor().text(), "a x b x c x");
  EXPECT_EQ(w.form->Panel(0), "3 matches replaced");
  // A single undo has to bring back all three matches. If each replacement were its own step, only
  // the last foo would return.
  w.Editor().undo();
  EXPECT_EQ(w.Editor().text(), "a foo b foo c foo");

  // An empty replacement: No leaves the text, Yes deletes.
  w.search = [](TTextSearchDialog& d) {
    d.SetSearchText("foo");
    static_cast<TTextReplaceDialog&>(d).SetReplaceText("");
    // Turned off so that the search covers the text from its start, wherever the steps before have
    // left the cursor.
    d.findChild<QCheckBox*>("cbSearchFromCursor")->setChecked(false);
  };
  w.answers = {QMessageBox::No};
  w.form->Action("ReplaceAction")->trigger();
  EXPECT_EQ(w.Editor().text(), "a foo b foo c foo");
  ASSERT_FALSE(w.asked.isEmpty());
  EXPECT_EQ(w.asked.back(), "Replace every \"foo\" with nothing?");
  w.answers = {QMessageBox::Yes};
  w.form->Action("ReplaceAction")->trigger();
  // Only the word goes and the spaces on both sides stay: "a foo b" becomes "a  b" with two
  // spaces, and the text ends in one.
  EXPECT_EQ(w.Editor().text(), "a  b  c ");

  // The regular-expression box: the pattern matches as one.
  w.Editor().setText("10 A\n20 B\n30 C");
  w.search = [](TTextSearchDialog& d) {
    // The anchor must match at the start of each line and not only at the start of the text, so
    // three lines give three replacements.
    d.SetSearchText("^[0-9]+");
    static_cast<TTextReplaceDialog&>(d).SetReplaceText("N");
    d.findChild<QCheckBox*>("cbRegularExpression")->setChecked(true);
    d.findChild<QCheckBox*>("cbSearchFromCursor")->setChecked(false);
  };
  w.form->Action("ReplaceAction")->trigger();
  EXPECT_EQ(w.Editor().text(), "N A\nN B\nN C");
}

TEST(DesktopUser, TabInTheReplaceDialogGoesFromTheSearchTextToTheReplacement) {
  TTextReplaceDialog d(nullptr);
  d.show();
  d.activateWindow();
  // Keyboard focus exists only in an active window, so the Tab key would prove nothing before this
  // wait succeeds.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  auto* search = d.findChild<QComboBox*>("cbSearchText");
  auto* replace = d.findChild<QComboBox*>("cbReplaceText");
  search->setFocus();
  QTest::keyClick(search, Qt::Key_Tab);
  QWidget* focused = QApplication::focusWidget();
  // An editable combo box contains a line edit, so the focus may be on the box or on a direct
  // child of it.
  EXPECT_TRUE(focused == replace || (focused && focused->parentWidget() == replace));
}

TEST(DesktopUser, OpenWithANewNameOpensANewTab) {
  Window w;
  OnEachModalDialog([&](QWidget& dialog) {
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    // fileNameEdit is the object name of the name field in Qt's own file dialog. A modal window
    // without that field is passed over, and the poll waits for the next one.
    if (!edit) return true;
    auto* fd = qobject_cast<QFileDialog*>(&dialog);
    // The name typed below is relative, so the dialog must stand in the temporary folder for
    // NEW.B60 to land there.
    if (fd) fd->setDirectory(w.Path(""));
    edit->setText("NEW.B60");
    QTest::keyClick(edit, Qt::Key_Return);
    return false;
  });
  w.form->Action("OpenAction")->trigger();
  ASSERT_EQ(w.form->Tabs().PageCount(), 1);
  EXPECT_EQ(w.form->Tabs().ActiveFileName(), w.Path("NEW.B60"));
  // The title may carry a '*' for modified text, which does not matter here and is taken out
  // before comparing.
  EXPECT_EQ(w.form->Tabs().Widget()->tabText(0).remove('*').trimmed(), "NEW.B60");
  EXPECT_TRUE(w.asked.filter("not found").isEmpty());
}

TEST(DesktopUser, PrintProposesAPdfOfTheSourcesNameBesideIt) {
  Window w;
  WriteText(w.dir / "GAME.B60", "10 PRINT A\r\n");
  w.form->Tabs().LoadFile(w.Path("GAME.B60"), true);
  QString docName, output;
  w.print = [&](QPrinter& p) {
    docName = p.docName();
    output = p.outputFileName();
    // The hook only reads the printer's settings; false reports that nothing was printed.
    return false;
  };
  w.form->Action("PrintAction")->trigger();
  EXPECT_EQ(docName, "GAME");
  // The PDF path is checked only on a system without printers. Where one is installed, the output
  // file may differ.
  if (QPrinterInfo::availablePrinterNames().isEmpty()) {
    EXPECT_EQ(output, w.Path("GAME.pdf"));
  }
}

TEST(DesktopUser, EscClosesTheCompletionListAndStaysInTheEditor) {
  Window w;
  WriteText(w.dir / "A.B60", "10 PR\r\n");
  w.form->Tabs().LoadFile(w.Path("A.B60"), true);
  TabEditor& e = w.Editor();
  e.setFocus();
  e.setCursorPosition(0, 5);
  QTest::keyClick(&e, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_TRUE(e.isListActive());
  // The open list has to take the first Esc for itself; if the key also reached the window, the
  // console would show at once.
  QTest::keyClick(&e, Qt::Key_Escape);
  EXPECT_FALSE(e.isListActive());
  EXPECT_FALSE(w.form->ConsoleVisible());
  QTest::keyClick(&e, Qt::Key_Escape);  // no list: to the console
  EXPECT_TRUE(w.form->ConsoleVisible());
}

TEST(DesktopUser, NewCloseAndRedoAreInTheMenusWithTheirUsualKeys) {
  Window w;
  struct Row {
    const char* id;
    QList<QKeySequence> keys;
  } rows[] = {
      {"NewFileAction", {QKeySequence("Ctrl+N")}},
      {"CloseFileAction", {QKeySequence("Ctrl+W")}},
      {"RedoAction", {QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}},
  };
  QList<QAction*> inMenus;
  // Collects the direct entries of each menu in the bar. An action that sits inside a submenu
  // would not be found by the check below.
  for (QAction* title : w.form->menuBar()->actions())
    if (title->menu()) inMenus += title->menu()->actions();
  for (const Row& r : rows) {
    QAction* a = w.form->Action(r.id);
    ASSERT_NE(a, nullptr) << r.id;
    // The lists are compared in order, and Qt shows the first shortcut beside the menu entry:
    // Ctrl+Shift+Z for Redo.
    EXPECT_EQ(a->shortcuts(), r.keys) << r.id;
    EXPECT_TRUE(inMenus.contains(a)) << r.id;
  }
  // Redo's keys in the editor, and Ctrl+W closes the tab.
  WriteText(w.dir / "A.B60", "10 A\r\n");
  w.form->Tabs().LoadFile(w.Path("A.B60"), true);
  TabEditor& e = w.Editor();
  e.setFocus();
  e.setCursorPosition(0, 4);
  QTest::keyClicks(&e, "B");
  QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(e.text(), "10 A\r\n");
  QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(e.text(), "10 AB\r\n");
  // Undone once more so that Ctrl+Y has something to redo; otherwise the text would match without
  // the key doing anything.
  QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(&e, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(e.text(), "10 AB\r\n");
  // The page still holds the typed B, which is not in the file, so a No is ready for a question
  // about saving.
  w.answers = {QMessageBox::No};
  QTest::keyClick(&e, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(w.form->Tabs().IndexOfFile(w.Path("A.B60")), -1);
}

TEST(DesktopUser, FilesDroppedOnTheConsoleOpenInTabs) {
  Window w;
  WriteText(w.dir / "D.B60", "10 D\r\n");
  ASSERT_TRUE(w.form->ConsoleVisible());
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(w.Path("D.B60"))});
  CrtWidget& console = w.form->Console();
  // The events are sent straight to the console without a real drag. They keep only a pointer to
  // data, which must outlive both.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&console, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&console, &drop);
  EXPECT_GE(w.form->Tabs().IndexOfFile(w.Path("D.B60")), 0);
  EXPECT_EQ(w.Editor().text(), "10 D\r\n");
  EXPECT_FALSE(w.form->ConsoleVisible());
}

TEST(DesktopUser, TheUpdateServerAndItsCertificateAreSettingsOfTheOptionsMenu) {
  Window w;
  // The input hook takes one entry for each call and does not check for an empty queue, so there
  // must be one for each prompt.
  std::deque<QString> typed{"http://updates.example.org/", "https://updates.example.org/rel/"};
  w.dialogs->input = [&](const QString&, const QString&, const QString&) -> std::optional<QString> {
    const QString t = typed.front();
    typed.pop_front();
    return t;
  };
  w.form->Action("UpdateServerAction")->trigger();  // plain http: refused, said, not kept
  ASSERT_EQ(w.asked.size(), 1);
  EXPECT_NE(w.form->Settings().updateUrl, "http://updates.example.org/");
  w.form->Action("UpdateServerAction")->trigger();
  EXPECT_EQ(w.form->Settings().updateUrl, "https://updates.example.org/rel/");
  // Read through a separate store from the file while the form is still open, so the address must
  // be written when it is set and not only at quit.
  EXPECT_EQ(SettingsStore(w.Path("Vexil2.ini")).ReadString("Options", "UpdateURL", ""),
            "https://updates.example.org/rel/");

  // A file that holds no certificate is refused.
  WriteText(w.dir / "not-a.pem", "hello\n");
  QString chosen = w.Path("not-a.pem");
  w.dialogs->openFile = [&](const QString&, const QString&) { return chosen; };
  w.asked.clear();
  w.form->Action("UpdateCertificateAction")->trigger();
  ASSERT_EQ(w.asked.size(), 1);
  EXPECT_TRUE(w.asked[0].contains("holds no certificate"));
  // The refused file must leave the setting as it was, which is empty here.
  EXPECT_TRUE(w.form->Settings().updateCa.isEmpty());
}

TEST(DesktopUser, F1OpensTheBuiltInGuideAndTheHelpMenuHoldsItWithTheBugReport) {
  Window w;
  QAction* guide = w.form->Action("UserGuideAction");
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->shortcut(), QKeySequence(Qt::Key_F1));
  auto* help = w.form->menuBar()->findChild<QMenu*>("HelpMenu");
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->actions().contains(guide));
  EXPECT_TRUE(help->actions().contains(w.form->Action("BugReportAction")));
  guide->trigger();
  auto* browser = w.form->findChild<QTextBrowser*>("UserGuideBrowser");
  ASSERT_NE(browser, nullptr);
  // The form finds the browser among its own descendants, while window() gives the top-level
  // window the browser sits in, and that one must be showing.
  EXPECT_TRUE(browser->window()->isVisible());
  const QString text = browser->toPlainText();
  for (const char* part : {"Getting connected", "The console", "The editor", "The devices",
                           "Settings", "Troubleshooting", "vexil doctor"})
    EXPECT_TRUE(text.contains(part)) << part;
  guide->trigger();  // the one window again
  EXPECT_EQ(w.form->findChildren<QTextBrowser*>("UserGuideBrowser").size(), 1);
}

}  // namespace
}  // namespace vexil::app
