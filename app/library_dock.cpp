// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/library_dock.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/tab_page.h"
#include "app/version_compare.h"
#include "common/vexil/error.h"
#include "convert/program_figures.h"

namespace vexil::app {
namespace {

namespace fs = std::filesystem;

// Shows library files in one tree and the kept versions of the selected file in another, and runs
// actions on the selection. Reload rebuilds the entry list, and the rows refer to it by index, so
// a pointer from Selected holds only until the next Reload. Folder changes restart a short delay
// that ends in a Reload, and each Reload brings the watched folders up to date. Work outside the
// dock, such as opening or converting a file, goes through the hooks. Actions that replace
// contents keep or restore versions first and then list again.
constexpr int kReloadDelayMs = 200;
// In the file tree this role holds an index into entries_; in the version tree it holds the
// version number, counted from 1.
constexpr int kEntryRole = Qt::UserRole;
// The order has to match the header labels set in the constructor, since the values are used as
// column numbers.
enum Column { kName, kKind, kModel, kStored, kNewer, kVersionCount, kFolder };

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

LibraryDock::LibraryDock(LibraryHooks hooks, QWidget* parent)
    : QDockWidget("Program library", parent), hooks_(std::move(hooks)) {
  setObjectName("LibraryDock");
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(2, 2, 2, 2);
  bar_ = new QWidget(body);
  auto* row = new QHBoxLayout(bar_);
  row->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar_);

  auto* split = new QSplitter(Qt::Vertical, body);
  files_ = new QTreeWidget(split);
  files_->setObjectName("LibraryFiles");
  files_->setRootIsDecorated(false);
  files_->setHeaderLabels({"Name", "Kind", "Model", "Stored size", "Newer", "Versions", "Folder"});
  files_->setSelectionMode(QAbstractItemView::SingleSelection);
  files_->setSortingEnabled(false);
  versions_ = new QTreeWidget(split);
  versions_->setObjectName("LibraryVersions");
  versions_->setRootIsDecorated(false);
  versions_->setHeaderLabels({"Version", "Kept at", "Size"});
  versions_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  layout->addWidget(split);
  setWidget(body);

  // The order of these calls fixes each action's place in actions_, and UpdateEnables sets them by
  // that place. A new action needs its condition at the same position there.
  AddAction("LibraryOpenAction", "Open", "Open the file in a tab (its source for a program)",
            &LibraryDock::OpenSelected);
  AddAction("LibraryCompressAction", "Compress", "Compress the source into its program",
            &LibraryDock::CompressSelected);
  AddAction("LibraryDecompressAction", "Decompress", "Decompress the program into its source",
            &LibraryDock::DecompressSelected);
  AddAction("LibraryVersionsAction", "Versions", "List the earlier contents kept of the file",
            &LibraryDock::ShowVersions);
  AddAction("LibraryCompareAction", "Compare",
            "Compare the two selected versions, or the selected one with the file",
            &LibraryDock::CompareSelected);
  AddAction("LibraryRestoreAction", "Restore",
            "Put the selected version back; the replaced contents become a version",
            &LibraryDock::RestoreSelected);
  row->addStretch(1);

  connect(files_, &QTreeWidget::itemSelectionChanged, this, [this] {
    ShowVersionsOf(Selected());
    UpdateEnables();
  });
  connect(files_, &QTreeWidget::itemActivated, this, [this] { OpenSelected(); });
  connect(versions_, &QTreeWidget::itemSelectionChanged, this, &LibraryDock::UpdateEnables);
  connect(versions_, &QTreeWidget::itemActivated, this, [this] { CompareSelected(); });

  // Each directory change starts the delay anew, so a burst of changes leads to one Reload, 200 ms
  // after the last of them.
  reloadDelay_.setSingleShot(true);
  reloadDelay_.setInterval(kReloadDelayMs);
  // A hidden dock lists again when it shows.
  connect(&reloadDelay_, &QTimer::timeout, this, [this] {
    if (isVisible()) Reload();
  });
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { reloadDelay_.start(); });
  connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    if (visible) Reload();
  });
  UpdateEnables();
}

LibraryDock::~LibraryDock() = default;

QAction* LibraryDock::AddAction(const char* id, const QString& text, const QString& tip,
                                void (LibraryDock::*run)()) {
  auto* a = new QAction(text, this);
  a->setObjectName(id);
  a->setToolTip(tip);
  a->setStatusTip(tip);
  // The member pointer is captured by value, so one connection serves whichever method was passed
  // in.
  connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
  auto* button = new QToolButton(bar_);
  button->setDefaultAction(a);
  bar_->layout()->addWidget(button);
  actions_.push_back(a);
  return a;
}

