// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a desktop program: where it comes back, what the font dialog's OK keeps,
// what a refused answer leaves in its box.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <functional>

#include "app/action_table.h"
#include "app/crt_widget.h"
#include "app/settings_store.h"
#include "app/window_placement.h"
#include "tests/app/sim_window.h"

namespace vexil::app {
namespace {

// Runs step on the modal dialog that the command opens, once per dialog, until it returns false.
void OnEachModalDialog(std::function<bool(QDialog&)> step) {
  auto* poll = new QTimer(qApp);
  auto last = std::make_shared<QPointer<QWidget>>();
  QObject::connect(poll, &QTimer::timeout, [poll, last, step] {
    // Modal widgets that are no QDialog give null here and are skipped, so step can call accept()
    // and reject() directly.
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible() || dialog == last->data()) return;
    *last = dialog;
    if (!step(*dialog)) poll->deleteLater();
  });
  poll->start(10);
}

// Opens a new store on each call, so it reads what the form has written to the file. A missing key
// gives -1, and a width or height of -1 never equals the wanted rectangle.
QRect StoredRect(const QString& ini) {
  SettingsStore store(ini);
  return {store.ReadInteger("WindowPos", "left", -1), store.ReadInteger("WindowPos", "top", -1),
          store.ReadInteger("WindowPos", "width", -1),
          store.ReadInteger("WindowPos", "height", -1)};
}

TEST(DesktopWindow, ThreeRestartsLeaveTheWindowWhereItWas) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The offset is taken from the available area, so a panel at the left or top of the screen does
  // not push the window elsewhere.
  const QRect wanted(screen.left() + 40, screen.top() + 60, 700, 500);
  SimWindow first("", 1,
                  "[WindowPos]\nleft=" + std::to_string(wanted.x()) +
                      "\ntop=" + std::to_string(wanted.y()) + "\nwidth=700\nheight=500\n");
  const QString ini = QString::fromStdString((first.dir / "Vexil2.ini").string());
  // Each start reads the position that the one before has written. An error of one frame or title
  // bar in saving or restoring would show as a shift at the second start, even if the first looked
  // right.
  for (int start = 0; start < 3; ++start) {
    FormSetup setup;
    setup.settingsFile = ini;
    setup.logPath = (first.dir / "Vexil2.log").string();
    setup.bus = MakeBusSession("sim:" + (first.dir / "run.sim").string(), false, first.dir.path());
    setup.libraryFolder = first.dir / "no-library";
    TVexil2Form form(std::move(setup));
    form.show();
    QCoreApplication::processEvents();
    // geometry() leaves out the window frame, so the stored numbers describe the inner area too.
    EXPECT_EQ(form.geometry(), wanted) << "start " << start;
    // Closing is what writes the position; if it were refused, the check of the file would compare
    // old values.
    ASSERT_TRUE(form.close());
    EXPECT_EQ(StoredRect(ini), wanted) << "start " << start;
  }
}

TEST(DesktopWindow, APositionOutsideEveryScreenIsBroughtBack) {
  SimWindow w("", 1, "[WindowPos]\nleft=-9000\ntop=7000\nwidth=700\nheight=500\n");
  w.form->show();
  QCoreApplication::processEvents();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(w.form->geometry()))
      << w.form->geometry().x() << "," << w.form->geometry().y();
  // The size fits the screen, so only the position may change.
  EXPECT_EQ(w.form->size(), QSize(700, 500));
}

