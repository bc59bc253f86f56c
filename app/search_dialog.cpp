// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/search_dialog.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vexil::app {
namespace {

// Cap applied by Store. A box may briefly hold one entry more: ten old ones and a new text make
// eleven, and the oldest is dropped when the state is written.
constexpr int kHistory = 10;

QStringList Items(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i)
    items << box.itemText(i);
  return items;
}

// The edit text is set last because adding items to an emptied combo box selects the first one and
// shows it in the edit field.
void Fill(QComboBox& box, const QStringList& history, const QString& text) {
  box.clear();
  box.addItems(history);
  box.setEditText(text);
}

// Takes a copy of the text before the refill, since Fill clears the box. With an empty text the
// list stays as it was and the edit field stays empty.
void PutBoxOnTop(QComboBox& box) {
  const QString text = box.currentText();
  QStringList items = Items(box);
  vexil::app::PutOnTop(items, text);
  Fill(box, items, text);
}

}  // namespace

// Removing before prepending keeps each text once: with a, b, c in the list, c gives c, a, b. The
// comparison is case-sensitive. text must not refer to an element of history, because removeAll
// would destroy it before it is prepended.
void PutOnTop(QStringList& history, const QString& text) {
  if (text.isEmpty()) return;
  history.removeAll(text);
  history.prepend(text);
}

// A selection over several lines is not offered; the word at the caret is used instead, and the
// result is empty when no word is there.
QString TextAtCaret(QsciScintilla& editor) {
  int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
  editor.getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
  if (editor.hasSelectedText() && lineFrom == lineTo) return editor.selectedText();
  int line = 0, index = 0;
  editor.getCursorPosition(&line, &index);
  return editor.wordAtLineIndex(line, index);
}

TTextSearchDialog::TTextSearchDialog(QWidget* owner) : QDialog(owner) {
  setObjectName("TextSearchDialog");
  setWindowTitle("Search Text");
  top_ = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  cbSearchText = new QComboBox(this);
  cbSearchText->setObjectName("cbSearchText");
  cbSearchText->setEditable(true);
  // NoInsert stops the combo box from adding texts by itself on Enter, so the history changes
  // through PutBoxOnTop.
  cbSearchText->setInsertPolicy(QComboBox::NoInsert);
  cbSearchText->setMinimumWidth(260);
  auto* label = new QLabel("&Search for:", this);
  label->setBuddy(cbSearchText);
  form->addRow(label, cbSearchText);
  top_->addLayout(form);

  auto* options = new QGroupBox("Options", this);
  auto* ol = new QVBoxLayout(options);
  // Takes the member pointer by reference, so creating the box also sets the member.
  const auto check = [&](QCheckBox*& box, const char* name, const char* text) {
    box = new QCheckBox(text, options);
    box->setObjectName(name);
    ol->addWidget(box);
  };
  check(cbSearchCaseSensitive, "cbSearchCaseSensitive", "C&ase sensitivity");
  check(cbSearchWholeWords, "cbSearchWholeWords", "&Whole words only");
  check(cbSearchFromCursor, "cbSearchFromCursor", "Search from &caret");
  check(cbSearchSelectedOnly, "cbSearchSelectedOnly", "&Selected text only");
  check(cbRegularExpression, "cbRegularExpression", "&Regular expression");
  auto* direction = new QGroupBox("Direction", this);
  auto* dl = new QVBoxLayout(direction);
  // Both radio buttons have the same parent, which makes them exclude each other without a button
  // group.
  rbForward = new QRadioButton("&Forward", direction);
  rbForward->setObjectName("rbForward");
  rbForward->setChecked(true);
  rbBackward = new QRadioButton("&Backward", direction);
  rbBackward->setObjectName("rbBackward");
  dl->addWidget(rbForward);
  dl->addWidget(rbBackward);
  dl->addStretch();
  auto* row = new QHBoxLayout;
  row->addWidget(options);
  row->addWidget(direction);
  top_->addLayout(row);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  // accept is virtual, so OK reaches the most derived override and the histories are updated
  // before the dialog closes.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  top_->addWidget(buttons);
}

void TTextSearchDialog::Load(const SearchState& s) {
  rbBackward->setChecked(s.backwards);
  rbForward->setChecked(!s.backwards);
  cbSearchCaseSensitive->setChecked(s.caseSensitive);
  cbSearchFromCursor->setChecked(s.fromCaret);
  cbSearchSelectedOnly->setChecked(s.selectedOnly);
  Fill(*cbSearchText, s.searchHistory, s.searchText);
  cbSearchWholeWords->setChecked(s.wholeWords);
  cbRegularExpression->setChecked(s.regularExpression);
}

void TTextSearchDialog::Store(SearchState& s) const {
  s.backwards = rbBackward->isChecked();
  s.caseSensitive = cbSearchCaseSensitive->isChecked();
  s.fromCaret = cbSearchFromCursor->isChecked();
  s.selectedOnly = cbSearchSelectedOnly->isChecked();
  s.wholeWords = cbSearchWholeWords->isChecked();
  s.regularExpression = cbRegularExpression->isChecked();
  s.searchText = SearchText();
  // The newest entries come first, so taking the first ten drops the oldest.
  s.searchHistory = SearchTextHistory().mid(0, kHistory);
}

QString TTextSearchDialog::SearchText() const {
  return cbSearchText->currentText();
}

void TTextSearchDialog::SetSearchText(const QString& text) {
  cbSearchText->setEditText(text);
}

QStringList TTextSearchDialog::SearchTextHistory() const {
  return Items(*cbSearchText);
}

bool TTextSearchDialog::SearchBackwards() const {
  return rbBackward->isChecked();
}

void TTextSearchDialog::accept() {
  PutBoxOnTop(*cbSearchText);
  QDialog::accept();
}

TTextReplaceDialog::TTextReplaceDialog(QWidget* owner) : TTextSearchDialog(owner) {
  setObjectName("TextReplaceDialog");
  setWindowTitle("Replace text");
  cbReplaceText = new QComboBox(this);
  cbReplaceText->setObjectName("cbReplaceText");
  cbReplaceText->setEditable(true);
  cbReplaceText->setInsertPolicy(QComboBox::NoInsert);
  auto* form = new QFormLayout;
  auto* label = new QLabel("&Replace with:", this);
  label->setBuddy(cbReplaceText);
  form->addRow(label, cbReplaceText);
  top_->insertLayout(1, form);
  // Tab goes through the fields as they stand: search text, replacement, then the options.
  setTabOrder(cbSearchText, cbReplaceText);
  setTabOrder(cbReplaceText, cbSearchCaseSensitive);
}

void TTextReplaceDialog::Load(const SearchState& s) {
  TTextSearchDialog::Load(s);
  Fill(*cbReplaceText, s.replaceHistory, s.replaceText);
}

void TTextReplaceDialog::Store(SearchState& s) const {
  TTextSearchDialog::Store(s);
  s.replaceText = ReplaceText();
  s.replaceHistory = Items(*cbReplaceText).mid(0, kHistory);
}

QString TTextReplaceDialog::ReplaceText() const {
  return cbReplaceText->currentText();
}

void TTextReplaceDialog::SetReplaceText(const QString& text) {
  cbReplaceText->setEditText(text);
}

// The replace history is updated first, because the base call closes the dialog and whoever waits
// for that may call Store at once.
void TTextReplaceDialog::accept() {
  PutBoxOnTop(*cbReplaceText);
  TTextSearchDialog::accept();
}

}  // namespace vexil::app
