// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's lexers styling a 40 kB program (the BASIC format's limit) in an offscreen editor:
// the whole text, as after loading, and one screen of 50 lines, as a repaint after an edit.

#include <Qsci/qsciscintilla.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <string>

#include "app/editor_syntax.h"

namespace {

using namespace vexil::app;

constexpr int kFullSize = 40 * 1024;
constexpr int kScreenLines = 50;

// The size is tested before each line is added, so the text ends with a whole line, at or just
// past kFullSize. The parameter type admits only arrays of six, which n % 6 relies on. Numbered
// lines run 100, 110, 120.
QString Program(const char* const (&body)[6], bool numbered) {
  QString text;
  for (int n = 0; text.size() < kFullSize; ++n) {
    if (numbered) text += QString::number(100 + 10 * n);
    text += body[n % 6];
    text += "\r\n";
  }
  return text;
}

QString BasicProgram() {
  static const char* const body[6] = {
      " PRINT \"Result of step\";I;\" is \";USING \"###.##\";X(I)*1.5E-3",
      " IF A$=\"Y\" AND NOT EOF(1) THEN GOSUB 9000 ELSE X=SIN(PI/4)+ABS(Y-2.25)",
      " FOR I=1 TO 100 STEP 2 ! walk the table",
      " OPEN #1:\"DATA.DAT\",INTERNAL,UPDATE,RELATIVE 20",
      " DISPLAY AT(12) SIZE(5):SEG$(NAME$,1,LEN(NAME$)-1)",
      " CALL PLOT(X,Y):NEXT I:REM end of the inner loop",
  };
  return Program(body, true);
}

QString KeyProgram() {
  static const char* const body[6] = {
      "LBL A 'start of the loop",   "RCL 12 x^2 + RCL 13 = STO 14",
      "SBR 0A1F ; call the helper", "IF> GTL B",
      "NAM `RESULT` PRT ADV",       "1.5 INV LOG ST+ 05 HLT",
  };
  return Program(body, false);
}

struct Editor {
  // Declared before the editor and so destroyed after it: the syntax object outlives the widget it
  // was applied to.
  EditorSyntax syntax{std::filesystem::path{}};
  QsciScintilla editor;
  Editor(const QString& text, FileTypes type) {
    editor.setText(text);
    syntax.ApplyFileType(&editor, type);
  }
};

void StyleWhole(benchmark::State& state, const QString& text, FileTypes type) {
  Editor e(text, type);
  using B = QsciScintillaBase;
  for (auto _ : state) {
    // Drops the styles of the previous pass, so each pass starts from an unstyled document; the
    // end position -1 below means the end of the text.
    e.editor.SendScintilla(B::SCI_CLEARDOCUMENTSTYLE);
    e.editor.SendScintilla(B::SCI_COLOURISE, 0UL, static_cast<long>(-1));
  }
  state.SetBytesProcessed(state.iterations() * e.editor.length());
}

void StyleScreen(benchmark::State& state, const QString& text, FileTypes type) {
  Editor e(text, type);
  // The cast is unchecked: it holds only while ApplyFileType installs a lexer derived from
  // QsciLexerCustom for this type.
  auto* lexer = static_cast<QsciLexerCustom*>(e.editor.lexer());
  const int first = e.editor.lines() / 2;
  const int start = e.editor.positionFromLineIndex(first, 0);
  const int end = e.editor.positionFromLineIndex(first + kScreenLines, 0);
  for (auto _ : state)
    lexer->styleText(start, end);
  state.SetBytesProcessed(state.iterations() * (end - start));
}

void BM_StyleBasicProgram(benchmark::State& s) {
  StyleWhole(s, BasicProgram(), FileTypes::basic);
}
void BM_StyleBasicScreen(benchmark::State& s) {
  StyleScreen(s, BasicProgram(), FileTypes::basic);
}
void BM_StyleKeysProgram(benchmark::State& s) {
  StyleWhole(s, KeyProgram(), FileTypes::k80);
}
void BM_StyleKeysScreen(benchmark::State& s) {
  StyleScreen(s, KeyProgram(), FileTypes::k80);
}

BENCHMARK(BM_StyleBasicProgram)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StyleBasicScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StyleKeysProgram)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StyleKeysScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Has to precede the QApplication, whose constructor chooses the platform; the benchmarks in
  // turn need the application before they create a widget.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
