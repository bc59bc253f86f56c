// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's docks: each is shown and hidden by its checkable command, and whether it shows
// is kept in the settings store (key Visible in the dock's own section), read when the dock is
// placed and written at a normal close. A new dock needs its widget, its command's row and one
// Add.

#include <QPointer>
#include <QString>
#include <vector>

#include "app/settings_store.h"

class QAction;
class QDockWidget;
class QMainWindow;

namespace vexil::app {

class DockPlaces {
 public:
  // window and store outlive the places.
  DockPlaces(QMainWindow& window, SettingsStore& store) : window_(window), store_(store) {}

  // Puts dock into area, tied to toggle (checkable, no handler of its own); the stored
  // visibility (default hidden) decides whether it shows now.
  void Add(QDockWidget* dock, Qt::DockWidgetArea area, QAction* toggle, const QString& section);
  // Every dock's visibility into the store.
  void Store() const;

 private:
  struct Place {
    QPointer<QDockWidget> dock;
    QString section;
  };
  QMainWindow& window_;
  SettingsStore& store_;
  std::vector<Place> places_;
};

}  // namespace vexil::app
