// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace vexil::app {
namespace {

// The active window, or the program's main window while a closing box leaves none active.
QWidget* BoxOwner() {
  // An active window that is hidden is passed over, and the search goes on to a visible main
  // window.
  if (QWidget* w = QApplication::activeWindow(); w && w->isVisible()) return w;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->inherits("QMainWindow") && w->isVisible()) return w;
  }
  return nullptr;
}

// Uses frame sizes, so title bars count. A form at left 100, 800 wide, and a dialog 300 wide give
// 100 + 500 / 2 = 350. Without a form the position is left as it is.
void CentreOver(QWidget* dialog, const QWidget* form) {
  if (!form) return;
  const QRect r = form->frameGeometry();
  const QSize s = dialog->frameGeometry().size();
  dialog->move(r.left() + (r.width() - s.width()) / 2, r.top() + (r.height() - s.height()) / 2);
}

// The product is formed in 64 bits so that it cannot overflow before the division, which cuts off
// the fraction: 63 * 15 / 8 gives 118. c must not be zero.
int MulDiv(int a, int b, int c) {
  return static_cast<int>((static_cast<long long>(a) * b) / c);
}

}  // namespace

QMessageBox::StandardButton CenteredMessageBox(const QString& text, BoxKind kind,
                                               QMessageBox::StandardButtons buttons) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title;
  switch (kind) {
    case BoxKind::Warning:
      icon = QMessageBox::Warning, title = "Warning";
      break;
    case BoxKind::Error:
      icon = QMessageBox::Critical, title = "Error";
      break;
    case BoxKind::Information:
      icon = QMessageBox::Information, title = "Information";
      break;
    case BoxKind::Confirmation:
      icon = QMessageBox::Question, title = "Confirm";
      break;
    case BoxKind::Custom:
      title = "Vexil2";
      break;
  }
  QWidget* form = BoxOwner();
  QMessageBox box(icon, title, text, buttons, form);
  if (form) {
    // Before it is shown the box has no real size yet; adjustSize lays it out so that the centring
    // works with the size the user will see.
    box.adjustSize();
    CentreOver(&box, form);
  }
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QSize AverageCharSize(const QFontMetrics& metrics) {
  const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  return {metrics.horizontalAdvance(letters) / 52, metrics.height()};
}

// Horizontal units are quarters of the character width, vertical ones eighths of its height. For
// cs 7 by 15 the client is 180 * 7 / 4 = 315 by 118 pixels and OK starts at 38 * 7 / 4 = 66.
InputBoxLayout InputBoxGeometry(QSize cs) {
  const int cx = cs.width(), cy = cs.height();
  InputBoxLayout l;
  l.client = {MulDiv(180, cx, 4), MulDiv(63, cy, 8)};
  l.label = {MulDiv(8, cx, 4), MulDiv(8, cy, 8)};
  l.editTop = MulDiv(19, cy, 8);
  l.editWidth = MulDiv(164, cx, 4);
  l.buttonTop = MulDiv(41, cy, 8);
  l.buttonWidth = MulDiv(50, cx, 4);
  l.buttonHeight = MulDiv(14, cy, 8);
  l.okLeft = MulDiv(38, cx, 4);
  l.cancelLeft = MulDiv(92, cx, 4);
  return l;
}

std::optional<QString> CenteredInputBox(const QString& caption, const QString& prompt,
                                        const QString& def) {
  QWidget* form = BoxOwner();
  // The controls are locals declared after the dialog, so they are destroyed before it and leave
  // its child list; the dialog never deletes a stack object.
  QDialog dialog(form);
  dialog.setWindowTitle(caption);
  const InputBoxLayout l = InputBoxGeometry(AverageCharSize(QFontMetrics(dialog.font())));

  QLabel label(prompt, &dialog);
  label.move(l.label);
  label.adjustSize();
  // Lines above the one the layout has room for push the rest down; a long line widens the box.
  const int extra = std::max(label.height() - QFontMetrics(label.font()).height(), 0);
  // With cs 7 by 15 the margin is 14, so a label 400 wide gives max(315, 428) = 428.
  const int width = std::max(l.client.width(), label.width() + 2 * l.label.x());
  dialog.setFixedSize(width, l.client.height() + extra);
  QLineEdit edit(def, &dialog);
  edit.setMaxLength(255);
  edit.setGeometry(l.label.x(), l.editTop + extra, width - 2 * l.label.x(),
                   edit.sizeHint().height());
  edit.selectAll();
  QPushButton ok("OK", &dialog);
  ok.setDefault(true);
  // Half of the added width moves both buttons, which keeps the pair centred: (428 - 315) / 2 =
  // 56.
  const int shift = (width - l.client.width()) / 2;
  ok.setGeometry(l.okLeft + shift, l.buttonTop + extra, l.buttonWidth, l.buttonHeight);
  QPushButton cancel("Cancel", &dialog);
  cancel.setGeometry(l.cancelLeft + shift, l.buttonTop + extra, l.buttonWidth, l.buttonHeight);
  QObject::connect(&ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(&cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  CentreOver(&dialog, form);
  // Escape and closing the window end here too. OK on an empty line returns an empty string, which
  // differs from no value.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return edit.text();
}

// Calls do not nest: one resume ends however many suspends came before it.
void SetRedrawSuspended(QWidget* w, bool suspend) {
  if (!w) return;
  w->setUpdatesEnabled(!suspend);
  if (!suspend) w->update();
}

bool ShellRun(const QString& operation, const QString& file, const QString& parameters, bool show) {
  Q_UNUSED(show);  // the desktop decides how a started program shows itself
  const QFileInfo info(file);
  // Folders usually carry the execute bit as well, so isFile keeps them on the way to the
  // desktop's handler.
  if (operation.compare("open", Qt::CaseInsensitive) == 0 && info.isFile() && info.isExecutable()) {
    return QProcess::startDetached(info.absoluteFilePath(), QProcess::splitCommand(parameters));
  }
  // An existing path becomes an absolute file URL; other text is read as a user would type it, so
  // a bare host name gets a scheme.
  const QUrl url =
      info.exists() ? QUrl::fromLocalFile(info.absoluteFilePath()) : QUrl::fromUserInput(file);
  return QDesktopServices::openUrl(url);
}

bool IsUserAdmin() {
  if (geteuid() == 0) return true;
  const passwd* pw = getpwuid(getuid());
  if (!pw) return false;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  // When the array is too small the call returns -1 and puts the needed number into count, so the
  // second try has room for all groups.
  if (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) return false;
  }
  for (int i = 0; i < count; ++i) {
    // A group id without an entry in the group database yields null and is skipped.
    if (const group* g = getgrgid(groups[static_cast<size_t>(i)])) {
      const QString name = QString::fromLocal8Bit(g->gr_name);
      if (name == "sudo" || name == "wheel" || name == "admin") return true;
    }
  }
  return false;
}

}  // namespace vexil::app
