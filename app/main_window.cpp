// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/bus_controller.h"
#include "app/connection_bar.h"
#include "app/crt_widget.h"
#include "app/editor_tabs.h"
#include "app/info_text.h"
#include "app/led.h"
#include "app/mru_list.h"
#include "app/user_files.h"
#include "app/version_info.h"
#include "app/window_host.h"
#include "convert/image_library.h"
#include "link/bus_log.h"
#include "server/file_names.h"
#include "server/server_setup.h"

namespace vexil::app {
namespace {

constexpr int kStatusBarHeight = 19;
constexpr int kStatusClearMs = 10'000;

QString ModelPanelText(Model m) {
  switch (m) {
    case Model::RZ20:
      return "RZ20";
    case Model::QX60:
      return "QX60";
    case Model::QX80:
      return "QX80";
  }
  return {};
}

// The tray's picture: the program has no icon resource, so it draws one.
QIcon ProgramIcon() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x20, 0x30, 0x60));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(1, 1, 30, 30, 6, 6);
  p.setPen(QColor(0xC0, 0xC0, 0xC0));
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(20);
  p.setFont(f);
  p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, "V");
  p.setBrush(Qt::red);
  p.setPen(Qt::NoPen);
  p.drawEllipse(23, 23, 6, 6);
  return QIcon(pm);
}

}  // namespace

TVexil2Form::TVexil2Form(FormSetup setup, QWidget* parent)
    : QMainWindow(parent),
      setup_(std::move(setup)),
      dialogs_(setup_.dialogs ? std::move(setup_.dialogs)
                              : std::unique_ptr<WindowDialogs>(std::make_unique<QtDialogs>(this))),
      printJobs_(std::make_unique<PrintJobQueue>(PrintJobQueue::Setup{
          .target = [this] { return settings_.printJobs; },
          .dialog = [this](QPrinter& printer) { return dialogs_->PrintJob(printer); },
          .font = [this] { return QFont(settings_.printFont.name, settings_.printFont.size); },
          .pdfFolder = [this] { return bus_->Bus().Outline().folder; },
          .report = [this](const QString& text) { WriteStatusBar(text, true); }})) {
  setObjectName("TVexil2Form");
  FormCreate();
}

Host& TVexil2Form::WindowBridge() {
  return *host_;
}

TVexil2Form::~TVexil2Form() {
  // The tray's Exit ends here without the close path: the recent files are still saved (by the
  // list's destructor); the service thread is released from any wait for the window and ends
  // before the port goes.
  CrtConsole->RequestQuit();
  bus_->Bus().AskServiceToStop();
  bridge_.RefuseOtherThreads();
  bus_.reset();
  printJobs_->PrintWaiting();  // the job the devices' close has left
  bridge_.Shutdown();
}

// ---- creation ----

