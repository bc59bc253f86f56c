// The bus monitor's place in the window: a dock below the console and the tabs, shown by the
// View menu and the toolbar, fed by every bus session the window serves with.

#include <QAction>
#include <algorithm>

#include "app/main_window.h"

namespace vexil::app {

void TVexil2Form::BuildMonitor() {
  // At least one row, at most ten times the default (some 250 MB of rows).
  const int limit =
      std::clamp(settings_.monitorLimit, 1, static_cast<int>(kDefaultMonitorLimit) * 10);
  monitor_ = new MonitorDock(static_cast<size_t>(limit), this);
  docks_->Add(monitor_, Qt::BottomDockWidgetArea, Action("MonitorAction"), "Monitor");
  bus_->SetExchangeFeed(&monitor_->Feed());
}

}  // namespace vexil::app