TEST(DesktopWindow, PlacementKeepsReachableWindowsAndShrinksToTheScreen) {
  // The screens stand side by side and the second is shorter, so the cases can tell which one a
  // window was placed on.
  const QList<QRect> screens{QRect(0, 0, 1280, 1000), QRect(1280, 0, 1024, 768)};
  // Left, top, right and bottom; the top includes the title bar. An inner rectangle must therefore
  // start at least 24 below the top of its screen to keep the title bar in view.
  const QMargins frame(4, 24, 4, 4);
  struct Case {
    QRect wanted, placed;
  } cases[] = {
      {{100, 100, 700, 500}, {100, 100, 700, 500}},    // on the first screen
      {{1500, 200, 700, 500}, {1500, 200, 700, 500}},  // on the second
      {{1250, 200, 700, 500}, {1250, 200, 700, 500}},  // across both, title reachable
      {{100, 2, 700, 500}, {100, 24, 700, 500}},       // the title bar above the top
      {{5000, 5000, 700, 500}, {576, 496, 700, 500}},  // monitor gone: onto the first
      {{2200, -300, 700, 500}, {1600, 24, 700, 500}},  // the second shows most of it
      {{-3000, 50, 3000, 3000}, {4, 24, 1272, 972}},   // title off the left, too big
  };
  // A window that has to move is placed with its frame inside the screen. At 5000,5000 it ends at
  // x = 1280 - 4 - 700 = 576 and y = 1000 - 4 - 500 = 496. On the second screen, which ends at
  // 2304, x is 2304 - 4 - 700 = 1600. The 3000 by 3000 window shrinks to 1280 - 8 = 1272 by 1000 -
  // 28 = 972.
  for (const Case& c : cases)
    EXPECT_EQ(PlaceOnScreens(c.wanted, screens, frame), c.placed)
        << c.wanted.x() << "," << c.wanted.y();
  // A first start: the preferred size unless the screen is smaller, centred.
  EXPECT_EQ(DefaultPlacement({800, 640}, QRect(0, 0, 1280, 1000), frame),
            QRect(240, 190, 800, 640));
  // The width fits and is centred, (960 - 800) / 2 = 80. The height is cut to what the frame
  // leaves, 500 - 24 - 4 = 472, and starts right under the title bar at 24.
  EXPECT_EQ(DefaultPlacement({800, 1300}, QRect(0, 0, 960, 500), frame), QRect(80, 24, 800, 472));
}

TEST(DesktopWindow, AFirstStartFitsEightyColumnsOnTheScreen) {
  SimWindow w("");
  w.form->show();
  QCoreApplication::processEvents();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(w.form->geometry()));
  // Eighty columns, unless the screen is too narrow for them: then the window takes its width.
  if (w.form->Console().Console().ScreenSizeX() < 80) {
    // The window must be about as wide as the screen, with up to 16 pixels left over.
    EXPECT_GE(w.form->width(), screen.width() - 16);
  }
}

TEST(DesktopWindow, FontDialogOpensOnTheStoredStyleAndOkWithoutChangeKeepsTheFont) {
  // Families this system may not have, and the fallback's own family, whose first style is an
  // oblique one: the dialog has to show each as stored.
  struct Case {
    std::string name;
    bool bold;
  };
  for (const Case& c : {Case{"Consolas", true}, Case{"Monospace", true},
                        Case{"DejaVu Sans Mono", false}, Case{"DejaVu Sans Mono", true}}) {
    SimWindow w(
        "", 1,
        "[CRTFont]\nName=" + c.name + "\nSize=11\nBold=" + (c.bold ? "1" : "0") + "\nItalic=0\n");
    w.form->show();
    QCoreApplication::processEvents();
    // Compared with the font after OK and not with the name in the settings, because the system
    // may show a substitute for a missing family.
    const QFont before = w.form->Console().CurrentQFont();
    OnEachModalDialog([&c](QDialog& d) {
      auto* dialog = qobject_cast<QFontDialog*>(&d);
      // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
      // return a bool.
      EXPECT_NE(dialog, nullptr);
      if (dialog) {
        EXPECT_FALSE(dialog->currentFont().italic()) << c.name << " " << c.bold;
        EXPECT_EQ(dialog->currentFont().bold(), c.bold) << c.name;
      }
      // Accepted even if the cast has failed; otherwise the dialog would stay open and the command
      // would never return.
      d.accept();
      return false;
    });
    w.form->Action("CrtFontAction")->trigger();
    const QFont after = w.form->Console().CurrentQFont();
    EXPECT_EQ(after.family(), before.family()) << c.name;
    EXPECT_EQ(after.pointSize(), before.pointSize()) << c.name;
    EXPECT_EQ(after.bold(), before.bold()) << c.name;
    EXPECT_FALSE(after.italic()) << c.name;
    // The stored name must survive as written. With Consolas missing, the dialog works on a
    // substitute, and OK without a change must not put that family's name into the settings.
    EXPECT_EQ(w.form->Settings().crtFont.name.toStdString(), c.name);
    ASSERT_TRUE(w.form->close());
  }
}

