// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the active tab's file type selects for its editor: the lexer (which printing uses too),
// which own lexer is enabled, and the completion word list. The window owns one of these for the
// whole run; the lexers are shared by the tabs, so only the active editor is coloured live.

#include <QObject>
#include <QStringList>
#include <filesystem>
#include <memory>

#include "app/completion.h"
#include "app/lexers.h"

class QsciScintilla;

namespace vexil::app {

enum class FileTypes { none, k80, basic, pascal };

class EditorSyntax {
 public:
  // tokenFile: the token extension file whose texts join the BASIC word list (read once here).
  explicit EditorSyntax(const std::filesystem::path& tokenFile);
  ~EditorSyntax();
  EditorSyntax(const EditorSyntax&) = delete;
  EditorSyntax& operator=(const EditorSyntax&) = delete;

  // Configures editor, the active tab's, for its file type; nullptr when no tab is left.
  void ApplyFileType(QsciScintilla* editor, FileTypes type);
  // The lexer of a file type; nullptr for none.
  QsciLexer* LexerFor(FileTypes type);
  // The editor font for every style of the three lexers.
  void SetFont(const QFont& font);

  TSynQX60EditSyn& Qx60() { return qx60_; }
  TSynQX80EditSyn& Qx80() { return qx80_; }
  QsciLexerPascal& Pascal() { return *pascal_; }
  CompletionProposal& Completion() { return completion_; }
  const QStringList& BASICToken() const { return basicToken_; }
  const QStringList& K80Token() const { return k80Token_; }
  const QStringList& PASCALToken() const { return pascalToken_; }

 private:
  TSynQX60EditSyn qx60_;
  TSynQX80EditSyn qx80_;
  std::unique_ptr<QsciLexerPascal> pascal_;
  CompletionProposal completion_;
  QStringList basicToken_, k80Token_, pascalToken_;
  FileTypes lastFileType_ = FileTypes::none;
};

}  // namespace vexil::app
