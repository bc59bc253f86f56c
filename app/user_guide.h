// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user guide built into the program: one Markdown page, shown in a window of its own.

#include <QDialog>
#include <QString>

namespace vexil::app {

// The guide's Markdown text.
QString UserGuideText();

// A window that shows the guide (object name "UserGuide", its browser "UserGuideBrowser").
class UserGuideWindow final : public QDialog {
  Q_OBJECT
 public:
  explicit UserGuideWindow(QWidget* parent);
};

}  // namespace vexil::app
