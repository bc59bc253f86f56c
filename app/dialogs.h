// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Message and input boxes centred over the active window, and the small shell helpers.

#include <QMessageBox>
#include <QSize>
#include <QString>
#include <optional>

class QFontMetrics;
class QWidget;

namespace vexil::app {

enum class BoxKind { Warning, Error, Information, Confirmation, Custom };

// A modal box of the given kind; centred over the active window when there is one.
QMessageBox::StandardButton CenteredMessageBox(const QString& text, BoxKind kind,
                                               QMessageBox::StandardButtons buttons);

// One label (a prompt of several lines grows the box), one edit line (at most 255 characters)
// holding def selected, OK and Cancel, centred over the program's window. OK returns the edit's
// text; anything else returns nothing.
std::optional<QString> CenteredInputBox(const QString& caption, const QString& prompt,
                                        const QString& def);

// The extent of "A".."Z" "a".."z": width / 52 (integer division) and the height.
QSize AverageCharSize(const QFontMetrics& metrics);

// The input box's geometry in dialog units of a font with average character size cs.
struct InputBoxLayout {
  QSize client;
  QPoint label;
  int editTop, editWidth;
  int buttonTop, buttonWidth, buttonHeight, okLeft, cancelLeft;
};
InputBoxLayout InputBoxGeometry(QSize cs);

// Stops (suspend) or resumes painting of w; resuming repaints it and its children.
void SetRedrawSuspended(QWidget* w, bool suspend);

// Opens file (a document, folder or URL) with the desktop's handler, or starts it as a program
// with parameters when operation is "open" and file is executable. True when it started.
bool ShellRun(const QString& operation, const QString& file, const QString& parameters, bool show);

// Whether the user may raise privileges for an installer (root, or a member of sudo/wheel/admin).
bool IsUserAdmin();

}  // namespace vexil::app
