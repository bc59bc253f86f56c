// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor_syntax.h"

#include <Qsci/qsciscintilla.h>

#include "syntax/word_list.h"

namespace vexil::app {
namespace {

// Source texts and the token file are single-byte Windows-1252; its letters above 127 are not
// keywords, so Latin-1 decoding gives the same words.
QStringList ToQt(const std::vector<std::string>& words) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(words.size()));
  for (const std::string& w : words)
    list << QString::fromLatin1(w.data(), static_cast<qsizetype>(w.size()));
  return list;
}

}  // namespace

// pascal_ is declared before pascalToken_ in the class, so the lexer already exists when its
// keywords(1) text is split into the Pascal word list.
EditorSyntax::EditorSyntax(const std::filesystem::path& tokenFile)
    : pascal_(MakePascalLexer()),
      basicToken_(ToQt(LanguageWordList(SyntaxLanguage::Qx60Basic, tokenFile))),
      k80Token_(ToQt(LanguageWordList(SyntaxLanguage::Qx80Keys))),
      pascalToken_(ToQt(BuildWordList(pascal_->keywords(1)))) {
  UseWindowColours(qx60_);
  UseWindowColours(qx80_);
}

// Runs while the members still exist, so completion_ lets go of its editor before the lexers are
// destroyed.
EditorSyntax::~EditorSyntax() {
  completion_.Attach(nullptr);
}

QsciLexer* EditorSyntax::LexerFor(FileTypes type) {
  switch (type) {
    case FileTypes::k80:
      return &qx80_;
    case FileTypes::basic:
      return &qx60_;
    case FileTypes::pascal:
      return pascal_.get();
    case FileTypes::none:
      break;
  }
  return nullptr;
}

// Pascal and none disable both own lexers. With no editor or no type, completion is detached and
// the word list stays as it was.
void EditorSyntax::ApplyFileType(QsciScintilla* editor, FileTypes type) {
  qx60_.SetEnabled(type == FileTypes::basic);
  qx80_.SetEnabled(type == FileTypes::k80);
  if (editor) editor->setLexer(LexerFor(type));
  if (type == FileTypes::none || !editor) {
    completion_.Attach(nullptr);
    return;
  }
  // none returns above without resetting lastFileType_, so the sequence basic, none, basic hands
  // over the BASIC words just once.
  if (type != lastFileType_) {
    completion_.SetWords(type == FileTypes::basic ? basicToken_
                         : type == FileTypes::k80 ? k80Token_
                                                  : pascalToken_);
    lastFileType_ = type;
  }
  completion_.Attach(editor);
}

void EditorSyntax::SetFont(const QFont& font) {
  SetLexerFont(qx60_, font);
  SetLexerFont(qx80_, font);
  SetLexerFont(*pascal_, font);
}

}  // namespace vexil::app