void TVexil2Form::FormCreate() {
  setWindowTitle("Vexil2");
  setWindowIcon(ProgramIcon());
  setMinimumSize(580, 200);

  // The settings store stays open until the window goes.
  settingsStore_ = setup_.settingsFile.isEmpty()
                       ? std::make_unique<SettingsStore>()
                       : std::make_unique<SettingsStore>(setup_.settingsFile);
  // Every setting, in the store's order (the migration of the old key names comes first).
  settings_ = ReadSettings(*settingsStore_);

  panel_ = new QWidget(this);
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  connection_ = new ConnectionBar(panel_);
  layout->addWidget(connection_);
  CrtConsole = new CrtWidget(panel_);
  CrtConsole->setObjectName("CrtConsole");
  CrtConsole->Console().SetScreenSize(72, 46);
  CrtConsole->Console().SetScrollbackLimit(std::max(settings_.scrollbackLines, 0));
  CrtConsole->installEventFilter(this);
  CrtConsole->setAcceptDrops(true);
  tabs_ = std::make_unique<EditorTabs>(
      *panel_, settings_, *dialogs_, [this] { return bus_->Bus().OpenFileCount() > 0; },
      std::move(setup_.applySyntax));
  layout->addWidget(CrtConsole);
  layout->addWidget(tabs_->Widget());
  setCentralWidget(panel_);

  BuildActions();
  BuildMenusAndToolbar();
  BuildStatusBar();
  host_ = std::make_unique<WindowHost>(*CrtConsole, *this, bridge_);
  setup_.link.servedFolder = [this] { return FolderToServe(); };
  bus_ = std::make_unique<BusController>(std::move(setup_.bus), std::move(setup_.link), *host_,
                                         bridge_, settings_.options, *CrtConsole, *BAVLed,
                                         *connection_);
  connect(bus_.get(), &BusController::statusMessage, this, &TVexil2Form::WriteStatusBar);
  docks_ = std::make_unique<DockPlaces>(*this, *settingsStore_);
  BuildMonitor();
  BuildLibrary();
  connect(bus_.get(), &BusController::simulationServed, this, &TVexil2Form::ModelDisplay);
  connect(bus_.get(), &BusController::linkLost, this, [this] {
    Action("ResetSlotbusAction")->setVisible(true);
    Action("ResetSeparator")->setVisible(true);
    HideEmptyMenus();
  });
  WireTabs();
  BuildLiveSize();
  panels_[0]->setText(VersionText(ReadVersionStrings()));
  panels_[0]->setToolTip(panels_[0]->text());
  BuildTray();
  MakeDownloader();
  RestoreGeometry();
  // "." for every number this program formats or parses, whatever the user's locale.
  QLocale::setDefault(QLocale::c());
  // The bus log goes where the redirection file puts "Vexil2.log", else to the log folder.
  logPath_ = setup_.logPath;
  if (logPath_.empty()) {
    const UserPlaces places = CurrentUserPlaces();
    RedirectionTable table;
    table.LoadRedirection(DefaultServerSetup(places).redirectionFile);
    logPath_ = DefaultBusLogPath(table, places).string();
  }
  // The image library decides whether its two commands can be offered. Only the file the
  // commands would load counts, never one found on the system's library paths.
  if (setup_.libraryFolder.empty()) setup_.libraryFolder = ProgramFolder();
  {
    QLibrary snap(QString::fromStdString((setup_.libraryFolder / ImageLibraryFileName()).string()));
    imageLibrary_ = snap.load();
    if (imageLibrary_) snap.unload();
  }
  for (const char* name : {"ImageSeparator", "CreateHeadersAction", "ConvertImageAction"})
    Action(name)->setVisible(imageLibrary_);

  statusTimer_.setSingleShot(true);
  statusTimer_.setInterval(kStatusClearMs);
  connect(&statusTimer_, &QTimer::timeout, this, [this] {
    autoHints_ = true;
    panels_[0]->clear();
    panels_[0]->setToolTip(QString());
  });
}

void TVexil2Form::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setSizeGripEnabled(false);
  const int height = std::max(kStatusBarHeight, fontMetrics().height() + 6);
  bar->setFixedHeight(height);
  // Messages take the free width (the whole text is the tool tip); the file name shares it.
  const int widths[] = {0, 15, 40, 0};
  const int stretch[] = {3, 0, 0, 1};
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(bar);
    label->setObjectName(QString("Panel%1").arg(i));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setContentsMargins(2, 0, 2, 0);
    if (widths[i] > 0) {
      label->setFixedWidth(widths[i]);
    } else {
      label->setMinimumWidth(0);
      label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    bar->addWidget(label, stretch[i]);
    panels_[static_cast<size_t>(i)] = label;
  }
  // The LED at the right edge.
  BAVLed = new TLed(bar);
  BAVLed->setObjectName("BAVLed");
  BAVLed->SetLEDStyle(TLEDStyle::LEDHorizontal);
  BAVLed->SetTrueColor(Qt::red);
  BAVLed->SetFalseColor(QColor(0x00, 0xFF, 0x00));
  BAVLed->SetChecked(false);
  BAVLed->setFixedWidth(BAVLed->width());  // the picture's width; the layout has no other
  bar->addPermanentWidget(BAVLed);
  bar->installEventFilter(this);
  PlaceLed();
}

