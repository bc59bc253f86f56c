// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/renumber_form.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace vexil::app {
namespace {

// The renumbering writes 16-bit line numbers: a step of 0 or a value past them would give a
// wrong program, so only 1..65535 is read.
bool ReadNumber(const QLineEdit& edit, int& out) {
  // Empty text, other characters and numbers too large for an int all clear ok; out is then left
  // untouched.
  bool ok = false;
  const int v = edit.text().trimmed().toInt(&ok);
  if (!ok || v < 1 || v > 65535) return false;
  out = v;
  return true;
}

}  // namespace

TRenumberForm::TRenumberForm(int start, int step, MessageBox messageBox, QWidget* owner)
    : QDialog(owner), messageBox_(std::move(messageBox)), start_(start), step_(step) {
  setObjectName("RenumberForm");
  setWindowTitle("Renumber");
  auto* layout = new QFormLayout(this);
  edStart = new QLineEdit(QString::number(start), this);
  edStart->setObjectName("edStart");
  // The pattern still lets an empty field and 0 through, so OkClicked has to check the start as
  // well.
  edStart->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edStart));
  edStep = new QLineEdit(QString::number(step), this);
  edStep->setObjectName("edStep");
  btOK = new QPushButton("Ok", this);
  btOK->setObjectName("btOK");
  btOK->setAutoDefault(false);
  layout->addRow("Start: ", edStart);
  layout->addRow("Step: ", edStep);
  layout->addRow(btOK);
  connect(btOK, &QPushButton::clicked, this, &TRenumberForm::OkClicked);
  setResult(0);
}

void TRenumberForm::OkClicked() {
  int start = 0, step = 0;
  if (!ReadNumber(*edStart, start)) {
    messageBox_("Please use a positive integer as start-value", BoxKind::Error, QMessageBox::Ok);
    return;
  }
  if (!ReadNumber(*edStep, step)) {
    messageBox_("Please use a positive integer as step-value", BoxKind::Error, QMessageBox::Ok);
    return;
  }
  start_ = start;
  step_ = step;
  accept();
}

void TRenumberForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    e->accept();
    OkClicked();
    return;
  }
  QDialog::keyPressEvent(e);
}

std::optional<std::pair<int, int>> AskRenumber(int start, int step,
                                               const TRenumberForm::MessageBox& messageBox,
                                               QWidget* owner) {
  TRenumberForm form(start, step, messageBox, owner);
  // A cancelled dialog gives nullopt, which the caller can tell from numbers confirmed unchanged.
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return std::pair{form.Start(), form.Step()};
}

}  // namespace vexil::app
