// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One file tab: the editor with the program's settings, its file's name, stamp and type, and the
// typing aids. The window decides what the page's signals do; the lexer and the completion words
// come from outside (SetLexer, SetWordList), so that the syntax side plugs in without the page.

#include <Qsci/qsciscintilla.h>

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "app/editor_syntax.h"

class QsciLexer;

namespace vexil::app {

// B20, B60, S60, S20: basic; P20, P60: pascal; K80: k80; anything else none (any case).
FileTypes FileTypeOfName(const QString& name);
// The file's modification stamp in milliseconds; -1 when it is missing.
qint64 FileStamp(const QString& name);

// How a file opens: as text, as a program file decompressed into its source, or as a keystroke
// program whose source may hold comments. A file whose first word is a BASIC or PASCAL program's
// mark (bit 5 aside) is a program file whatever its extension.
enum class OpenKind { text, program, keystrokeProgram };
OpenKind OpenKindOf(const QString& name);

// The rules the typing aids follow, read at every key (the window's options).
struct TypingRules {
  bool autoLn = true;
  bool hideLnp = true;
  bool showPc = false;
};

// The editor of a tab: the window's keys, wheel and dropped files reach the page through it.
class TabEditor : public QsciScintilla {
  Q_OBJECT
 public:
  explicit TabEditor(QWidget* parent = nullptr);

  // The lines as the editor holds them, without their line ends.
  QStringList Lines() const;
  void ReplaceLine(int line, const QString& text);
  // Marks every changed line as saved (the gutter's second colour).
  void MarkLinesSaved();
  // Forgets the change marks (after a load).
  void ClearLineMarks();
  // Long lines wrap at word ends; the wrap is laid out after the editor's first paint.
  void SetWordWrap(bool on);
  bool WordWrapWanted() const { return wrapWanted_; }

  static constexpr int kChangedMarker = 1;
  static constexpr int kSavedMarker = 2;

 signals:
  void renumberRequested();       // Ctrl+D or Ctrl+backslash
  void consoleRequested();        // Esc
  void zoomRequested(int steps);  // Ctrl+wheel: +1 larger, -1 smaller
  void filesDropped(const QStringList& names);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  friend class TMyTabSheet;
  void MarkChange(int position, int linesAdded);
  std::function<FileTypes()> fileType_;
  std::function<TypingRules()> rules_;
  bool wrapWanted_ = true;
  bool marking_ = true;  // changes mark their lines in the gutter
  bool painted_ = false;
};

class TMyTabSheet : public QWidget {
  Q_OBJECT
 public:
  // rules: read at every key; the window keeps them.
  TMyTabSheet(std::function<TypingRules()> rules, QWidget* parent = nullptr);

  TabEditor* SynEdit() const { return editor_; }
  // The syntax side's two inputs: nullptr for plain text; words sorted, the completion's list.
  void SetLexer(QsciLexer* lexer);
  void SetWordList(const QStringList& words) { words_ = words; }
  const QStringList& WordList() const { return words_; }

  // The full path; the name part as the caption shows it. Empty for an untitled tab.
  QString FileName;
  qint64 FileDate = 0;
  FileTypes FileType = FileTypes::none;

  // The caption: the file-name part upper-cased, "New file" without one, "* " before it while
  // modified.
  QString Caption() const;
  // The caption without the mark.
  QString BareCaption() const;
  bool Modified() const { return editor_->isModified(); }

  // Loads the file's lines (single-byte text, any line ends); false when it cannot be read.
  bool LoadLines(const QString& path);
  // The editor's text as it is written: Windows-1252 bytes, lines ended by CR LF.
  QByteArray Bytes() const;
  // Before a save: trailing blanks and the empty lines at the end go.
  void TrimForSave();

 private:
  TabEditor* editor_;
  QStringList words_;
};

}  // namespace vexil::app