void TVexil2Form::WireTabs() {
  for (const char* id : {"CloseFileAction", "CloseOtherAction", "CloseAllAction", "SortTabsAction",
                         "SaveAllAction", "NewFileAction"})
    tabs_->AddToTabMenu(Action(id));
  EditorTabs* tabs = tabs_.get();
  connect(this, &TVexil2Form::openFileRequested, tabs, &EditorTabs::LoadFile);
  connect(tabs, &EditorTabs::statusMessage, this, &TVexil2Form::WriteStatusBar);
  connect(tabs, &EditorTabs::modifiedMarkShown, panels_[1], &QLabel::setText);
  connect(tabs, &EditorTabs::fileNameShown, panels_[3], &QLabel::setText);
  connect(tabs, &EditorTabs::editorWanted, this, &TVexil2Form::ShowEditor);
  connect(tabs, &EditorTabs::consoleWanted, this, &TVexil2Form::ShowConsole);
  connect(tabs, &EditorTabs::renumberRequested, this, [this] { RenumberActive(false); });
  connect(tabs, &EditorTabs::redirectionSaved, this,
          [this](const QString& file) { bus_->Bus().ReloadRedirection(file.toStdString()); });
  enableTimer_.setInterval(200);
  connect(&enableTimer_, &QTimer::timeout, this, &TVexil2Form::UpdateEnables);
}

void TVexil2Form::BuildTray() {
  tray_ = new QSystemTrayIcon(windowIcon(), this);
  tray_->setToolTip("Vexil2");
  trayMenu_ = new QMenu(this);
  QAction* restore = trayMenu_->addAction("Restore");
  restore->setObjectName("TrayRestoreAction");
  connect(restore, &QAction::triggered, this, &TVexil2Form::RestoreFromTray);
  QAction* exit = trayMenu_->addAction("Exit");
  exit->setObjectName("TrayExitAction");
  connect(exit, &QAction::triggered, this, &TVexil2Form::TrayExit);
  tray_->setContextMenu(trayMenu_);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) RestoreFromTray();
  });
}

// ---- first show ----

void TVexil2Form::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TVexil2Form::FormShow() {
  // The console must exist before anything is written on it.
  CrtConsole->EnsureCreated();
  ApplySettingsToMenus();
  const int mode = std::clamp(settings_.crtMode, 0, 2);
  CrtConsole->Console().SetCrtTextVideoMode(static_cast<TCrtTextVideoMode>(mode));
  ApplyConsoleFont();

  Action("HighVideoAction")
      ->setChecked(CrtConsole->Console().CrtTextVideoMode() == TCrtTextVideoMode::crtHighVideo);
  if (!setup_.detectAfterFirstPaint) {
    FinishShow();
    return;
  }
  // The detection's waits come after the window is on the screen: the status bar's first paint
  // lets it run.
  WriteStatusBar("Looking for the Linkbox\u2026", false);
  awaitingPaint_ = true;
}

void TVexil2Form::FinishShow() {
  if (closing_) return;
  WriteStatusBar(QString(), false);
  bus_->DetectAndServe();
  // The start text may be taller than the console: it is read from its first line (the scroll
  // bar shows the rest; the next output brings the view back down).
  CrtConsole->Console().ToFirst();
  ProgramOptions& o = settings_.options;
  ModelDisplay();
  SetAutoSave(o.autoSaveInt);
  tabs_->ApplyEditorFont();
  tabs_->NewTab();
  tabs_->MakeRecentList(reOpenMenu_, settingsStore_.get());
  Action("ResetSlotbusAction")->setVisible(o.showReset);
  Action("ResetSeparator")->setVisible(o.showReset);
  HideEmptyMenus();
  // Reopened files stay behind the console; named files bring the editor forward.
  tabs_->Widget()->setUpdatesEnabled(false);
  for (const QString& name : FilesToReopen(settings_)) {
    if (QFileInfo(name).isFile()) emit openFileRequested(name, bus_->FoundBase() > 0);
  }
  if (setup_.arguments.isEmpty()) {
    int active = 0;
    if (settings_.loadOption != LoadOption::kEmpty)
      active = std::max(tabs_->IndexOfFile(settings_.lastUsed), 0);
    tabs_->Widget()->setCurrentIndex(active);
  } else {
    for (const QString& name : setup_.arguments)
      emit openFileRequested(name, bus_->FoundBase() > 0);
    if (tabs_->Widget()->isHidden()) ShowEditor();
  }
  tabs_->ApplyFileType();
  tabs_->ShowPageState();
  tabs_->Widget()->setUpdatesEnabled(true);
  enableTimer_.start();
  tabs_->StartWatching();
  if (ApplyUpdateSettings(false) && o.autoUpdate)
    downloader_->AutoUpdateCheck(settings_.updateUrl, kUpdateInfoName);
  if (CrtConsole->isVisible()) CrtConsole->setFocus();
}

