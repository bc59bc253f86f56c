// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: the console and the file-tab area in one panel, shown alternately; toolbar,
// menus, the status bar with the bus LED, the tray icon; start-up at the first show and the
// ordered shutdown at a normal close.

#include <QActionGroup>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/action_table.h"
#include "app/app_settings.h"
#include "app/bus_controller.h"
#include "app/bus_session.h"
#include "app/dialogs.h"
#include "app/dock_places.h"
#include "app/editor_tabs.h"
#include "app/input_answers.h"
#include "app/job_printer.h"
#include "app/library_dock.h"
#include "app/live_size.h"
#include "app/main_thread_bridge.h"
#include "app/monitor_dock.h"
#include "app/search_dialog.h"
#include "app/settings_store.h"
#include "app/tab_page.h"
#include "app/updater.h"
#include "app/window_dialogs.h"
#include "app/window_requests.h"
#include "console/crt_console.h"
#include "convert/conversion.h"
#include "link/port_doctor.h"
#include "server/file_names.h"
#include "server/host.h"

class QDialog;
class QLabel;
class QPrinter;
class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QToolBar;

namespace vexil::app {

class ConnectionBar;
class CrtWidget;
class WindowHost;
class TLed;

struct FormSetup {
  QString settingsFile;             // empty: SettingsStore's default
  std::unique_ptr<BusSession> bus;  // required
  QStringList arguments;            // the command line's file names
  std::string logPath;  // empty: "Vexil2.log" placed by the redirection file, else the log folder
  std::filesystem::path servedFolder;   // --dir: served instead of the ServedFolder setting
  std::filesystem::path libraryFolder;  // where the image library is; empty: the program's folder
  // Every question to the user; empty: the Qt dialogs over the window.
  std::unique_ptr<WindowDialogs> dialogs;
  // How the bus side looks for the Linkbox and what it offers without one.
  BusController::Setup link;
  // The update check: what the window does not fill in itself (the download folder, extra
  // trusted authorities, the installer start). Its texts, versions, key and dialogs come from
  // the window unless set here.
  DownloaderSetup updater;
  // The syntax side of ApplyFileType: gives the page its lexer and word list for its type.
  // Empty: the tabs' own EditorSyntax does it.
  std::function<void(TMyTabSheet&, FileTypes)> applySyntax;
  // The window is painted before the Linkbox is looked for (the program); false: the first show
  // detects at once.
  bool detectAfterFirstPaint = false;
};

class TVexil2Form : public QMainWindow, public WindowRequests {
  Q_OBJECT
 public:
  explicit TVexil2Form(FormSetup setup, QWidget* parent = nullptr);
  ~TVexil2Form() override;

  // ---- what the rest of the program (and the tests) reach ----
  CrtWidget& Console() { return *CrtConsole; }
  TLed& Led() { return *BAVLed; }
  MonitorDock& Monitor() { return *monitor_; }
  LiveSize& Live() { return *live_; }
  LibraryDock& Library() { return *library_; }
  BusController& BusControl() { return *bus_; }
  ProgramOptions& Options() { return settings_.options; }
  const AppSettings& Settings() const { return settings_; }
  bool Closing() const { return closing_; }
  QString Panel(int i) const;
  bool ConsoleVisible() const;
  QAction* Action(const QString& objectName) const;
  QMenu* ReOpenMenu() const { return reOpenMenu_; }

  // A message box through the window's dialogs.
  QMessageBox::StandardButton Ask(const QString& text, BoxKind kind,
                                  QMessageBox::StandardButtons buttons) override {
    return dialogs_->Message(text, kind, buttons);
  }
  // Status bar panel 0; with cleanup the text goes after ten seconds.
  void WriteStatusBar(const QString& s, bool cleanup) override;
  void SetBusLed(bool on) override;
  void ShowConsole() override;
  void ShowEditor();
  // A later start of the program asked to be shown (with a file name, or none).
  void Activate(const QString& fileName);
  void RestoreFromTray() override;
  // The handheld's print jobs; Add from any thread.
  PrintJobQueue& PrintJobs() override { return *printJobs_; }
  // The user's console font, the one the screen devices return to.
  CrtFont UserConsoleFont() const override;
  // A terminal program on the PC, started without waiting; false when none could be started.
  bool StartCommandShell() override;
  Host& WindowBridge();
  TDownloader& Downloader() { return *downloader_; }
  const SearchState& Search() const { return search_; }
  // Where "Create LOG" writes the bus trace.
  const std::string& LogPath() const { return logPath_; }

  // ---- file tabs ----
  EditorTabs& Tabs() { return *tabs_; }
  void OpenExecute();
  void PrintExecute();
  void CompressExecute();
  void DecompressExecute();
  void RenumberActive(bool askFile);
  // The enable rules of the timer, run once.
  void UpdateEnables();

 signals:
  // A file to open in a tab (`LoadFile`); show: bring the editor forward.
  void openFileRequested(const QString& fileName, bool show);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The rest of what the service's host asks of the window.
  void EnableFontMenu(bool on) override;
  void SaveActivePage() override;
  void ReloadActivePage() override;
  void ReportConversionError(const ErrorRec& rec) override;
  QString ActivePageFileName() const override;

