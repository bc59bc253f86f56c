// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The completion popup of the editor: one component serves the active editor, opened with
// Ctrl+Space, offering the words of the active file type that begin with the word at the caret.

#include <Qsci/qsciscintilla.h>

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace vexil::app {

class CompletionProposal : public QObject {
  Q_OBJECT
 public:
  // Typing one of these takes the selected word and then the character; Tab and Enter take it too.
  static constexpr const char* kEndCharacters = "()[]. :;=";
  static constexpr int kVisibleLines = 15;

  explicit CompletionProposal(QObject* parent = nullptr);
  ~CompletionProposal() override;

  // A list sorted as WordLess sorts (upper-case byte order).
  void SetWords(QStringList words) { words_ = std::move(words); }
  const QStringList& Words() const { return words_; }
  // nullptr detaches it from every editor.
  void Attach(QsciScintilla* editor);
  QsciScintilla* Editor() const { return editor_; }
  // Opens the popup at the caret; false when no word matches.
  bool Execute();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QsciScintilla> editor_;
  QStringList words_;
};

}  // namespace vexil::app
