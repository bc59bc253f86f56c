// SPDX-License-Identifier: GPL-3.0-or-later
// Search and replace on the active editor.

#include <Qsci/qsciscintilla.h>

#include <QApplication>

#include "app/editor_tabs.h"
#include "app/main_window.h"
#include "app/tab_page.h"
#include "app/window_dialogs.h"

namespace vexil::app {

// Runs find and replace on the active page with the settings kept in search_. SearchReplaceExecute
// fills a dialog from a copy of them, stores the answer once it is accepted and hands over to
// DoSearch, which reads search_ afresh and so can repeat the stored search without a dialog.
// searchFromCaret_ decides where a search begins: the dialog sets it for its own run, and it is
// turned on afterwards so that a repeat goes on from the caret. With no active page or no search
// text, nothing is searched.
void TVexil2Form::SearchReplaceExecute(bool replace) {
  WriteStatusBar(QString(), false);
  TMyTabSheet* page = tabs_->ActivePage();
  if (!page) return;
  std::unique_ptr<TTextSearchDialog> dialog = replace ? std::make_unique<TTextReplaceDialog>(this)
                                                      : std::make_unique<TTextSearchDialog>(this);
  SearchState offered = search_;
  offered.searchText = TextAtCaret(*page->SynEdit());
  offered.fromCaret = searchFromCaret_;  // on once a search has run
  dialog->Load(offered);
  if (!dialogs_->Search(*dialog)) return;
  dialog->Store(search_);
  searchFromCaret_ = search_.fromCaret;
  if (search_.searchText.isEmpty()) return;
  DoSearch(replace, search_.backwards);
  searchFromCaret_ = true;
}

void TVexil2Form::DoSearch(bool replace, bool backwards) {
  WriteStatusBar(QString(), false);
  TMyTabSheet* page = tabs_->ActivePage();
  if (!page || search_.searchText.isEmpty()) return;
  QsciScintilla& e = *page->SynEdit();
  const QString& what = search_.searchText;
  const bool re = search_.regularExpression;
  const bool cs = search_.caseSensitive, wo = search_.wholeWords;
  if (replace && search_.replaceText.isEmpty() &&
      dialogs_->Message(QString("Replace every \"%1\" with nothing?").arg(what),
                        BoxKind::Confirmation,
                        QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  bool found = false;
  if (search_.selectedOnly && e.hasSelectedText()) {
    found = e.findFirstInSelection(what, re, cs, wo, !backwards);
  } else {
    int line = -1, index = -1;  // from the caret
    if (!searchFromCaret_) {
      line = backwards ? std::max(0, e.lines() - 1) : 0;
      index = backwards ? e.lineLength(line) : 0;
    }
    found = e.findFirst(what, re, cs, wo, false, !backwards, line, index);
  }
  if (found && replace) {
    // Every match in the scope as one undo step; each replacement counts once, however it reads.
    const int limit = e.length() + 1;
    int replaced = 0;
    e.beginUndoAction();
    // The limit is taken before the first replacement: a 5-byte text allows at most 6 rounds, so a
    // pattern that matches empty text cannot keep the loop running.
    for (; found && replaced < limit; ++replaced) {
      e.replace(search_.replaceText);
      found = e.findNext();
    }
    e.endUndoAction();
    WriteStatusBar(
        QString(replaced == 1 ? "1 match replaced" : "%1 matches replaced").arg(replaced), true);
    return;
  }
  if (found) return;
  QApplication::beep();
  WriteStatusBar("Search text not found", false);
  int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
  e.getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
  // getSelection gives -1 when nothing is selected; the caret then stays where it is.
  if (lineFrom < 0) return;
  if (backwards)
    e.setCursorPosition(lineFrom, indexFrom);
  else
    e.setCursorPosition(lineTo, indexTo);
}

}  // namespace vexil::app