  // The command table (its rows' order is the menus' order) and the toolbar's order.
  static std::span<const ActionSpec> ActionRows();
  static std::span<const char* const> ToolbarIds();

  void FormCreate();
  void BuildActions();
  void BuildMenusAndToolbar();
  void BuildStatusBar();
  void BuildMonitor();
  void BuildLiveSize();
  void BuildLibrary();
  void BuildTray();
  void FormShow();
  // The detection and what follows from it: the served handheld, the tabs and their files.
  void FinishShow();
  void ApplySettingsToMenus();
  // The stored client rectangle, brought back onto a screen; a first start's size from the
  // console font and the screen.
  void RestoreGeometry();
  QMargins FrameAllowance() const;
  QSize PreferredSize() const;
  void HideEmptyMenus();
  void ApplyConsoleFont();
  void SelectModel(Model m);
  void ModelDisplay();
  void PlaceLed();
  bool FormCloseQuery();
  void FormClose();
  void TrayExit();

  void EditExecute(bool fromUser);
  void MakeDownloader();
  // "Find..." / "Replace...": the dialog, then one search on the active editor.
  void SearchReplaceExecute(bool replace);
  // One search (with replace: of every match in the scope) on the active editor.
  void DoSearch(bool replace, bool backwards);
  void SearchUpdateExecute();
  // The update settings into the downloader; false (said when manual) for an unusable
  // certificate file.
  bool ApplyUpdateSettings(bool manual);
  void UpdateServerExecute();
  void UpdateCertificateExecute();
  void AboutExecute();
  void UserGuideExecute();
  // Asks where, then writes the report for a bug there (a tar archive).
  void SaveBugReportExecute();
  // The version, the settings without paths, the end of the bus log and the monitor's last
  // exchanges (the bus log's, decoded, when the monitor saw none); false when file cannot be
  // written.
  bool SaveBugReport(const QString& file);
  void ConvertImageExecute();
  void CreateHeadersExecute();
  void HighVideoExecute(bool on);
  void CrtFontExecute();
  // Asks until parse takes the answer (nothing when cancelled); a refused answer comes back in
  // the box with why (refusal(answer)) above the prompt.
  std::optional<int> AskNumber(const QString& caption, const QString& prompt,
                               const QString& current,
                               const std::function<std::optional<int>(const QString&)>& parse,
                               const std::function<QString(const QString&)>& refusal);
  void TabWidthExecute();
  void AutosaveExecute();
  void SetAutoSave(int minutes);
  void CreateLogExecute(bool on);
  void BasePortExecute();
  void ComPortExecute();
  // The served folder: --dir, else the setting, else ~/Vexil2; the bus side asks for it (the
  // default made on first use) before it builds its server.
  std::filesystem::path ServedFolderInUse() const;
  std::filesystem::path FolderToServe();
  void ServedFolderExecute();
  bool ConsoleKey(QKeyEvent* e);
  bool ConsoleWheel(QWheelEvent* e);

  void WireTabs();
  QsciScintilla* FocusedEditor() const;
  QString AskFileToConvert(const QString& filter);

  FormSetup setup_;
  std::unique_ptr<WindowDialogs> dialogs_;
  std::unique_ptr<SettingsStore> settingsStore_;
  // The bridge and the host go after the bus side, whose service thread uses them.
  MainThreadBridge bridge_;
  std::unique_ptr<WindowHost> host_;
  std::unique_ptr<PrintJobQueue> printJobs_;
  std::unique_ptr<BusController> bus_;
  std::string logPath_;
  AppSettings settings_;
  std::unique_ptr<EditorTabs> tabs_;
  bool shown_ = false;
  bool awaitingPaint_ = false;  // the detection waits for the first paint
  bool closing_ = false;
  bool autoHints_ = true;
  bool imageLibrary_ = false;

  QWidget* panel_ = nullptr;
  CrtWidget* CrtConsole = nullptr;
  QToolBar* toolBar_ = nullptr;
  ConnectionBar* connection_ = nullptr;  // the panel's
  QPointer<QDialog> userGuide_;          // while it is open
  std::array<QLabel*, 4> panels_{};
  TLed* BAVLed = nullptr;
  std::unique_ptr<DockPlaces> docks_;
  MonitorDock* monitor_ = nullptr;
  std::unique_ptr<LiveSize> live_;
  LibraryDock* library_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* trayMenu_ = nullptr;
  QMenu* reOpenMenu_ = nullptr;
  QActionGroup* modelGroup_ = nullptr;
  QActionGroup* reloadGroup_ = nullptr;
  QActionGroup* printJobsGroup_ = nullptr;
  std::unique_ptr<TDownloader> downloader_;
  SearchState search_;
  bool searchFromCaret_ = false;

  QTimer statusTimer_;
  QTimer enableTimer_;
  bool reportingError_ = false;
};

}  // namespace vexil::app