void TVexil2Form::HideEmptyMenus() {
  // A title that opens onto nothing looks broken: Utilities may hold only hidden commands.
  for (QAction* title : menuBar()->actions()) {
    const QMenu* menu = title->menu();
    if (!menu) continue;
    const QList<QAction*> items = menu->actions();
    title->setVisible(std::any_of(items.begin(), items.end(), [](const QAction* a) {
      return a->isVisible() && !a->isSeparator();
    }));
  }
}

void TVexil2Form::ApplySettingsToMenus() {
  const ProgramOptions& o = settings_.options;
  // The switches' check marks come from the options their rows name.
  for (const ActionSpec& row : ActionRows()) {
    if (row.option) Action(row.id)->setChecked(o.*row.option);
  }
  Action("QX80Action")->setChecked(o.qx80);
  Action(QString("Reload%1Action").arg(static_cast<int>(settings_.loadOption)))->setChecked(true);
  Action(QString("PrintJobs%1Action").arg(static_cast<int>(settings_.printJobs)))->setChecked(true);
}

void TVexil2Form::ApplyConsoleFont() {
  CrtFont f{settings_.crtFont.name.toStdString(), settings_.crtFont.size, crt::kSilver};
  CrtConsole->SetFont(f, settings_.crtFont.bold, settings_.crtFont.italic);
  settings_.crtFont.size = f.size;  // the font keeps the size the fitting chose
}

// ---- model ----

void TVexil2Form::SelectModel(Model m) {
  settings_.options.model = m;
  ModelDisplay();
}

void TVexil2Form::ModelDisplay() {
  const Model m = settings_.options.model;
  const char* names[] = {"RZ20Action", "QX60Action", "QX80Action"};
  Action(names[static_cast<int>(m)])->setChecked(true);
  settings_.options.qx80 = m == Model::QX80;
  panels_[2]->setText(ModelPanelText(m));
  bus_->PublishOptions();
}

// ---- closing ----

bool TVexil2Form::FormCloseQuery() {
  bool allow = true;
  if (bus_->Bus().OpenFileCount() > 0) {
    allow = dialogs_->Message("There are still some files open - close anyway?", BoxKind::Warning,
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  }
  // Unsaved text is asked about before anything of the close happens.
  allow = allow && tabs_->ConfirmQuit();
  closing_ = allow;
  return allow;
}

void TVexil2Form::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TVexil2Form::FormClose() {
  // A key wait of the screen device ends now instead of holding the close.
  CrtConsole->RequestQuit();
  // The service thread is told first, so that the calls refused next end its exchange without
  // a recovery on the bus; then the thread ends, the devices close, the lines and the port go.
  bus_->Bus().AskServiceToStop();
  bridge_.RefuseOtherThreads();
  // A close inside a call of the service thread leaves the rest to the window's end: that
  // thread cannot end before the call returns.
  if (!bridge_.InCall()) bus_->Bus().StopService();
  // The jobs handed over and the one the devices' close has left are printed before the end.
  printJobs_->PrintWaiting();

  // The client area both ways: a frame position saved and a client position restored (or the
  // reverse) moves the window by the title bar at every start.
  const QRect g = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
  settings_.left = g.x();
  settings_.top = g.y();
  settings_.width = g.width();
  settings_.height = g.height();
  settings_.lastUsed = tabs_->ActiveFileName();
  settings_.lastOpen.clear();
  for (int i = 0; i < tabs_->PageCount(); ++i)
    settings_.lastOpen << tabs_->Page(i)->FileName;
  WriteSettings(*settingsStore_, settings_);
  docks_->Store();
  enableTimer_.stop();
  tabs_->BeginClose();
  // The settings are written first: the questions about modified tabs cannot stop the close.
  for (int i = tabs_->PageCount() - 1; i >= 0; --i)
    tabs_->CloseTab(i, false, false);
  CrtConsole->Console().NoSound();
}

}  // namespace vexil::app
