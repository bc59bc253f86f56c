// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/completion.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QKeyEvent>
#include <string_view>

namespace vexil::app {

// Watches one editor for Ctrl+Space and drives Scintilla's own autocompletion list. Attach moves
// the event filter from editor to editor, eventFilter catches the key, and Execute finds the word
// before the caret, filters words_ by it and opens the list. Scintilla then handles choosing and
// inserting.
CompletionProposal::CompletionProposal(QObject* parent) : QObject(parent) {}

CompletionProposal::~CompletionProposal() {
  Attach(nullptr);
}

void CompletionProposal::Attach(QsciScintilla* editor) {
  if (editor_ == editor) return;
  // editor_ is a QPointer and turns null when the editor is destroyed, so only a living editor is
  // told to close its list and drop the filter.
  if (editor_) {
    editor_->SendScintilla(QsciScintillaBase::SCI_AUTOCCANCEL);
    editor_->removeEventFilter(this);
  }
  editor_ = editor;
  if (editor_) editor_->installEventFilter(this);
}

bool CompletionProposal::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The modifiers must be exactly Ctrl; Ctrl+Shift+Space goes on to the editor.
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::ControlModifier) {
      Execute();
      // The key is consumed even when no word matched, so that no blank is typed.
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

bool CompletionProposal::Execute() {
  QsciScintilla* ed = editor_;
  if (!ed) return false;
  using B = QsciScintillaBase;
  const long pos = ed->SendScintilla(B::SCI_GETCURRENTPOS);
  // The word before the caret, made of the language's own word characters ("ST-", "x~t").
  const char* wordChars = ed->lexer() ? ed->lexer()->wordCharacters() : nullptr;
  // Positions count bytes, not characters. With the caret at 10 behind "ST-" and '-' a word
  // character, start ends at 7. With no word before the caret the prefix is empty and the whole
  // word list is offered.
  long start = pos;
  if (wordChars) {
    const std::string_view chars(wordChars);
    while (start > 0) {
      const auto c = static_cast<char>(
          ed->SendScintilla(B::SCI_GETCHARAT, static_cast<unsigned long>(start - 1)));
      if (c == 0 || chars.find(c) == std::string_view::npos) break;
      --start;
    }
  } else {
    start = ed->SendScintilla(B::SCI_WORDSTARTPOSITION, static_cast<unsigned long>(pos),
                              static_cast<long>(true));
  }
  const QString prefix = ed->text(static_cast<int>(start), static_cast<int>(pos));
  QStringList matches;
  for (const QString& w : words_)
    if (w.startsWith(prefix, Qt::CaseInsensitive)) matches << w;
  if (matches.isEmpty()) return false;
  // Words may hold blanks (token extension texts), so the list is separated by line feeds.
  const QByteArray list = matches.join('\n').toUtf8();
  ed->SendScintilla(B::SCI_AUTOCSETSEPARATOR, static_cast<unsigned long>('\n'));
  ed->SendScintilla(B::SCI_AUTOCSETIGNORECASE, 1UL);
  ed->SendScintilla(B::SCI_AUTOCSETCASEINSENSITIVEBEHAVIOUR,
                    static_cast<unsigned long>(B::SC_CASEINSENSITIVEBEHAVIOUR_IGNORECASE));
  // Scintilla trusts this order and does not sort, so words_ must arrive sorted.
  ed->SendScintilla(B::SCI_AUTOCSETORDER, static_cast<unsigned long>(B::SC_ORDER_PRESORTED));
  ed->SendScintilla(B::SCI_AUTOCSETMAXHEIGHT, static_cast<unsigned long>(kVisibleLines));
  ed->SendScintilla(B::SCI_AUTOCSETFILLUPS, kEndCharacters);
  // A single match is still shown and not inserted unasked.
  ed->SendScintilla(B::SCI_AUTOCSETCHOOSESINGLE, 0UL);
  ed->SendScintilla(B::SCI_AUTOCSETAUTOHIDE, 1UL);
  // The first argument is the number of bytes already typed, which Scintilla matches against the
  // list.
  ed->SendScintilla(B::SCI_AUTOCSHOW, static_cast<unsigned long>(pos - start), list.constData());
  return ed->SendScintilla(B::SCI_AUTOCACTIVE) != 0;
}

}  // namespace vexil::app
