// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The renumber dialog: asks for the first line number and the step.

#include <QDialog>
#include <functional>

#include "app/dialogs.h"

class QLineEdit;
class QPushButton;

namespace vexil::app {

class TRenumberForm : public QDialog {
  Q_OBJECT
 public:
  using MessageBox = std::function<QMessageBox::StandardButton(const QString&, BoxKind,
                                                               QMessageBox::StandardButtons)>;
  TRenumberForm(int start, int step, MessageBox messageBox, QWidget* owner);

  int Start() const { return start_; }
  int Step() const { return step_; }

  // The OK button or Enter: reads both fields; an unreadable one keeps the dialog open.
  void OkClicked();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QLineEdit* edStart;
  QLineEdit* edStep;
  QPushButton* btOK;
  MessageBox messageBox_;
  int start_, step_;
};

// Shows the dialog modally: the start and step chosen, or none when it was closed otherwise.
std::optional<std::pair<int, int>> AskRenumber(int start, int step,
                                               const TRenumberForm::MessageBox& messageBox,
                                               QWidget* owner);

}  // namespace vexil::app
