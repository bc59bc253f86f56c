// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editor tabs and their files: opening (program files through their source), saving,
// closing, sorting and reloading; the recent files, the tab menu, the check for files changed on
// disk, autosave, and the editors' fonts and syntax.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "app/app_settings.h"
#include "app/editor_syntax.h"
#include "app/tab_page.h"
#include "convert/conversion.h"
#include "server/file_names.h"

class QAction;
class QMenu;
class QPoint;
class QTabWidget;
class QWidget;
class QsciScintilla;

namespace vexil::app {

class TMRUList;
class WindowDialogs;

// The default source extension of the selected model ("B60", "B20", "K80").
QString ModelSourceExtension(Model m);

class EditorTabs final : public QObject {
  Q_OBJECT
 public:
  // The tab widget goes on parent. settings and dialogs outlive the tabs. filesHeld: whether the
  // handheld holds files open (their changes are not offered meanwhile). applySyntax: the syntax
  // side of ApplyFileType (empty: the tabs' own EditorSyntax).
  EditorTabs(QWidget& parent, AppSettings& settings, WindowDialogs& dialogs,
             std::function<bool()> filesHeld,
             std::function<void(TMyTabSheet&, FileTypes)> applySyntax = {});
  ~EditorTabs() override;

  QTabWidget* Widget() const { return widget_; }
  int PageCount() const;
  TMyTabSheet* Page(int i) const;
  TMyTabSheet* ActivePage() const;
  int ActiveIndex() const;
  int IndexOfFile(const QString& fileName) const;
  // The full file name of the active tab; empty when there is none.
  QString ActiveFileName() const;
  EditorSyntax& Syntax() { return *syntax_; }
  TMRUList* MRUList() const { return mruList_.get(); }
  QMenu* TabMenu() const { return tabMenu_; }
  // The window's own redirection table, for its commands.
  RedirectionTable& Redirection() { return redirection_; }
  // For a conversion of a file in folder near: the files it writes go there unless the
  // redirection file places them.
  ConversionEnv Env(const QString& near);

  // The recent files: their menu under parentMenu, stored in store's "MRU" section.
  void MakeRecentList(QMenu* parentMenu, SettingsStore* store);
  void AddToTabMenu(QAction* action);
  // Opens or reloads a file in a tab; program files are decompressed first and their source
  // opened. False when nothing was opened (a failed decompression, a cancelled question).
  bool LoadFile(const QString& fileName, bool show);
  TMyTabSheet* NewTab(const QString& fileName = QString());
  void ApplyFileType();
  // False when the tab stays (Cancel, or a save that did not happen).
  bool CloseTab(int index, bool withCancel, bool toRecent);
  // The quit's question for each modified tab (Save, Discard, Cancel; Esc is Cancel): false when
  // the program goes on, with every tab as it was. The ones discarded close without a question.
  bool ConfirmQuit();
  bool SaveTab(int index);
  void SaveAllModified();
  // The active tab: saved (an untitled one through the save dialog); false when not written.
  bool Save();
  void SaveAs();
  void SaveActiveIfModified();
  void ReloadActive();
  void SortTabs();
  void CloseActive();
  void CloseAll();
  void CloseOther();
  void NewFileExecute();
  // The file-change check of the timer, run once.
  void CheckFileChanges();
  // The caret of fileName's tab to line row (1-based), column col (0-based).
  void PlaceCaret(const QString& fileName, int row, int col);
  // A conversion failed: bring its file forward when it exists, then show the message.
  void ReportConversionError(const ErrorRec& rec);
  void ApplyEditorFont();
  // The status panels from the active tab.
  void ShowPageState();
  void ApplyTabWidth();
  // The change check runs from the first show to the close.
  void StartWatching();
  // From a normal close on: no tab is activated for showing, the timers stop.
  void BeginClose();
  // minutes > 0: every modified named tab is saved at that interval; 0: never.
  void SetAutoSave(int minutes);

 signals:
  void statusMessage(const QString& text, bool cleanup);
  // The status bar's "*" panel and file-name panel.
  void modifiedMarkShown(const QString& mark);
  void fileNameShown(const QString& name);
  void editorWanted();
  void consoleWanted();
  void renumberRequested();
  // A redirection file was saved: what serves files reads it again.
  void redirectionSaved(const QString& fileName);
  // Place the caret of fileName's tab at line row (1-based), column col (0-based).
  void conversionErrorAt(const QString& fileName, int row, int col);

 private:
  void WirePage(TMyTabSheet* page);
  void UpdateCaption(TMyTabSheet* page);
  void ZoomEditors(int steps);
  // A program file's source, decompressed; empty when there is none to open.
  std::optional<QString> SourceOfProgram(const QString& fileName);
  void FillEmptyText(TMyTabSheet& page);
  void TabContextMenu(const QPoint& pos);
  bool WriteCopy(TMyTabSheet& page, const QString& name);

  AppSettings& settings_;
  WindowDialogs& dialogs_;
  std::function<bool()> filesHeld_;
  std::function<void(TMyTabSheet&, FileTypes)> applySyntax_;
  QTabWidget* widget_ = nullptr;
  QMenu* tabMenu_ = nullptr;
  std::unique_ptr<EditorSyntax> syntax_;
  std::unique_ptr<TMRUList> mruList_;
  RedirectionTable redirection_;
  QTimer autoSaveTimer_;
  QTimer fileChangeTimer_;
  bool closing_ = false;
};

}  // namespace vexil::app
