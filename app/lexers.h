// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editor's lexers: the two own languages over the Qt-free scanners, and the PASCAL lexer with
// the window's colours. Style 0 is the editor's plain text; style 1 + n is attribute n.

#include <Qsci/qscilexercustom.h>
#include <Qsci/qscilexerpascal.h>

#include <memory>
#include <string>
#include <vector>

#include "syntax/scanner.h"

namespace vexil::app {

class ScannerLexer : public QsciLexerCustom {
  Q_OBJECT
 public:
  static constexpr int kPlainStyle = 0;
  static int StyleOf(Attribute a) { return 1 + static_cast<int>(a); }

  ScannerLexer(SyntaxLanguage language, const char* name, QObject* parent);

  const char* language() const override { return name_; }
  QString description(int style) const override;
  QColor defaultColor(int style) const override;
  QFont defaultFont(int style) const override;
  const char* wordCharacters() const override { return wordChars_.c_str(); }
  bool caseSensitive() const override { return false; }
  void styleText(int start, int end) override;

  // A disabled lexer leaves its editor's text plain.
  void SetEnabled(bool on);
  bool Enabled() const { return enabled_; }
  // The words the editor completes from, separated by commas.
  QString KeyWords() const { return QString::fromStdString(KeywordText(language_)); }
  SyntaxLanguage Language() const { return language_; }

 private:
  SyntaxLanguage language_;
  const char* name_;
  std::string wordChars_;
  bool enabled_ = true;
  std::vector<Token> tokens_;
  std::string styles_;
};

class TSynQX60EditSyn : public ScannerLexer {
  Q_OBJECT
 public:
  explicit TSynQX60EditSyn(QObject* parent = nullptr)
      : ScannerLexer(SyntaxLanguage::Qx60Basic, "", parent) {}
};

class TSynQX80EditSyn : public ScannerLexer {
  Q_OBJECT
 public:
  explicit TSynQX80EditSyn(QObject* parent = nullptr)
      : ScannerLexer(SyntaxLanguage::Qx80Keys, "QX80", parent) {}
};

// Function words in maroon, as the window shows them on both own lexers.
void UseWindowColours(ScannerLexer& lexer);

// The PASCAL lexer: comments green, reserved words navy, numbers and strings blue.
std::unique_ptr<QsciLexerPascal> MakePascalLexer(QObject* parent = nullptr);

// Every style of the lexer in the editor's font, each keeping its own weight and slant.
void SetLexerFont(QsciLexer& lexer, const QFont& font);

}  // namespace vexil::app