void LibraryDock::Reload() {
  // The path is copied before entries_ is replaced, because Selected points into that vector. A
  // path also finds the file again when its row number has changed.
  const QString selectedPath = Selected() ? Q(Selected()->path.string()) : QString();
  const std::vector<fs::path> folders = hooks_.folders();
  entries_ = ListLibrary(folders, hooks_.model());
  // Clearing and reselecting would otherwise run the selection handler on a half-built list. As
  // the handler stays silent, the versions and the enabled actions are refreshed by hand below.
  const QSignalBlocker block(files_);
  files_->clear();
  QTreeWidgetItem* reselect = nullptr;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const LibraryEntry& e = entries_[i];
    auto* item = new QTreeWidgetItem(files_);
    item->setText(kName, Q(e.name));
    item->setText(kKind,
                  e.gone ? Q(LibraryKindName(e.kind)) + " (gone)" : Q(LibraryKindName(e.kind)));
    item->setText(kModel, e.model ? Q(ModelName(*e.model)) : QString());
    item->setText(kStored, e.storedBytes ? Q(GroupedNumber(*e.storedBytes)) : QString());
    item->setTextAlignment(kStored, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(kNewer, Q(NewerText(e.newer)));
    item->setText(kVersionCount, e.versions ? QString::number(e.versions) : QString());
    item->setTextAlignment(kVersionCount, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(kFolder, Q(e.path.parent_path().string()));
    // Ties the row to its entry; Selected reads this index back.
    item->setData(kName, kEntryRole, static_cast<qulonglong>(i));
    if (e.gone) item->setForeground(kName, files_->palette().brush(QPalette::PlaceholderText));
    if (Q(e.path.string()) == selectedPath) reselect = item;
  }
  for (int c = 0; c < files_->columnCount(); ++c)
    files_->resizeColumnToContents(c);
  if (reselect) reselect->setSelected(true), files_->setCurrentItem(reselect);
  ShowVersionsOf(Selected());
  UpdateEnables();
  Watch();
}

// Makes the watcher follow the folders now in use. Only the difference is applied: with A and B
// watched and B and C wanted, A is removed, C is added and B stays undisturbed.
void LibraryDock::Watch() {
  QStringList paths;
  for (const LibraryEntry& e : entries_) {
    const fs::path folder = e.path.parent_path();
    // A directory watch does not reach into subfolders, so the versions folder and the file's own
    // folder inside it are listed separately. Those that do not exist yet are left out and picked
    // up by a later Reload.
    for (const fs::path& p : {folder, folder / kVersionsFolder, folder / kVersionsFolder / e.name})
      if (std::error_code ec; fs::is_directory(p, ec)) paths << Q(p.string());
  }
  // The library folders are added even when they gave no entries, so that a first file appearing
  // there is noticed.
  for (const fs::path& folder : hooks_.folders())
    paths << Q(folder.string());
  paths.removeDuplicates();
  const QStringList watched = watcher_.directories();
  QStringList gone, fresh;
  for (const QString& w : watched)
    if (!paths.contains(w)) gone << w;
  for (const QString& p : paths)
    if (!watched.contains(p)) fresh << p;
  // Qt prints a warning when given an empty list, hence the two checks.
  if (!gone.isEmpty()) watcher_.removePaths(gone);
  if (!fresh.isEmpty()) watcher_.addPaths(fresh);
}

// The result points into entries_ and is null when nothing is selected. Do not keep it across a
// Reload, which replaces the vector.
const LibraryEntry* LibraryDock::Selected() const {
  const QList<QTreeWidgetItem*> items = files_->selectedItems();
  if (items.isEmpty()) return nullptr;
  const auto i = items.front()->data(kName, kEntryRole).toULongLong();
  return i < entries_.size() ? &entries_[i] : nullptr;
}

// Numbers the versions from 1 in the order ListVersions gives them. The same number is stored in
// the row, and CompareSelected and RestoreSelected use it to name the version. A null entry just
// empties the tree.
void LibraryDock::ShowVersionsOf(const LibraryEntry* entry) {
  versions_->clear();
  if (!entry) return;
  int n = 1;
  for (const VersionEntry& v : ListVersions(entry->path)) {
    auto* item = new QTreeWidgetItem(versions_);
    item->setText(0, QString::number(n));
    item->setText(1, Q(v.keptAt));
    item->setText(2, Q(GroupedNumber(v.size)));
    item->setData(0, kEntryRole, n++);
  }
}

void LibraryDock::UpdateEnables() {
  const LibraryEntry* e = Selected();
  const int picked = static_cast<int>(versions_->selectedItems().size());
  const bool present = e && !e->gone;
  // One condition per action, in the order of the AddAction calls. A gone file can still list and
  // restore its versions, but comparing then needs two of them: with one picked there is no
  // current file for the other side.
  const bool enabled[] = {present && e->kind != LibraryKind::kImage,
                          present && IsSourceKind(e->kind),
                          present && IsProgramKind(e->kind) && e->kind != LibraryKind::kImage,
                          e && e->versions > 0,
                          e && (picked == 2 || (picked == 1 && present)),
                          e && picked == 1};
  for (size_t i = 0; i < actions_.size(); ++i)
    actions_[i]->setEnabled(enabled[i]);
}

void LibraryDock::OpenSelected() {
  // Activating a row calls this without going through the action, so a missing selection or a gone
  // file is checked here too.
  if (const LibraryEntry* e = Selected(); e && !e->gone) hooks_.open(Q(e->path.string()));
}

void LibraryDock::KeepCounterpart(const LibraryEntry& e) {
  // The conversion writes the other file through a temporary file and a rename.
  if (e.counterpart.empty()) return;
  const KeepOutcome kept = KeepVersion(e.counterpart, Replacement::kByRename, hooks_.limits());
  // A failure to keep the version is only reported in the status; the conversion that follows
  // still runs.
  if (!kept.kept && !kept.problem.empty())
    hooks_.status(QString::fromStdString(NoVersionKept(e.counterpart, kept)));
}

void LibraryDock::CompressSelected() {
  if (const LibraryEntry* e = Selected(); e && IsSourceKind(e->kind) && !e->gone) {
    // The counterpart has to be kept before the conversion replaces it. The entry is not used
    // after Reload, which would leave it dangling.
    KeepCounterpart(*e);
    hooks_.compress(Q(e->path.string()));
    Reload();
  }
}

void LibraryDock::DecompressSelected() {
  if (const LibraryEntry* e = Selected(); e && IsProgramKind(e->kind) && !e->gone) {
    KeepCounterpart(*e);
    hooks_.decompress(Q(e->path.string()));
    Reload();
  }
}

void LibraryDock::ShowVersions() {
  ShowVersionsOf(Selected());
  versions_->setFocus();
  // Making the first row current also selects it, and the selection handler then updates the
  // actions that depend on a picked version.
  if (versions_->topLevelItemCount() > 0) versions_->setCurrentItem(versions_->topLevelItem(0));
}

void LibraryDock::CompareSelected() {
  const LibraryEntry* e = Selected();
  if (!e) return;
  std::vector<int> numbers;
  for (const QTreeWidgetItem* item : versions_->selectedItems())
    numbers.push_back(item->data(0, kEntryRole).toInt());
  // Higher numbers are older. Picking 1 and 3 gives 3, 1, so version 3 goes on the left and
  // version 1 on the right. With one picked, that version is on the left and the file itself on
  // the right.
  std::sort(numbers.begin(), numbers.end(), std::greater<>());  // the older one on the left
  if (numbers.empty() || numbers.size() > 2 || (numbers.size() == 1 && e->gone)) return;
  const std::vector<VersionEntry> versions = ListVersions(e->path);
  // Number 0 stands for the file as it is now; version n is element n - 1 of the list.
  auto side = [&](int n, QString& title) -> fs::path {
    if (n == 0) {
      title = Q(e->name);
      return e->path;
    }
    const VersionEntry& v = versions.at(static_cast<size_t>(n) - 1);
    title = QString("%1 version %2 (%3)").arg(Q(e->name)).arg(n).arg(Q(v.keptAt));
    return v.path;
  };
  try {
    QString leftTitle, rightTitle;
    if (numbers.back() > static_cast<int>(versions.size())) return;
    const fs::path left = side(numbers.front(), leftTitle);
    const fs::path right = side(numbers.size() == 2 ? numbers.back() : 0, rightTitle);
    const std::string a = ReadableContents(e->path, left);
    const std::string b = ReadableContents(e->path, right);
    // A program compares as its listing, in its source's colours.
    const FileTypes type = IsProgramKind(e->kind)
                               ? (e->kind == LibraryKind::kPascalProgram      ? FileTypes::pascal
                                  : e->kind == LibraryKind::kKeystrokeProgram ? FileTypes::k80
                                                                              : FileTypes::basic)
                               : FileTypeOfName(Q(e->name));
    // One comparison is open at a time. The view deletes itself when closed, and the QPointer then
    // becomes null, so compare_ does not dangle after the user closes the window.
    if (compare_) compare_->close();
    auto* view = new VersionCompare(leftTitle, a, rightTitle, b, type, this);
    view->setAttribute(Qt::WA_DeleteOnClose);
    compare_ = view;
    view->show();
  } catch (const Error& err) {
    hooks_.error(QString::fromStdString(err.what()));
  }
}

void LibraryDock::RestoreSelected() {
  const LibraryEntry* e = Selected();
  const QList<QTreeWidgetItem*> picked = versions_->selectedItems();
  if (!e || picked.size() != 1) return;
  const int n = picked.front()->data(0, kEntryRole).toInt();
  const std::string name = e->name;
  try {
    RestoreVersion(e->path, n, hooks_.limits());
    hooks_.status(QString("%1: version %2 restored; the replaced contents are version 1")
                      .arg(Q(name))
                      .arg(n));
  } catch (const Error& err) {
    hooks_.error(QString::fromStdString(err.what()));
  }
  // Runs after a failure as well, so the dock shows what is on disk in either case. After a
  // success the version numbers have shifted, because the replaced contents now come first.
  Reload();
}

}  // namespace vexil::app
