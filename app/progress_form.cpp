// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/progress_form.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexil::app {

namespace {
// The bar counts in ints; a length beyond them is shown in kibibytes.
constexpr qint64 kIntLimit = 0x7FFFFFFF;
}  // namespace

TProgressForm::TProgressForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName("ProgressForm");
  setWindowTitle("HTTP-Download");
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  lbMessage = new QLabel(this);
  lbMessage->setObjectName("lbMessage");
  progressBar = new QProgressBar(this);
  progressBar->setObjectName("progressBar");
  progressBar->setRange(0, 0);
  progressBar->setTextVisible(true);
  btAbort = new QPushButton("Abort", this);
  btAbort->setObjectName("btAbort");
  layout->addWidget(lbMessage);
  layout->addWidget(progressBar);
  layout->addWidget(btAbort, 0, Qt::AlignHCenter);
  setMinimumWidth(360);
  btAbort->setFocus();
  connect(btAbort, &QPushButton::clicked, this, [this] {
    // OnAbort runs while Aborted() is still false; close() then leads to OnClose, which sees it
    // true. The form must still exist when OnAbort returns.
    if (OnAbort) OnAbort();
    aborted_ = true;
    close();
  });
  if (owner) {
    adjustSize();
    const QRect r = owner->frameGeometry();
    move(r.left() + (r.width() - width()) / 2, r.top() + (r.height() - height()) / 2);
  }
}

void TProgressForm::Show(qint64 n) {
  const bool scaled = max_ > kIntLimit;
  // The maximum goes first, since setValue ignores a value outside the range. For 3 GiB the
  // maximum becomes 3145728, and a position of 1 GiB becomes 1048576, a third of the bar.
  progressBar->setMaximum(static_cast<int>(scaled ? max_ / 1024 : max_));
  progressBar->setValue(static_cast<int>(scaled ? n / 1024 : std::min(n, max_)));
}

void TProgressForm::SetPosition(qint64 n) {
  position_ = n;
  Show(n);
}

void TProgressForm::SetMax(qint64 n) {
  max_ = std::max<qint64>(n, 0);
  // An unknown length shows a busy bar.
  Show(position_);
}

void TProgressForm::SetDownloadText(const QString& s) {
  lbMessage->setText(s);
}

void TProgressForm::SetAbortText(const QString& s) {
  btAbort->setText(s);
}

QString TProgressForm::DownloadText() const {
  return lbMessage->text();
}

void TProgressForm::closeEvent(QCloseEvent* e) {
  if (OnClose) OnClose();
  QDialog::closeEvent(e);
}

}  // namespace vexil::app