TEST(DesktopWindow, ARefusedAnswerComesBackCentredWithItsTextAndWhy) {
  SimWindow w("");
  w.form->show();
  // Makes the form the active window before the command opens its dialog, whose place is compared
  // with the form's below.
  QApplication::setActiveWindow(w.form.get());
  QCoreApplication::processEvents();
  QString shownAgain, reason;
  QPoint dialogCentre;
  int boxes = 0;
  OnEachModalDialog([&](QDialog& d) {
    ++boxes;
    auto* edit = d.findChild<QLineEdit*>();
    // The first box gets a text that is no number and is accepted, so the command has to ask
    // again. Returning true keeps the poll alive for that second box, which is only read and then
    // cancelled.
    if (boxes == 1) {
      edit->setText("12x");
      d.accept();
      return true;
    }
    // Text, label and position are copied out here, because the dialog may be gone once the
    // command has returned.
    shownAgain = edit->text();
    reason = d.findChild<QLabel*>()->text();
    dialogCentre = d.geometry().center();
    d.reject();
    return false;
  });
  const int before = w.form->Options().tabWidth;
  w.form->Action("TabWidthAction")->trigger();
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(shownAgain, "12x");
  EXPECT_TRUE(reason.contains("\"12x\" is not a whole number")) << reason.toStdString();
  // The sum of the horizontal and vertical distance may be up to 4 pixels, which leaves room for
  // rounding when odd sizes are halved.
  EXPECT_LE((dialogCentre - w.form->frameGeometry().center()).manhattanLength(), 4);
  EXPECT_EQ(w.form->Options().tabWidth, before);  // cancelled: nothing changes
}

TEST(DesktopWindow, TheLedSaysWhetherALinkboxAnswersAndMessagesTakeTheFreeWidth) {
  for (const bool present : {false, true}) {
    vexil::test::TempDir dir;
    FormSetup setup;
    setup.settingsFile = QString::fromStdString((dir / "Vexil2.ini").string());
    // The settings file has to be prepared before the form is built, since the form gets it
    // through its setup.
    test::KeepUpdatesOnLoopback(setup.settingsFile);
    setup.logPath = (dir / "Vexil2.log").string();
    vexil::test::WriteText(dir / "run.sim", "");
    // The first form runs on the script file written above, the second is a simulation told to
    // have no Linkbox. Both go through the same code, and only the expected results differ.
    setup.bus = MakeBusSession(
        present ? "sim:" + (dir / "run.sim").string() : std::string("sim,linkbox=none,ports=378"),
        false, dir.path());
    setup.libraryFolder = dir / "no-library";
    setup.dialogs = test::ScriptedDialogs::AnsweringOk();
    TVexil2Form form(std::move(setup));
    form.show();
    QCoreApplication::processEvents();
    const TLed& led = form.Led();
    // Comparing two truth values checks both directions: the light must be green with a Linkbox
    // and must not be green without one.
    EXPECT_EQ(led.FalseColor() == QColor(0x00, 0xFF, 0x00), present);
    EXPECT_EQ(led.toolTip().startsWith("Linkbox at"), present) << led.toolTip().toStdString();
    if (!present) {
      EXPECT_EQ(led.toolTip(), "No Linkbox found");
    }
    // The light is the status bar's last widget, at its right edge.
    EXPECT_GE(led.width(), 10);
    EXPECT_GE(led.geometry().right(), form.statusBar()->width() - 24);

    const QString message(120, QChar('m'));
    // A message of 120 characters may be wider than the panel, so the tool tip must carry it in
    // full.
    form.WriteStatusBar(message, false);
    const auto* panel = form.statusBar()->findChild<QLabel*>("Panel0");
    EXPECT_EQ(panel->toolTip(), message);
    EXPECT_GT(panel->width(), form.width() / 2);
    // After widening, the panel must still take more than half of the window, and the light must
    // have moved along with the right edge.
    form.resize(form.width() + 200, form.height());
    QCoreApplication::processEvents();
    EXPECT_GT(panel->width(), form.width() / 2);
    EXPECT_GE(led.geometry().right(), form.statusBar()->width() - 24);
  }
}

TEST(DesktopWindow, QuitInTheFilesMenuClosesLikeTheWindowsClose) {
  SimWindow w("");
  w.form->show();
  QCoreApplication::processEvents();
  QAction* quit = w.form->Action("QuitAction");
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->shortcut(), QKeySequence("Ctrl+Q"));
  EXPECT_TRUE(w.form->findChild<QMenu*>("FilesMenu")->actions().contains(quit));
  quit->trigger();
  // Lets a close that was only queued by the action run before the window is checked.
  QCoreApplication::processEvents();
  EXPECT_FALSE(w.form->isVisible());
  EXPECT_TRUE(w.form->Closing());
  // The stored position shows that Quit goes through the same saving as closing the window, and
  // does not just end the program.
  EXPECT_TRUE(SettingsStore(QString::fromStdString((w.dir / "Vexil2.ini").string()))
                  .ValueExists("WindowPos", "left"));
}

