// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program library: a dock that lists the files of the served folder and of the redirection
// table's folders (server/program_library.h) with their kind, model, stored size, newer side and
// versions, and acts on them: open in a tab, compress, decompress, the versions of one file,
// two of them compared side by side, one restored. The list follows the folders on disk.

#include <QDockWidget>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/version_compare.h"
#include "common/vexil/options.h"
#include "server/program_library.h"
#include "server/versions.h"

class QAction;
class QTreeWidget;

namespace vexil::app {

// What the library reaches of the window.
struct LibraryHooks {
  std::function<std::vector<std::filesystem::path>()> folders;
  std::function<Model()> model;
  std::function<VersionLimits()> limits;
  std::function<void(const QString& path)> open;
  std::function<void(const QString& path)> compress;
  std::function<void(const QString& path)> decompress;
  std::function<void(const QString& text)> status;
  std::function<void(const QString& text)> error;
};

class LibraryDock final : public QDockWidget {
  Q_OBJECT
 public:
  LibraryDock(LibraryHooks hooks, QWidget* parent = nullptr);
  ~LibraryDock() override;

  // Lists the folders again (the watcher calls it a moment after a change).
  void Reload();
  const std::vector<LibraryEntry>& Entries() const { return entries_; }
  QTreeWidget* Files() const { return files_; }
  QTreeWidget* Versions() const { return versions_; }
  // The comparison last opened; nullptr when none is open.
  VersionCompare* Comparison() const { return compare_; }
  // The selected file; nullptr when none is.
  const LibraryEntry* Selected() const;

  void OpenSelected();
  void CompressSelected();
  void DecompressSelected();
  void ShowVersions();
  // The two selected versions, or the one selected beside the file as it stands.
  void CompareSelected();
  void RestoreSelected();

 private:
  void ShowVersionsOf(const LibraryEntry* entry);
  // A conversion replaces the source of a program, the program of a source: kept first.
  void KeepCounterpart(const LibraryEntry& entry);
  void UpdateEnables();
  void Watch();
  QAction* AddAction(const char* id, const QString& text, const QString& tip,
                     void (LibraryDock::*run)());

  LibraryHooks hooks_;
  std::vector<LibraryEntry> entries_;
  QTreeWidget* files_;
  QTreeWidget* versions_;
  QWidget* bar_;
  std::vector<QAction*> actions_;
  QFileSystemWatcher watcher_;
  QTimer reloadDelay_;
  QPointer<VersionCompare> compare_;
};

}  // namespace vexil::app
