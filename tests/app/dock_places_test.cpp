// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dock_places.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QMainWindow>

#include "tests/support/support.h"

namespace vexil::app {
namespace {

// A window with one dock placed under section "Rig".
struct DockWindow {
  QMainWindow window;
  QAction* toggle = new QAction("Rig", &window);
  QDockWidget* dock = new QDockWidget("Rig", &window);
  DockPlaces places;
  explicit DockWindow(SettingsStore& store) : places(window, store) {
    toggle->setCheckable(true);
    places.Add(dock, Qt::BottomDockWidgetArea, toggle, "Rig");
    window.show();
    QCoreApplication::processEvents();
  }
};

TEST(DockPlaces, TheCommandShowsTheDockAndTheNextStartShowsItAsItWasLeft) {
  vexil::test::TempDir dir;
  SettingsStore store(QString::fromStdString((dir / "Vexil2.ini").string()));
  {
    DockWindow first(store);
    EXPECT_FALSE(first.dock->isVisible());  // hidden until the user shows it
    EXPECT_FALSE(first.toggle->isChecked());
    first.toggle->trigger();
    EXPECT_TRUE(first.dock->isVisible());
    first.dock->close();  // its own close button: the command's check follows
    QCoreApplication::processEvents();
    EXPECT_FALSE(first.toggle->isChecked());
    first.toggle->trigger();
    first.places.Store();
  }
  EXPECT_TRUE(store.ReadBool("Rig", "Visible", false));
  DockWindow second(store);
  EXPECT_TRUE(second.dock->isVisible());
  EXPECT_TRUE(second.toggle->isChecked());
}

}  // namespace
}  // namespace vexil::app
