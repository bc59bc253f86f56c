// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mru_list.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include "app/settings_store.h"

namespace vexil::app {
namespace {

// Marks the actions the list made, so that it removes only its own from the parent.
constexpr const char* kOwnItem = "vexilMruItem";

int IndexOf(const QStringList& items, const QString& name) {
  for (int i = 0; i < items.size(); ++i) {
    if (items[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

}  // namespace

TMRUList::TMRUList(QObject* parent) : QObject(parent) {}

TMRUList::~TMRUList() {
  Save();
  RemoveOwnItems();
}

// A name already listed, in whatever letter case, moves to the front in its new spelling. With a
// limit of 4 and a, b, c, d, adding C gives C, a, b, d; adding e then drops d.
void TMRUList::AddItem(const QString& fileName) {
  if (fileName.isEmpty()) return;
  if (int i = IndexOf(items_, fileName); i >= 0) items_.removeAt(i);
  items_.prepend(fileName);
  while (items_.size() > maxItems_)
    items_.removeLast();
  RebuildMenu();
}

bool TMRUList::RemoveItem(const QString& fileName) {
  const int i = IndexOf(items_, fileName);
  if (i < 0) return false;
  items_.removeAt(i);
  RebuildMenu();
  return true;
}

void TMRUList::Clear() {
  items_.clear();
  RebuildMenu();
}

void TMRUList::SetMaxItems(int n) {
  if (n == maxItems_) return;
  maxItems_ = n < 1 ? 1 : n;
  if (items_.size() > maxItems_) {
    while (items_.size() > maxItems_)
      items_.removeLast();
    RebuildMenu();
  }
}

void TMRUList::SetShowFullPath(bool on) {
  if (on == showFullPath_) return;
  showFullPath_ = on;
  RebuildMenu();
}

void TMRUList::SetRegistryPath(SettingsStore* store, const QString& section) {
  if (store == store_ && section == section_) return;
  store_ = store;
  section_ = section;
  Load();
}

void TMRUList::SetParentMenu(QMenu* menu) {
  if (menu == menu_) return;
  RemoveOwnItems();
  menu_ = menu;
  RebuildMenu();
}

// Looks only at the first maxItems_ keys and drops names whose file no longer exists, so a larger
// limit has to be set before the load.
void TMRUList::Load() {
  if (!store_ || section_.isEmpty()) return;
  items_.clear();
  for (int i = 1; i <= maxItems_; ++i) {
    const QString key = "MRU" + QString::number(i);
    if (!store_->ValueExists(section_, key)) continue;
    const QString name = store_->ReadString(section_, key, QString());
    if (!name.isEmpty() && QFileInfo::exists(name)) items_.append(name);
  }
  RebuildMenu();
}

void TMRUList::Save() const {
  if (!store_ || section_.isEmpty()) return;
  // The old keys go first: after a shrink from four names to two, MRU3 and MRU4 would otherwise
  // return with the next Load.
  for (int i = 1;; ++i) {
    const QString key = "MRU" + QString::number(i);
    if (!store_->ValueExists(section_, key)) break;
    store_->DeleteKey(section_, key);
  }
  for (int i = 0; i < items_.size(); ++i) {
    store_->WriteString(section_, "MRU" + QString::number(i + 1), items_[i]);
  }
  store_->Sync();
}

void TMRUList::RemoveOwnItems() {
  if (!menu_) return;
  const auto actions = menu_->actions();
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    if ((*it)->property(kOwnItem).toBool()) {
      // Deletion is deferred because "Clear list" gets here from its own triggered signal, while
      // that action is still in use.
      menu_->removeAction(*it);
      (*it)->deleteLater();
    }
  }
}

void TMRUList::RebuildMenu() {
  if (!menu_) return;
  RemoveOwnItems();
  for (int i = 0; i < items_.size(); ++i) {
    QString caption = showFullPath_ ? items_[i] : QFileInfo(items_[i]).fileName();
    caption.replace("&", "&&");
    QAction* a = menu_->addAction(caption);
    a->setProperty(kOwnItem, true);
    a->setData(i);
    const QString name = items_[i];
    connect(a, &QAction::triggered, this, [this, name] {
      if (onClick) onClick(name);
    });
  }
  QAction* sep = menu_->addSeparator();
  sep->setProperty(kOwnItem, true);
  sep->setData(-1);
  QAction* clear = menu_->addAction("Clear list");
  clear->setProperty(kOwnItem, true);
  clear->setData(-1);
  connect(clear, &QAction::triggered, this, [this] { Clear(); });
}

}  // namespace vexil::app
