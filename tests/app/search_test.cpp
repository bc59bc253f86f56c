// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QRadioButton>

#include "app/main_window.h"
#include "app/search_dialog.h"
#include "app/tab_page.h"
#include "tests/app/no_bus.h"
#include "tests/app/scripted_dialogs.h"
#include "tests/support/support.h"

namespace vexil::app {
namespace {

// Checks searching at three levels: the text taken from the caret, the history carried from dialog
// to dialog in a SearchState, and whole searches run through the window's actions. For the last,
// SearchWindow plays the user: triggering an action reaches its search function, which notes the
// caret check box, lets the test's answer fill in the dialog and accepts it. The form keeps its
// search state between actions, so a later one builds on what an earlier one left.
TEST(SearchDialog, TheCaretOffersASelectionOnOneLineElseItsWord) {
  QsciScintilla e;
  e.setText("alpha beta\ngamma delta");
  e.setSelection(0, 6, 0, 10);
  EXPECT_EQ(TextAtCaret(e), "beta");
  e.setSelection(0, 6, 1, 2);  // over two lines: the caret ends in "gamma"
  EXPECT_EQ(TextAtCaret(e), "gamma");
  e.setCursorPosition(1, 5);
  // Equal ends make an empty selection. The caret stands just behind "gamma" (columns 0 to 4), and
  // the word it touches on the left still counts.
  e.setSelection(1, 5, 1, 5);
  EXPECT_EQ(TextAtCaret(e), "gamma");
}

TEST(SearchDialog, HistoryKeepsTenNewestFirstWithoutRepeats) {
  // Each call of enter uses a new dialog, so s alone carries the history from one to the next.
  SearchState s;
  const auto enter = [&s](const QString& text) {
    TTextReplaceDialog d(nullptr);
    d.Load(s);
    d.SetSearchText(text);
    d.SetReplaceText(text + "!");
    d.accept();
    d.Store(s);
  };
  enter("one");
  enter("two");
  // A known text moves to the front instead of being added: {two, one} becomes {one, two}.
  enter("one");
  EXPECT_EQ(s.searchHistory, QStringList({"one", "two"}));
  EXPECT_EQ(s.replaceHistory, QStringList({"one!", "two!"}));
  // Of the texts t0 to t11 the ten newest stay, t11 down to t2; "one", "two", t0 and t1 drop off
  // the end.
  for (int i = 0; i < 12; ++i)
    enter(QString("t%1").arg(i));
  ASSERT_EQ(s.searchHistory.size(), 10);
  EXPECT_EQ(s.searchHistory.front(), "t11");
  EXPECT_EQ(s.searchHistory.back(), "t2");
  enter("");  // an empty text changes nothing
  EXPECT_EQ(s.searchHistory.front(), "t11");
}

using test::NoBus;

// A window with one tab; the search dialog is answered by the test.
struct SearchWindow {
  vexil::test::TempDir dir;
  // Left empty, the dialog is accepted just as it was offered.
  std::function<void(TTextSearchDialog&)> answer;
  // One entry for each dialog shown, taken before answer can change the check box.
  std::vector<bool> offeredFromCaret;
  // Declared last and so destroyed first: the members its dialog function uses outlive the window.
  std::unique_ptr<TVexil2Form> form;

  explicit SearchWindow(const QString& text) {
    FormSetup setup;
    setup.settingsFile = QString::fromStdString((dir / "Vexil2.ini").string());
    setup.bus = std::make_unique<NoBus>();
    setup.libraryFolder = dir / "no-library";
    auto dialogs = test::ScriptedDialogs::AnsweringOk();
    // The function keeps this, so the object must stay where it was built for as long as the form
    // lives.
    dialogs->search = [this](TTextSearchDialog& d) {
      offeredFromCaret.push_back(d.findChild<QCheckBox*>("cbSearchFromCursor")->isChecked());
      if (answer) answer(d);
      d.accept();
      return true;
    };
    setup.dialogs = std::move(dialogs);
    form = std::make_unique<TVexil2Form>(std::move(setup));
    form->show();
    QCoreApplication::processEvents();
    Editor().setText(text);
  }
  QsciScintilla& Editor() { return *form->Tabs().ActivePage()->SynEdit(); }
  // Line and column of the start, then of the end; QScintilla sets all four to -1 when nothing is
  // selected.
  std::array<int, 4> Selection() {
    std::array<int, 4> s{};
    Editor().getSelection(&s[0], &s[1], &s[2], &s[3]);
    return s;
  }
};

TEST(Search, FindNextAfterABackwardSearchGoesForward) {
  SearchWindow w("foo foo foo");
  // Column 7 is the end of the second foo, so the backward search hits columns 4 to 7. Had the
  // direction been kept, the next hit would be 0 to 3 and not 8 to 11.
  w.Editor().setCursorPosition(0, 7);
  w.answer = [](TTextSearchDialog& d) {
    d.SetSearchText("foo");
    d.findChild<QCheckBox*>("cbSearchFromCursor")->setChecked(true);
    d.findChild<QRadioButton*>("rbBackward")->setChecked(true);
  };
  w.form->Action("FindAction")->trigger();
  EXPECT_EQ(w.Selection(), (std::array{0, 4, 0, 7}));
  w.form->Action("FindNextAction")->trigger();
  EXPECT_EQ(w.Selection(), (std::array{0, 8, 0, 11}));
  w.form->Action("FindNextAction")->trigger();  // nothing further: the selection collapses
  EXPECT_EQ(w.form->Panel(0), "Search text not found");
  EXPECT_EQ(w.Selection(), (std::array{-1, -1, -1, -1}));
}

TEST(Search, TheSecondSearchStartsFromTheCaret) {
  SearchWindow w("foo 1\nfoo 2\nfoo 3\n");
  w.Editor().setCursorPosition(1, 5);
  w.answer = [](TTextSearchDialog& d) { d.SetSearchText("foo"); };
  w.form->Action("FindAction")->trigger();  // from caret off: from the start
  EXPECT_EQ(w.Selection(), (std::array{0, 0, 0, 3}));
  w.Editor().setCursorPosition(1, 5);
  w.form->Action("FindAction")->trigger();
  EXPECT_EQ(w.offeredFromCaret, (std::vector{false, true}));
  EXPECT_EQ(w.Selection(), (std::array{2, 0, 2, 3}));
}

TEST(Search, ReplaceReplacesEveryMatchWithoutAsking) {
  SearchWindow w("a foo b FOO c foo");
  w.answer = [](TTextSearchDialog& d) {
    d.SetSearchText("foo");
    // The cast is not checked at run time; it relies on ReplaceAction bringing up a
    // TTextReplaceDialog. The new text contains the search text, so three replacements for three
    // matches show that inserted text is not searched again.
    static_cast<TTextReplaceDialog&>(d).SetReplaceText("foofoo");
  };
  w.form->Action("ReplaceAction")->trigger();
  EXPECT_EQ(w.Editor().text(), "a foofoo b foofoo c foofoo");
  EXPECT_EQ(w.form->Search().replaceHistory, QStringList{"foofoo"});
}

}  // namespace
}  // namespace vexil::app
