// SPDX-License-Identifier: GPL-3.0-or-later
// The window's views and hints: the status bar with its LED, the console or the editor in front,
// the console's keys and wheel, the tray.

#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>
#include <algorithm>

#include "app/bus_controller.h"
#include "app/crt_widget.h"
#include "app/editor_tabs.h"
#include "app/led.h"
#include "app/main_window.h"
#include "app/window_placement.h"

namespace vexil::app {

// ---- geometry ----

namespace {
// Eighty columns and the caret after a full line.
constexpr int kDefaultColumns = 81;
constexpr int kDefaultRows = 30;
constexpr int kDefaultFrameSide = 4;
}  // namespace

// The decoration a window manager adds; before the first show Qt does not know it yet.
QMargins TVexil2Form::FrameAllowance() const {
  const QMargins known(
      geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
      frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  if (!known.isNull()) return known;
  const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  return {kDefaultFrameSide, title + kDefaultFrameSide, kDefaultFrameSide, kDefaultFrameSide};
}

QSize TVexil2Form::PreferredSize() const {
  const QFont font = ConsoleQFont(settings_.crtFont.name.toStdString(), settings_.crtFont.size,
                                  settings_.crtFont.bold, settings_.crtFont.italic);
  const QSize console = CrtConsole->SizeFor(font, kDefaultColumns, kDefaultRows);
  const int chrome = menuBar()->sizeHint().height() + toolBar_->sizeHint().height() +
                     statusBar()->sizeHint().height();
  return {std::max(console.width(), minimumWidth()), console.height() + chrome};
}

void TVexil2Form::RestoreGeometry() {
  QList<QRect> available;
  for (const QScreen* s : QGuiApplication::screens())
    available << s->availableGeometry();
  const QMargins frame = FrameAllowance();
  QRect placed;
  if (!settingsStore_->ValueExists("WindowPos", "width")) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect screen = primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
    placed = DefaultPlacement(PreferredSize(), screen, frame);
  } else {
    placed = PlaceOnScreens(QRect(settings_.left, settings_.top, settings_.width, settings_.height),
                            available, frame);
  }
  setGeometry(placed);
}

// ---- status bar, LED, views ----

void TVexil2Form::PlaceLed() {
  const int h = std::max(statusBar()->height() - 4 - 2, 1);
  BAVLed->setFixedHeight(h);
}

QString TVexil2Form::Panel(int i) const {
  return panels_.at(static_cast<size_t>(i))->text();
}

void TVexil2Form::WriteStatusBar(const QString& s, bool cleanup) {
  autoHints_ = false;
  panels_[0]->setText(s);
  panels_[0]->setToolTip(s);  // the panel is narrow; the whole text on hovering
  if (cleanup) statusTimer_.start();
}

void TVexil2Form::SetBusLed(bool on) {
  bus_->SetBusLed(on);
}

bool TVexil2Form::ConsoleVisible() const {
  return !CrtConsole->isHidden();
}

void TVexil2Form::ShowConsole() {
  tabs_->Widget()->hide();
  CrtConsole->show();
  CrtConsole->setFocus();
}

void TVexil2Form::ShowEditor() {
  CrtConsole->hide();
  tabs_->Widget()->show();
  if (QWidget* w = tabs_->Widget()->currentWidget()) w->setFocus();
}

void TVexil2Form::EditExecute(bool fromUser) {
  if (fromUser && CrtConsole->isHidden()) {
    ShowConsole();
  } else {
    ShowEditor();
    panels_[3]->setText(tabs_->Widget()->currentIndex() >= 0
                            ? tabs_->Widget()->tabToolTip(tabs_->Widget()->currentIndex())
                            : QString());
  }
}

bool TVexil2Form::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    // Hints go to the first panel, not over the whole bar; a status message holds it meanwhile.
    if (autoHints_) {
      panels_[0]->setText(static_cast<QStatusTipEvent*>(event)->tip());
      panels_[0]->setToolTip(panels_[0]->text());
    }
    return true;
  }
  return QMainWindow::event(event);
}

