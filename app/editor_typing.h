// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The typing aids of the editor as plain text edits: line numbers on Enter, the placeholder
// address of keystroke lines, upper-casing of BASIC words and the case swap of keystroke files.
// Lines are 0-based; columns count characters.

#include <QChar>
#include <QString>
#include <QStringList>
#include <optional>

namespace vexil::app {

// The number a line starts with (blanks trimmed, the longest run of digits); none without one.
std::optional<long long> LineNumberOf(const QString& line);

// One line replaced, and where the caret goes on it.
struct LineEdit {
  int line = 0;
  QString text;
  int caret = 0;
};

// After Enter broke line p of a numbered program (lines as they are now, the new line p + 1
// holding the rest): the new line gets the next number, or an Enter at the start of a line leaves
// the number before it on the line above.
LineEdit NumberAfterEnter(const QStringList& lines, int p);

// After Enter in a keystroke file with program counters shown: the placeholder address 9999.
LineEdit AddressAfterEnter(const QStringList& lines, int p);

// Characters that end a BASIC word as they are typed (Enter ends one too).
bool EndsBasicWord(QChar c);

// The line with its last word before column c upper-cased, or none when the word lies in a
// string, a remark ("!" or REM) or a DATA statement, or the line is empty.
std::optional<QString> UpperCaseLastWord(const QString& line, int c);

// Letters typed in a keystroke file: upper for lower case and the other way round.
QChar SwapLetterCase(QChar c);

}  // namespace vexil::app
