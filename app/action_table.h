// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's commands as rows of a table: what each is called, where it shows, what it runs.
// A row adds a command; the menus and the toolbar are laid out from the rows' order.

#include <QStyle>
#include <span>

#include "common/vexil/options.h"

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;

namespace vexil::app {

class TVexil2Form;

// The menus in menu-bar order; a menu nobody names is not created.
enum class MenuId { kNone, kFiles, kEdit, kView, kUtilities, kOptions, kHelp };

// Radio groups: of their rows exactly one is checked.
enum class GroupId { kNone, kReload, kModel, kPrintJobs };

enum class RowKind {
  kAction,
  kSeparator,  // an action of its own, so that it can be hidden with the commands after it
  kSubmenu,    // a submenu: of entries made elsewhere (the recent files) or of rows naming it
};

struct ActionSpec {
  const char* id;  // the object name, by which the window and the tests find it
  const char* text = "";
  const char* shortcut = "";   // key sequence text, "Ctrl+O", "F5"; several: "Ctrl+Y; F4"
  int icon = -1;               // a QStyle::StandardPixmap; -1: none
  const char* themeIcon = "";  // the desktop theme's icon of that name, before icon
  const char* ownIcon = "";    // one of the program's own pictures (CommandIcon), before icon
  MenuId menu = MenuId::kNone;
  // Runs on triggered, or on toggled for rows with an option; checked is the new check state.
  void (*handler)(TVexil2Form& form, bool checked) = nullptr;
  const char* toolTip = "";
  const char* statusTip = "";
  bool checkable = false;
  bool checked = false;
  GroupId group = GroupId::kNone;
  // A check box of an option: toggling it (by the user or by settings read) sets the option.
  bool ProgramOptions::*option = nullptr;
  RowKind kind = RowKind::kAction;
  // The shortcut works only while the focus is in the file tabs (the console keeps its keys).
  bool inEditor = false;
  // The id of a submenu row (of an earlier row) that holds this row instead of the menu itself.
  const char* submenu = "";
};

// The menu title of id, with its accelerator.
const char* MenuTitle(MenuId id);

// One action for a row, owned by parent (its object name is the row's id). The handler and the
// option are left to the caller, which knows the window.
QAction* MakeAction(QObject* parent, const ActionSpec& row, const QStyle& style);

// Puts each row's action (found by its id under owner) into its menu, in the rows' order;
// menus are created in MenuId order as the first row names them. Submenu rows become menus
// with their id as object name; a row naming a submenu goes into it.
void LayOutMenus(QObject& owner, QMenuBar& bar, std::span<const ActionSpec> rows);

// Puts the actions named by ids on the toolbar; "" is an unnamed separator.
void LayOutToolbar(QObject& owner, QToolBar& bar, std::span<const char* const> ids);

}  // namespace vexil::app
