// SPDX-License-Identifier: GPL-3.0-or-later
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QTest>
#include <cstdlib>
#include <memory>

#include "app/editor_syntax.h"
#include "tests/support/support.h"

namespace vexil::app {
namespace {

using B = QsciScintillaBase;

// One letter per attribute style; "." is plain text.
constexpr char kLetters[] = ".cfFiIknop s";
// One letter for style 0, one per attribute and the closing zero byte. A new attribute without a
// letter stops the build here instead of shifting the letters in the tests.
static_assert(sizeof kLetters == 1 + 1 + kAttributeCount);

// The style of every position of the editor's text, as letters.
std::string Styles(QsciScintilla& ed) {
  // Scintilla normally styles text only when it is about to be painted. These editors are never
  // shown, so the whole text, from 0 to the end (-1), is styled by request before the styles are
  // read.
  ed.SendScintilla(B::SCI_COLOURISE, 0UL, static_cast<long>(-1));
  std::string out;
  const long n = ed.SendScintilla(B::SCI_GETLENGTH);
  for (long i = 0; i < n; ++i) {
    const long s = ed.SendScintilla(B::SCI_GETSTYLEAT, static_cast<unsigned long>(i));
    // A style number outside the table becomes "?", which matches no expected string, and never
    // reads past the array.
    out += s >= 0 && s <= kAttributeCount ? kLetters[s] : '?';
  }
  return out;
}

QColor Fore(QsciScintilla& ed, Attribute a) {
  // Scintilla packs a colour with red in the lowest byte. Navy comes back as 0x800000, which the
  // shifts split into red 0, green 0 and blue 128.
  const long bgr =
      ed.SendScintilla(B::SCI_STYLEGETFORE, static_cast<unsigned long>(ScannerLexer::StyleOf(a)));
  return QColor(bgr & 0xFF, bgr >> 8 & 0xFF, bgr >> 16 & 0xFF);
}

// The editor keeps a Qt font weight negated.
bool Bold(QsciScintilla& ed, Attribute a) {
  const long w =
      ed.SendScintilla(B::SCI_STYLEGETWEIGHT, static_cast<unsigned long>(ScannerLexer::StyleOf(a)));
  // Taking the absolute value accepts either sign, and the threshold accepts any weight from
  // DemiBold up, so the check does not depend on one exact number.
  return std::abs(w) >= QFont::DemiBold;
}

bool Italic(QsciScintilla& ed, Attribute a) {
  return ed.SendScintilla(B::SCI_STYLEGETITALIC,
                          static_cast<unsigned long>(ScannerLexer::StyleOf(a))) != 0;
}

struct Fixture {
  // Declared before the editors and therefore destroyed after them: the lexers that syntax owns
  // must outlive the editors they are set on.
  EditorSyntax syntax{std::filesystem::path{}};
  QsciScintilla a, b;
};

TEST(Lexers, EditorStylesEachPositionOfAProgram) {
  const struct {
    FileTypes type;
    const char* text;
    std::string styles;
  } cases[] = {
      {FileTypes::basic, "10 A$=\"X\" !note\r\n20 print \"open\r\n30 IF X THEN 1.5E3",
       "nn iiisss ccccc  "
       "nn IIIII sssss  "
       "nn kk i kkkk fffff"},
      {FileTypes::k80, "LBL A 'x\nSTO 12.5 ST+\nDSZ `a` x^2 Y^X",
       "ppp i cc "
       "III ffff iii "
       "kkk sss FFF ooo"},
  };
  for (const auto& c : cases) {
    // A new fixture per case, so no lexer or style left by the case before can make this one pass.
    Fixture f;
    f.a.setText(c.text);
    f.syntax.ApplyFileType(&f.a, c.type);
    EXPECT_EQ(Styles(f.a), c.styles) << c.text;
  }
}

TEST(Lexers, AttributesReachTheEditorWithTheWindowsColours) {
  Fixture f;
  f.syntax.ApplyFileType(&f.a, FileTypes::basic);
  const QColor navy(0, 0, 128), blue(0, 0, 255);
  EXPECT_EQ(Fore(f.a, Attribute::Comment), QColor(0, 128, 0));
  EXPECT_TRUE(Italic(f.a, Attribute::Comment));
  for (Attribute a : {Attribute::Instruction, Attribute::ReservedWord, Attribute::Prgm}) {
    EXPECT_EQ(Fore(f.a, a), navy);
    EXPECT_TRUE(Bold(f.a, a));
  }
  for (Attribute a : {Attribute::Number, Attribute::Float, Attribute::String}) {
    EXPECT_EQ(Fore(f.a, a), blue);
    EXPECT_FALSE(Bold(f.a, a) || Italic(f.a, a));
  }
  EXPECT_EQ(Fore(f.a, Attribute::Operator), QColor(0, 128, 128));
  EXPECT_EQ(Fore(f.a, Attribute::Function), QColor(128, 0, 0));
  f.syntax.ApplyFileType(&f.a, FileTypes::k80);
  // Asked again because the keystroke type has a lexer of its own, which sets the editor's styles
  // anew.
  EXPECT_EQ(Fore(f.a, Attribute::Function), QColor(128, 0, 0));
  EXPECT_EQ(Fore(f.a, Attribute::Identifier), Fore(f.a, Attribute::Space));
}

// The editor font (zoomed with the wheel, chosen in the font dialog) reaches every style of the
// three lexers, each keeping its own weight and slant.
TEST(Lexers, EditorFontReachesEveryStyle) {
  Fixture f;
  // The font is set before a lexer is on any editor, so ApplyFileType has to bring it along for
  // each type.
  f.syntax.SetFont(QFont("Monospace", 17));
  for (FileTypes type : {FileTypes::basic, FileTypes::k80, FileTypes::pascal}) {
    f.syntax.ApplyFileType(&f.a, type);
    QsciLexer* lexer = f.syntax.LexerFor(type);
    for (int s = 0; s < 16; ++s) {
      // QScintilla lexers give an empty description for a style number they do not use; such
      // numbers have no font to check.
      if (lexer->description(s).isEmpty()) continue;
      EXPECT_EQ(f.a.SendScintilla(B::SCI_STYLEGETSIZE, static_cast<unsigned long>(s)), 17) << s;
    }
  }
  f.syntax.ApplyFileType(&f.a, FileTypes::basic);
  // Setting one font for all styles could easily wipe out the bold and slanted variants, so these
  // are checked after the size.
  EXPECT_TRUE(Italic(f.a, Attribute::Comment) && Bold(f.a, Attribute::Instruction));
  EXPECT_FALSE(Bold(f.a, Attribute::Number) || Italic(f.a, Attribute::Number));
}

TEST(Lexers, PascalKeepsItsOwnLexerWithTheWindowsColours) {
  Fixture f;
  f.a.setText("BEGIN { c } x := 'a' END.");
  f.syntax.ApplyFileType(&f.a, FileTypes::pascal);
  ASSERT_EQ(f.a.lexer(), &f.syntax.Pascal());
  f.a.SendScintilla(B::SCI_COLOURISE, 0UL, static_cast<long>(-1));
  // Goes from the position to its style and from there to the colour, so the test needs no style
  // numbers of the Pascal lexer. Position 7 lies just inside the brace, position 17 is the opening
  // quote.
  auto foreAt = [&](int pos) {
    const long s = f.a.SendScintilla(B::SCI_GETSTYLEAT, static_cast<unsigned long>(pos));
    const long bgr = f.a.SendScintilla(B::SCI_STYLEGETFORE, static_cast<unsigned long>(s));
    return QColor(bgr & 0xFF, bgr >> 8 & 0xFF, bgr >> 16 & 0xFF);
  };
  EXPECT_EQ(foreAt(0), QColor(0, 0, 128));   // BEGIN
  EXPECT_EQ(foreAt(7), QColor(0, 128, 0));   // the comment
  EXPECT_EQ(foreAt(17), QColor(0, 0, 255));  // the string
  EXPECT_TRUE(f.syntax.PASCALToken().contains("begin"));
}

// Only the active tab's type is coloured and completes; the lexers follow the active editor.
TEST(Lexers, SwitchingTabsSwitchesLexerAndWordList) {
  Fixture f;
  f.a.setText("10 PRINT");
  f.b.setText("STO 01");
  f.syntax.ApplyFileType(&f.a, FileTypes::basic);
  EXPECT_EQ(f.a.lexer(), &f.syntax.Qx60());
  EXPECT_EQ(f.syntax.Completion().Editor(), &f.a);
  EXPECT_EQ(f.syntax.Completion().Words(), f.syntax.BASICToken());
  // Each switch enables the lexer of the active type and disables the other one, although the
  // editor left behind keeps its lexer.
  EXPECT_TRUE(f.syntax.Qx60().Enabled() && !f.syntax.Qx80().Enabled());

  f.syntax.ApplyFileType(&f.b, FileTypes::k80);
  EXPECT_EQ(f.b.lexer(), &f.syntax.Qx80());
  EXPECT_EQ(f.syntax.Completion().Editor(), &f.b);
  EXPECT_EQ(f.syntax.Completion().Words(), f.syntax.K80Token());
  EXPECT_TRUE(!f.syntax.Qx60().Enabled() && f.syntax.Qx80().Enabled());
  EXPECT_EQ(Styles(f.b), "III nn");
  // Eight positions of style 0: a disabled lexer takes the colours away from "10 PRINT" when it is
  // styled again. The same text is coloured once more after the switch back below.
  EXPECT_EQ(Styles(f.a), "........");  // the BASIC lexer is off while no BASIC tab is active

  f.syntax.ApplyFileType(&f.a, FileTypes::basic);
  EXPECT_EQ(f.syntax.Completion().Words(), f.syntax.BASICToken());
  EXPECT_EQ(Styles(f.a), "nn IIIII");

  // A type without lexer detaches the editor from its lexer and from completion, and switches both
  // scanner lexers off.
  f.syntax.ApplyFileType(&f.b, FileTypes::none);
  EXPECT_EQ(f.b.lexer(), nullptr);
  EXPECT_EQ(f.syntax.Completion().Editor(), nullptr);
  EXPECT_FALSE(f.syntax.Qx60().Enabled() || f.syntax.Qx80().Enabled());
}

// A tab closed while its editor held a lexer leaves the lexer working for the next tab.
TEST(Lexers, ClosingAnEditorLeavesTheSharedLexerUsable) {
  EditorSyntax syntax{std::filesystem::path{}};
  auto first = std::make_unique<QsciScintilla>();
  QsciScintilla second;
  second.setText("10 GOTO 20");
  syntax.ApplyFileType(first.get(), FileTypes::basic);
  // Both editors now use the one BASIC lexer, and second is the last it was given to. Deleting
  // first must not take the lexer away from second.
  syntax.ApplyFileType(&second, FileTypes::basic);
  first.reset();
  EXPECT_EQ(Styles(second), "nn IIII nn");
  syntax.ApplyFileType(&second, FileTypes::k80);
  auto third = std::make_unique<QsciScintilla>();
  syntax.ApplyFileType(third.get(), FileTypes::basic);
  // Here the editor deleted is the very one the lexer was last set on. The lexer has to forget it,
  // or the next switch would follow a pointer to a deleted widget.
  third.reset();
  EXPECT_EQ(syntax.Qx60().editor(), nullptr);
  // No editor at all is a valid argument; the lexers must stay ready for the next tab.
  syntax.ApplyFileType(nullptr, FileTypes::none);  // the last tab went
  syntax.ApplyFileType(&second, FileTypes::basic);
  EXPECT_EQ(Styles(second), "nn IIII nn");
}

TEST(Completion, CtrlSpaceOffersTheMatchingWordsAndAnEndCharacterTakesOne) {
  Fixture f;
  f.a.setText("10 pr");
  f.syntax.ApplyFileType(&f.a, FileTypes::basic);
  f.a.setCursorPosition(0, 5);
  QTest::keyClick(&f.a, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_NE(f.a.SendScintilla(B::SCI_AUTOCACTIVE), 0);
  EXPECT_EQ(f.a.SendScintilla(B::SCI_AUTOCGETMAXHEIGHT), 15);
  // The bracket does two things: it takes the selected word in place of "pr", and is then typed
  // itself behind PRINT.
  QTest::keyClick(&f.a, Qt::Key_ParenLeft);
  EXPECT_EQ(f.a.text(), "10 PRINT(");

  // Tab takes the selected word too; a word nothing begins with opens nothing.
  f.a.setText("10 x=ab");
  // Column 7 is the end of "ab". The word to complete starts behind the equals sign, so "10 x="
  // stays as typed and only "ab" becomes ABS.
  f.a.setCursorPosition(0, 7);
  QTest::keyClick(&f.a, Qt::Key_Space, Qt::ControlModifier);
  QTest::keyClick(&f.a, Qt::Key_Tab);
  EXPECT_EQ(f.a.text(), "10 x=ABS");
  f.a.setText("10 zq");
  f.a.setCursorPosition(0, 5);
  EXPECT_FALSE(f.syntax.Completion().Execute());
  EXPECT_EQ(f.a.SendScintilla(B::SCI_AUTOCACTIVE), 0);
}

TEST(Completion, KeystrokeWordsCompleteAcrossTheirOwnCharacters) {
  Fixture f;
  f.a.setText("ST-\nx~");
  f.syntax.ApplyFileType(&f.a, FileTypes::k80);
  f.a.setCursorPosition(1, 2);
  ASSERT_TRUE(f.syntax.Completion().Execute());
  // The ~ belongs to the word, so "x~" as a whole is replaced by X~T. Return is used up by the
  // list: the expected text has no further line break.
  QTest::keyClick(&f.a, Qt::Key_Return);
  EXPECT_EQ(f.a.text(), "ST-\nX~T");
}

}  // namespace
}  // namespace vexil::app
