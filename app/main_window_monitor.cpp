// The bus monitor's place in the window: a dock below the console and the tabs, shown by the
// View menu and the toolbar, fed by every bus session the window serves with.

#include <QAction>
#include <algorithm>

#include "app/main_window.h"

namespace vexil::app {

void TVexil2Form::BuildMonitor() {
  // At least one row; at most what the feed holds while the view is paused.
  const int limit = std::clamp(
      settingsStore_->ReadInteger("Monitor", "Limit", static_cast<int>(kDefaultMonitorLimit)), 1,
      static_cast<int>(kDefaultMonitorLimit) * 10);
  monitor_ = new MonitorDock(static_cast<size_t>(limit), this);
  addDockWidget(Qt::BottomDockWidgetArea, monitor_);
  bus_->SetExchangeFeed(&monitor_->Feed());
  QAction* show = Action("MonitorAction");
  connect(monitor_, &QDockWidget::visibilityChanged, show, [this, show] {
    // Hidden with the window in the notification area, the dock stays on for the user.
    if (isVisible()) show->setChecked(monitor_->isVisible());
  });
  const bool visible = settingsStore_->ReadBool("Monitor", "Visible", false);
  monitor_->setVisible(visible);
  show->setChecked(visible);
}

void TVexil2Form::ShowMonitor(bool on) {
  monitor_->setVisible(on);
  if (on) monitor_->raise();
}

}  // namespace vexil::app
