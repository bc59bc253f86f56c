// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dock_places.h"

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>

namespace vexil::app {

void DockPlaces::Add(QDockWidget* dock, Qt::DockWidgetArea area, QAction* toggle,
                     const QString& section) {
  window_.addDockWidget(area, dock);
  QObject::connect(toggle, &QAction::triggered, dock, [dock](bool on) {
    dock->setVisible(on);
    if (on) dock->raise();
  });
  // The window, not the places: the window's end hides its docks after the places are gone.
  QObject::connect(dock, &QDockWidget::visibilityChanged, toggle,
                   [window = &window_, dock, toggle] {
                     // Hidden with the window in the notification area, the dock stays on for
                     // the user.
                     if (window->isVisible()) toggle->setChecked(dock->isVisible());
                   });
  const bool visible = store_.ReadBool(section, "Visible", false);
  dock->setVisible(visible);
  toggle->setChecked(visible);
  places_.push_back({dock, section});
}

void DockPlaces::Store() const {
  for (const Place& p : places_) {
    if (p.dock) store_.WriteBool(p.section, "Visible", p.dock->isVisible());
  }
}

}  // namespace vexil::app
