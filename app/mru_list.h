// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The recent-files list: entries under a parent menu, kept in the settings store as MRU1, MRU2, …

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QMenu;

namespace vexil::app {

class SettingsStore;

class TMRUList : public QObject {
  Q_OBJECT
 public:
  // The list is saved to store (when set) on destruction, like the main window's close.
  explicit TMRUList(QObject* parent = nullptr);
  ~TMRUList() override;

  void AddItem(const QString& fileName);
  bool RemoveItem(const QString& fileName);
  void Clear();
  const QStringList& Items() const { return items_; }

  int MaxItems() const { return maxItems_; }
  void SetMaxItems(int n);
  void SetShowFullPath(bool on);
  // The section of the store that holds the list; setting a different one loads it.
  void SetRegistryPath(SettingsStore* store, const QString& section);
  void SetParentMenu(QMenu* menu);

  void Load();
  void Save() const;

  std::function<void(const QString& fileName)> onClick;

 private:
  void RebuildMenu();
  void RemoveOwnItems();

  QStringList items_;
  int maxItems_ = 4;
  bool showFullPath_ = true;
  SettingsStore* store_ = nullptr;
  QString section_;
  QPointer<QMenu> menu_;
};

}  // namespace vexil::app
