// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search and replace dialogs, and the search state the window keeps for the run.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QRadioButton;
class QVBoxLayout;
class QsciScintilla;

namespace vexil::app {

struct SearchState {
  bool backwards = false;
  bool caseSensitive = false;
  bool fromCaret = false;
  bool selectedOnly = false;
  bool wholeWords = false;
  bool regularExpression = false;  // the editor's own regular expressions
  QString searchText;
  QStringList searchHistory;  // newest first, at most ten
  QString replaceText;
  QStringList replaceHistory;
};

// text at the top of history: a new one inserted, one already there moved; empty: unchanged.
void PutOnTop(QStringList& history, const QString& text);

// The search text the caret offers: a selection within one line, else the word at the caret.
QString TextAtCaret(QsciScintilla& editor);

class TTextSearchDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TTextSearchDialog(QWidget* owner);

  // Fills the controls from state.
  virtual void Load(const SearchState& state);
  // The options and texts into state, the histories cut to ten.
  virtual void Store(SearchState& state) const;

  QString SearchText() const;
  void SetSearchText(const QString& text);
  QStringList SearchTextHistory() const;
  bool SearchBackwards() const;

  void accept() override;

 protected:
  QVBoxLayout* top_;
  QComboBox* cbSearchText;
  QCheckBox* cbSearchCaseSensitive;
  QCheckBox* cbSearchWholeWords;
  QCheckBox* cbSearchFromCursor;
  QCheckBox* cbSearchSelectedOnly;
  QCheckBox* cbRegularExpression;
  QRadioButton* rbForward;
  QRadioButton* rbBackward;
};

class TTextReplaceDialog : public TTextSearchDialog {
  Q_OBJECT
 public:
  explicit TTextReplaceDialog(QWidget* owner);
  void Load(const SearchState& state) override;
  void Store(SearchState& state) const override;
  QString ReplaceText() const;
  void SetReplaceText(const QString& text);
  void accept() override;

 private:
  QComboBox* cbReplaceText;
};

}  // namespace vexil::app