bool TVexil2Form::eventFilter(QObject* watched, QEvent* event) {
  if (watched == statusBar() && event->type() == QEvent::Resize) {
    PlaceLed();
  } else if (watched == statusBar() && event->type() == QEvent::Paint && awaitingPaint_) {
    awaitingPaint_ = false;
    QTimer::singleShot(0, this, &TVexil2Form::FinishShow);
  } else if (watched == CrtConsole) {
    if (event->type() == QEvent::KeyPress) return ConsoleKey(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::Wheel) return ConsoleWheel(static_cast<QWheelEvent*>(event));
    // Files dropped on the console open in tabs, as on the editor.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (!drag->mimeData()->hasUrls()) return false;
      drag->acceptProposedAction();
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      if (!drop->mimeData()->hasUrls()) return false;
      drop->acceptProposedAction();
      for (const QUrl& u : drop->mimeData()->urls())
        if (u.isLocalFile()) emit openFileRequested(u.toLocalFile(), true);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

bool TVexil2Form::ConsoleKey(QKeyEvent* e) {
  TCrtConsole& crt = CrtConsole->Console();
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (ctrl) {
    switch (e->key()) {
      case Qt::Key_End:
        crt.ToLast();
        return true;
      case Qt::Key_Home:
        crt.ToFirst();
        return true;
      case Qt::Key_Insert:
        CrtConsole->CopyToClipBoard();
        return true;
      case Qt::Key_C:
        CrtConsole->CopyToClipBoard();
        return false;  // the typed Ctrl+C still reaches the console (its break check)
      default:
        return false;
    }
  }
  switch (e->key()) {
    case Qt::Key_Escape:
      ShowEditor();
      return false;  // the character itself is typed as well
    case Qt::Key_PageUp:
      crt.PageUp();
      return true;
    case Qt::Key_PageDown:
      crt.PageDown();
      return true;
    case Qt::Key_Up:
      crt.LineUp();
      return true;
    case Qt::Key_Down:
      crt.LineDown();
      return true;
    default:
      return false;
  }
}

bool TVexil2Form::ConsoleWheel(QWheelEvent* e) {
  TCrtConsole& crt = CrtConsole->Console();
  const int dy = e->angleDelta().y();
  if (dy == 0) return true;
  const bool down = dy < 0;
  // The console font stays while a device owns the console (it disables the font command).
  if ((e->modifiers() & Qt::ControlModifier) && Action("CrtFontAction")->isEnabled()) {
    const int cols = crt.ScreenSizeX(), rows = crt.ScreenSizeY();
    bool change = false;
    if (down && cols < 256 && rows < 256) {
      settings_.crtFont.size = std::max(settings_.crtFont.size - 1, 1);
      change = true;
    } else if (!down && cols > 24 && rows > 3) {
      ++settings_.crtFont.size;
      change = true;
    }
    if (change) {
      ApplyConsoleFont();
      panels_[0]->setText("Chars per Line: " + QString::number(crt.ScreenSizeX()));
    }
  } else if (down) {
    crt.LineDown();
  } else {
    crt.LineUp();
  }
  e->accept();
  return true;
}

// ---- tray ----

void TVexil2Form::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
  // Without a notification area the window stays on the taskbar: hiding it would lose it.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  QTimer::singleShot(0, this, [this] {
    hide();
    tray_->show();
    tray_->showMessage("Restore window.", "Vexil2", QSystemTrayIcon::Information);
  });
}

void TVexil2Form::RestoreFromTray() {
  tray_->hide();
  showNormal();
  raise();
  activateWindow();
}

void TVexil2Form::Activate(const QString& fileName) {
  RestoreFromTray();
  if (!fileName.isEmpty()) emit openFileRequested(fileName, true);
}

void TVexil2Form::TrayExit() {
  // At once: no question, no close path, no settings written. A key wait of the screen device
  // must not hold the end.
  CrtConsole->RequestQuit();
  QCoreApplication::exit(0);
}

}  // namespace vexil::app