// The names of a menu's entries in order, separators left out; a submenu by its object name.
QStringList EntryNames(const QMenu& menu) {
  QStringList names;
  for (const QAction* a : menu.actions()) {
    if (a->isSeparator()) continue;
    names << (a->menu() ? a->menu()->objectName() : a->objectName());
  }
  return names;
}

TEST(DesktopWindow, OptionsAreGroupedInSubmenusThatHoldEveryOption) {
  SimWindow w("");
  const auto* options = w.form->findChild<QMenu*>("OptionsMenu");
  ASSERT_NE(options, nullptr);
  // Names and order are compared exactly, so an option that is added, moved or taken out has to be
  // changed in these lists too.
  EXPECT_EQ(EntryNames(*options),
            QStringList({"ConsoleOptionsMenu", "EditorOptionsMenu", "ConversionOptionsMenu",
                         "InterfaceOptionsMenu", "AutoUpdateAction", "RZ20Action", "QX60Action",
                         "QX80Action"}));
  const std::pair<const char*, QStringList> groups[] = {
      {"ConsoleOptionsMenu", {"HighVideoAction", "CrtFontAction"}},
      {"EditorOptionsMenu",
       {"SynFontAction", "PrintFontAction", "TabWidthAction", "AutosaveAction", "Reload0Action",
        "Reload1Action", "Reload2Action"}},
      {"ConversionOptionsMenu",
       {"RebuildAction", "RecreateAction", "RecreateK80Action", "AutoLNAction", "HideLNPAction",
        "RemIndentAction", "CheckLNAction", "ShowPCAction"}},
      {"InterfaceOptionsMenu",
       {"PR510Action", "CreateLogAction", "BasePortAction", "ComPortAction", "PrintJobs0Action",
        "PrintJobs1Action", "PrintJobs2Action", "ServedFolderAction", "UpdateServerAction",
        "UpdateCertificateAction"}},
  };
  for (const auto& [name, ids] : groups) {
    SCOPED_TRACE(name);
    const auto* sub = options->findChild<QMenu*>(name);
    ASSERT_NE(sub, nullptr);
    EXPECT_FALSE(sub->title().isEmpty());
    // The list must match the submenu completely; a stray entry fails as much as a lost one.
    EXPECT_EQ(EntryNames(*sub), ids);
    // The entry in the submenu is the window's command itself, so it runs what the name runs.
    for (const QString& id : ids)
      EXPECT_TRUE(sub->actions().contains(w.form->Action(id))) << id.toStdString();
  }
  // The reload choices stay set apart from the editor's other settings.
  const auto* editor = options->findChild<QMenu*>("EditorOptionsMenu");
  // EntryNames leaves separators out, so the lists above cannot notice if this one is lost.
  EXPECT_TRUE(editor->actions().contains(w.form->Action("ReloadSeparator")));
}

TEST(DesktopWindow, MenuRowsGoIntoTheirSubmenuOrStayReachable) {
  QObject owner;
  // The rows for these two actions give only an id and a place. The actions exist beforehand as
  // children of owner, with object names equal to the ids.
  auto* inner = new QAction("inner", &owner);
  inner->setObjectName("Inner");
  auto* early = new QAction("early", &owner);
  early->setObjectName("Early");
  // The order of the rows is the point of the test: Early asks for OuterMenu one row before that
  // menu is made, while NestedMenu and Inner come after the menus they name.
  const ActionSpec rows[] = {
      {.id = "Early", .menu = MenuId::kEdit, .submenu = "OuterMenu"},
      {.id = "OuterMenu", .text = "Outer", .menu = MenuId::kEdit, .kind = RowKind::kSubmenu},
      {.id = "NestedMenu",
       .text = "Nested",
       .menu = MenuId::kEdit,
       .kind = RowKind::kSubmenu,
       .submenu = "OuterMenu"},
      {.id = "Inner", .menu = MenuId::kEdit, .submenu = "NestedMenu"},
  };
  QMenuBar bar;
  LayOutMenus(owner, bar, rows);
  const auto* edit = bar.findChild<QMenu*>("EditMenu");
  ASSERT_NE(edit, nullptr);
  // A row before its submenu is made stays in the menu rather than being lost.
  EXPECT_EQ(EntryNames(*edit), QStringList({"Early", "OuterMenu"}));
  const auto* outer = edit->findChild<QMenu*>("OuterMenu");
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(EntryNames(*outer), QStringList({"NestedMenu"}));
  // Inner is reached only through both levels, which shows that a submenu can itself hold a
  // submenu.
  EXPECT_EQ(EntryNames(*outer->findChild<QMenu*>("NestedMenu")), QStringList({"Inner"}));
}

}  // namespace
}  // namespace vexil::app
