// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lexers.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>

namespace vexil::app {
namespace {

// Colours source text in the editor by running a scanner over the changed range and turning each
// token's attribute into a style number. The editor asks for styling through styleText, and looks
// up what a style number looks like through the description, colour and font methods. Those
// lookups share one mapping, with style 0 kept for plain text. The helpers at the end adjust
// colours and fonts on a lexer that already exists.
const QColor kGreen(0, 128, 0), kNavy(0, 0, 128), kBlue(0, 0, 255), kTeal(0, 128, 128),
    kMaroon(128, 0, 0);

// The inverse of StyleOf: style 1 gives attribute 0. For style 0 or a number past the last
// attribute it returns false and leaves a untouched.
bool AttributeOfStyle(int style, Attribute& a) {
  if (style < 1 || style > kAttributeCount) return false;
  a = static_cast<Attribute>(style - 1);
  return true;
}

}  // namespace

ScannerLexer::ScannerLexer(SyntaxLanguage language, const char* name, QObject* parent)
    : QsciLexerCustom(parent),
      language_(language),
      name_(name),
      wordChars_(IdentifierCharacters(language)) {}

QString ScannerLexer::description(int style) const {
  if (style == kPlainStyle) return "Default";
  Attribute a;
  // An empty description marks a style as unused; SetLexerFont relies on this to skip it.
  if (!AttributeOfStyle(style, a)) return {};
  return QString::fromLatin1(AttributeFriendlyName(a));
}

QColor ScannerLexer::defaultColor(int style) const {
  Attribute a;
  if (!AttributeOfStyle(style, a)) return QsciLexerCustom::defaultColor(style);
  switch (a) {
    case Attribute::Comment:
      return kGreen;
    case Attribute::Function:
    case Attribute::Instruction:
    case Attribute::ReservedWord:
    case Attribute::Prgm:
      return kNavy;
    case Attribute::Float:
    case Attribute::Number:
    case Attribute::String:
      return kBlue;
    case Attribute::Operator:
      return kTeal;
    case Attribute::Identifier:
    case Attribute::Space:
      break;
  }
  return QsciLexerCustom::defaultColor(style);
}

QFont ScannerLexer::defaultFont(int style) const {
  QFont f = QsciLexerCustom::defaultFont(style);
  Attribute a;
  if (!AttributeOfStyle(style, a)) return f;
  f.setItalic(a == Attribute::Comment);
  f.setBold(a == Attribute::Instruction || a == Attribute::ReservedWord || a == Attribute::Prgm);
  return f;
}

void ScannerLexer::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // Text already styled keeps its old style bytes, so the editor has to style it again for the
  // switch to show.
  if (editor()) editor()->recolor();
}

void ScannerLexer::styleText(int start, int end) {
  QsciScintilla* ed = editor();
  if (!ed || end <= start) return;
  startStyling(start);
  if (!enabled_) {
    setStyling(end - start, kPlainStyle);
    return;
  }
  // The document's own buffer: no copy. Carriage returns and line feeds end strings and comments,
  // so the range is scanned in one go.
  const char* text = static_cast<const char*>(
      ed->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
  tokens_.clear();
  // Token positions count from the start of the range, not of the document. With start 100, a
  // token at 3 of length 4 fills styles_[3] to styles_[6], which are document positions 103 to
  // 106.
  ScanLine(language_, std::string_view(text + start, static_cast<size_t>(end - start)), tokens_);
  // One style byte per position, handed over in one call: far cheaper than a call per token.
  styles_.resize(static_cast<size_t>(end - start));
  for (const Token& t : tokens_)
    std::fill_n(styles_.begin() + t.start, t.length,
                static_cast<char>(StyleOf(AttributeOf(t.kind))));
  // Writes from the position set by startStyling above, so that call has to come first.
  ed->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, static_cast<unsigned long>(end - start),
                    styles_.data());
}

void UseWindowColours(ScannerLexer& lexer) {
  lexer.setColor(kMaroon, ScannerLexer::StyleOf(Attribute::Function));
}

std::unique_ptr<QsciLexerPascal> MakePascalLexer(QObject* parent) {
  auto lexer = std::make_unique<QsciLexerPascal>(parent);
  for (int s : {QsciLexerPascal::Comment, QsciLexerPascal::CommentParenthesis,
                QsciLexerPascal::CommentLine})
    lexer->setColor(kGreen, s);
  lexer->setColor(kNavy, QsciLexerPascal::Keyword);
  for (int s :
       {QsciLexerPascal::Number, QsciLexerPascal::HexNumber, QsciLexerPascal::SingleQuotedString,
        QsciLexerPascal::Character, QsciLexerPascal::UnclosedString})
    lexer->setColor(kBlue, s);
  return lexer;
}

void SetLexerFont(QsciLexer& lexer, const QFont& font) {
  for (int s = 0; s <= QsciScintillaBase::STYLE_MAX; ++s) {
    if (lexer.description(s).isEmpty()) continue;
    QFont f = font;
    // Weight and slant come from the lexer's default font, not from its current one, so calling
    // this again with another font gives the same emphasis.
    const QFont own = lexer.defaultFont(s);
    f.setBold(own.bold());
    f.setItalic(own.italic());
    lexer.setFont(f, s);
  }
}

}  // namespace vexil::app
