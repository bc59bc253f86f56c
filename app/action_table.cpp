// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/action_table.h"

#include "app/command_icons.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <array>
#include <map>
#include <string_view>

namespace vexil::app {

// Turns rows of command descriptions into actions and arranges those in menus and on a toolbar.
// The steps are linked only by object name: MakeAction names each action after its row's id, and
// the layout functions look it up under the owner, so the actions must exist there before anything
// is laid out. An id that finds no action is passed over silently.
const char* MenuTitle(MenuId id) {
  switch (id) {
    case MenuId::kNone:
      return "";
    case MenuId::kFiles:
      return "&Files";
    case MenuId::kEdit:
      return "&Edit";
    case MenuId::kView:
      return "&View";
    case MenuId::kUtilities:
      return "&Utilities";
    case MenuId::kOptions:
      return "&Options";
    case MenuId::kHelp:
      return "&?";
  }
  return "";
}

QAction* MakeAction(QObject* parent, const ActionSpec& row, const QStyle& style) {
  auto* a = new QAction(QString::fromUtf8(row.text), parent);
  a->setObjectName(row.id);
  // A separator keeps its object name, so LayOutMenus can place it like a command, but the row's
  // other fields are ignored.
  if (row.kind == RowKind::kSeparator) {
    a->setSeparator(true);
    return a;
  }
  // An option or a radio group implies a check mark, so such rows need not set checkable
  // themselves.
  a->setCheckable(row.checkable || row.option != nullptr || row.group != GroupId::kNone);
  if (row.checked) a->setChecked(true);
  // "; " parts a command's several keys ("Ctrl+Shift+Z; Ctrl+Y").
  if (*row.shortcut) {
    QList<QKeySequence> keys;
    for (const QString& part : QString::fromUtf8(row.shortcut).split("; "))
      keys << QKeySequence(part);
    a->setShortcuts(keys);
  }
  // Looked up first because it is also the fallback when the desktop theme lacks the named icon.
  // The order of preference is own picture, theme icon, standard icon.
  const QIcon standard =
      row.icon >= 0 ? style.standardIcon(static_cast<QStyle::StandardPixmap>(row.icon)) : QIcon();
  if (*row.ownIcon) {
    a->setIcon(CommandIcon(QString::fromUtf8(row.ownIcon)));
  } else if (*row.themeIcon) {
    a->setIcon(QIcon::fromTheme(QString::fromUtf8(row.themeIcon), standard));
  } else if (row.icon >= 0) {
    a->setIcon(standard);
  }
  // The shortcut then answers only in widgets the action has been added to and their children;
  // adding it there is left to the caller.
  if (row.inEditor) a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  if (*row.toolTip) a->setToolTip(QString::fromUtf8(row.toolTip));
  if (*row.statusTip) a->setStatusTip(QString::fromUtf8(row.statusTip));
  return a;
}

void LayOutMenus(QObject& owner, QMenuBar& bar, std::span<const ActionSpec> rows) {
  // The array size relies on kHelp being the last MenuId; a menu added after it would index past
  // the end.
  constexpr size_t kMenus = static_cast<size_t>(MenuId::kHelp) + 1;
  bool used[kMenus] = {};
  for (const ActionSpec& row : rows)
    used[static_cast<size_t>(row.menu)] = true;
  std::array<QMenu*, kMenus> menus{};
  // Starting at 1 leaves the kNone slot null, which is how the second pass recognises rows that
  // belong to no menu. Going by MenuId rather than by row keeps Files before Help even if a Help
  // row comes first.
  for (size_t i = 1; i < kMenus; ++i) {
    if (!used[i]) continue;
    const auto id = static_cast<MenuId>(i);
    menus[i] = bar.addMenu(MenuTitle(id));
    QString name = QString::fromUtf8(MenuTitle(id)).remove('&');
    // Without its accelerator mark this title is just "?", so a readable object name is set:
    // "HelpMenu", in line with "FilesMenu".
    if (id == MenuId::kHelp) name = "Help";
    menus[i]->setObjectName(name + "Menu");
  }
  std::map<std::string_view, QMenu*> submenus;
  for (const ActionSpec& row : rows) {
    QMenu* menu = menus[static_cast<size_t>(row.menu)];
    if (!menu) continue;
    // A submenu not (yet) made leaves the row in the menu, where it can still be reached.
    if (const auto it = submenus.find(row.submenu); it != submenus.end()) menu = it->second;
    if (row.kind == RowKind::kSubmenu) {
      QMenu* sub = menu->addMenu(QString::fromUtf8(row.text));
      sub->setObjectName(row.id);
      submenus[row.id] = sub;
    } else if (QAction* a = owner.findChild<QAction*>(row.id)) {
      menu->addAction(a);
    }
  }
}

void LayOutToolbar(QObject& owner, QToolBar& bar, std::span<const char* const> ids) {
  for (const char* id : ids) {
    // The empty string marks a separator, so an id must never be a null pointer.
    if (!*id) {
      bar.addSeparator();
    } else if (QAction* a = owner.findChild<QAction*>(id)) {
      bar.addAction(a);
    }
  }
}

}  // namespace vexil::app
