#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QLibrary>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "app/crt_widget.h"
#include "app/info_text.h"
#include "app/led.h"
#include "app/mru_list.h"
#include "app/version_info.h"
#include "app/window_host.h"
#include "common/vexil/error.h"
#include "convert/image_library.h"
#include "link/bus_log.h"
#include "server/file_names.h"

#include <QProcess>
#include <QStandardPaths>

namespace vexil::app {
namespace {

constexpr int kStatusBarHeight = 19;
constexpr int kStatusClearMs = 10'000;
constexpr int kMinutesMs = 60'000;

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

std::optional<int> ParseIntegerAnswer(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return v;
}

std::optional<int> ParseHexAnswer(const QString& text) {
  bool ok = false;
  const uint v = text.trimmed().toUInt(&ok, 16);
  if (!ok || v > 0xFFFF) return std::nullopt;  // a port address is 16 bits
  return static_cast<int>(v);
}

std::optional<int> ParseComPortAnswer(const QString& text) {
  const std::optional<int> v = ParseIntegerAnswer(text);
  if (!v || *v < 1 || *v > 9) return std::nullopt;
  return v;
}

QStringList FilesToReopen(const AppSettings& s) {
  switch (s.loadOption) {
    case LoadOption::kEmpty:
      return {};
    case LoadOption::kLast:
      return s.lastUsed.isEmpty() ? QStringList{} : QStringList{s.lastUsed};
    case LoadOption::kAll:
      return s.lastOpen;
  }
  return {};
}

TVexil2Form::TVexil2Form(FormSetup setup, QWidget* parent)
    : QMainWindow(parent),
      setup_(std::move(setup)),
      host_(std::make_unique<WindowHost>(*this, bridge_)),
      bus_(std::move(setup_.bus)) {
  setObjectName("TVexil2Form");
  FormCreate();
}

TVexil2Form::~TVexil2Form() {
  // The tray's Exit ends here without the close path: the recent files are still saved (by the
  // list's destructor); the service thread is released from any wait for the window and ends
  // before the port goes.
  CrtConsole->RequestQuit();
  bridge_.Shutdown();
  bus_.reset();
}

// ---- creation ----

void TVexil2Form::FormCreate() {
  setWindowTitle("Vexil2");
  setWindowIcon(ProgramIcon());
  setMinimumSize(580, 200);
  resize(723, 741);

  // The settings store stays open until the window goes.
  Vexil2Ini = setup_.settingsFile.isEmpty() ? std::make_unique<SettingsStore>()
                                            : std::make_unique<SettingsStore>(setup_.settingsFile);

  panel_ = new QWidget(this);
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  CrtConsole = new CrtWidget(panel_);
  CrtConsole->setObjectName("CrtConsole");
  CrtConsole->Console().SetScreenSize(72, 46);
  CrtConsole->installEventFilter(this);
  FileTabs = new QTabWidget(panel_);
  FileTabs->setObjectName("FileTabs");
  FileTabs->setDocumentMode(true);
  FileTabs->hide();
  layout->addWidget(CrtConsole);
  layout->addWidget(FileTabs);
  setCentralWidget(panel_);

  BuildActions();
  BuildMenusAndToolbar();
  BuildStatusBar();
  panels_[0]->setText(VersionText(ReadVersionStrings()));
  BuildTray();
  // "." for every number this program formats or parses, whatever the user's locale.
  QLocale::setDefault(QLocale::c());
  // The bus log goes where the redirection file puts "Vexil2.log".
  logPath_ = setup_.logPath;
  if (logPath_.empty()) {
    RedirectionTable table;
    table.LoadRedirection(RedirectionFileIn(ProgramFolder()).string());
    logPath_ = PlannedTargetPath(kBusLogName, table);
  }
  // The image library decides whether its two commands can be offered. Only the file the
  // commands would load counts, never one found on the system's library paths.
  if (setup_.libraryFolder.empty()) setup_.libraryFolder = ProgramFolder();
  if (!setup_.openFileBox) {
    setup_.openFileBox = [this](const QString& caption, const QString& filter) {
      return QFileDialog::getOpenFileName(this, caption, QString(), filter);
    };
  }
  {
    QLibrary snap(QString::fromStdString((setup_.libraryFolder / ImageLibraryFileName()).string()));
    imageLibrary_ = snap.load();
    if (imageLibrary_) snap.unload();
  }
  for (QAction* a : {imageSeparators_[0], imageSeparators_[1], Action("CreateHeadersAction"),
                     Action("ConvertImageAction")}) {
    a->setVisible(imageLibrary_);
  }

  statusTimer_.setSingleShot(true);
  statusTimer_.setInterval(kStatusClearMs);
  connect(&statusTimer_, &QTimer::timeout, this, [this] {
    autoHints_ = true;
    panels_[0]->clear();
    panels_[0]->setToolTip(QString());
  });
}

void TVexil2Form::BuildActions() {
  auto make = [this](const QString& name, const QString& text, bool checkable = false) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    a->setCheckable(checkable);
    return a;
  };
  QAction* a = make("EditAction", "Edit");
  a->setShortcut(Qt::Key_F5);
  a->setToolTip("Edit");
  a->setStatusTip("Toggle editor-screen");
  a->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  connect(a, &QAction::triggered, this, [this] { EditExecute(true); });

  a = make("ResetSlotbusAction", "Reset Slotbus");
  a->setStatusTip("Reset Slotbus");
  a->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  connect(a, &QAction::triggered, this, &TVexil2Form::ResetSlotbusExecute);

  a = make("CreateHeadersAction", "Create Headers file for the image");
  a->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
  connect(a, &QAction::triggered, this, &TVexil2Form::CreateHeadersExecute);
  a = make("ConvertImageAction", "Convert to RZ20 image");
  a->setIcon(style()->standardIcon(QStyle::SP_DesktopIcon));
  connect(a, &QAction::triggered, this, &TVexil2Form::ConvertImageExecute);

  a = make("ExitAction", "Exit");
  a->setToolTip("Exit program");
  a->setStatusTip("Exit program");
  a->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  connect(a, &QAction::triggered, this, &TVexil2Form::ExitExecute);

  a = make("HighVideoAction", "CRT-HighVideo", true);
  a->setChecked(true);
  connect(a, &QAction::triggered, this, &TVexil2Form::HighVideoExecute);
  a = make("CrtFontAction", "CRT-Font...");
  connect(a, &QAction::triggered, this, &TVexil2Form::CrtFontExecute);
  a = make("SynFontAction", "SynEdit-Font ...");
  connect(a, &QAction::triggered, this,
          [this] { FontDialog(settings_.editorFont, "SynEdit-Font"); });
  a = make("PrintFontAction", "SynEditPrint-Font...");
  connect(a, &QAction::triggered, this,
          [this] { FontDialog(settings_.printFont, "SynEditPrint-Font"); });
  a = make("TabWidthAction", "Tab-Width...");
  connect(a, &QAction::triggered, this, &TVexil2Form::TabWidthExecute);
  a = make("AutosaveAction", "Autosave (min) ...");
  connect(a, &QAction::triggered, this, &TVexil2Form::AutosaveExecute);

  reloadGroup_ = new QActionGroup(this);
  const std::pair<const char*, LoadOption> reloads[] = {{"Reload none", LoadOption::kEmpty},
                                                        {"Reload last opened", LoadOption::kLast},
                                                        {"Reload all", LoadOption::kAll}};
  for (const auto& [text, option] : reloads) {
    a = make(QString("Reload%1Action").arg(static_cast<int>(option)), text, true);
    reloadGroup_->addAction(a);
    connect(a, &QAction::triggered, this, [this, o = option] { settings_.loadOption = o; });
  }

  a = make("AutoUpdateAction", "Auto update check", true);
  a->setChecked(true);
  connect(a, &QAction::toggled, this, [this](bool on) { settings_.options.autoUpdate = on; });

  modelGroup_ = new QActionGroup(this);
  const std::tuple<const char*, const char*, Model> models[] = {
      {"RZ20", "Select RZ20 calculator", Model::RZ20},
      {"QX60", "Select QX60 calculator", Model::QX60},
      {"QX80", "Select QX80 calculator", Model::QX80}};
  for (const auto& [text, hint, model] : models) {
    a = make(QString(text) + "Action", text, true);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    modelGroup_->addAction(a);
    connect(a, &QAction::triggered, this, [this, m = model] { SelectModel(m); });
  }

  auto option = [&](const char* name, const char* text, bool ProgramOptions::*member) {
    QAction* o = make(name, text, true);
    connect(o, &QAction::toggled, this,
            [this, member](bool on) { settings_.options.*member = on; });
  };
  option("PR510Action", "PR-510 support", &ProgramOptions::pr510);
  a = make("CreateLogAction", "Create LOG", true);
  connect(a, &QAction::triggered, this, &TVexil2Form::CreateLogExecute);
  option("RebuildAction", "Rebuild C60/C20", &ProgramOptions::rebuildPgm);
  option("RecreateAction", "Recreate B60/P60/B20/P20", &ProgramOptions::createB60);
  option("RecreateK80Action", "Recreate K80", &ProgramOptions::createK80);
  option("AutoLNAction", "Auto line numbers", &ProgramOptions::autoLn);
  option("HideLNPAction", "Hide line numbers PASCAL", &ProgramOptions::hideLnp);
  option("RemIndentAction", "Remove indentation PASCAL", &ProgramOptions::remIndent);
  option("CheckLNAction", "Check line numbers", &ProgramOptions::checkLineNumbers);
  option("ShowPCAction", "Show PC in K80", &ProgramOptions::showPc);

  a = make("BasePortAction", "Enter non standard Baseport...");
  connect(a, &QAction::triggered, this, &TVexil2Form::BasePortExecute);
  a = make("ComPortAction", "Enter COM-Port...");
  connect(a, &QAction::triggered, this, &TVexil2Form::ComPortExecute);
}

QAction* TVexil2Form::Action(const QString& objectName) const {
  return findChild<QAction*>(objectName);
}

void TVexil2Form::BuildMenusAndToolbar() {
  QMenu* files = menuBar()->addMenu("&Files");
  reOpenMenu_ = files->addMenu("ReOpen");
  reOpenMenu_->setObjectName("ReOpenMenu");
  files->addAction(Action("EditAction"));

  QMenu* utilities = menuBar()->addMenu("&Utilities");
  utilities->setObjectName("UtilitiesMenu");
  resetSeparator_ = utilities->addSeparator();
  utilities->addAction(Action("ResetSlotbusAction"));
  imageSeparators_[0] = utilities->addSeparator();
  utilities->addAction(Action("CreateHeadersAction"));
  utilities->addAction(Action("ConvertImageAction"));

  QMenu* options = menuBar()->addMenu("&Options");
  options->addAction(Action("HighVideoAction"));
  options->addAction(Action("CrtFontAction"));
  options->addAction(Action("SynFontAction"));
  options->addAction(Action("PrintFontAction"));
  options->addAction(Action("TabWidthAction"));
  options->addAction(Action("AutosaveAction"));
  options->addSeparator();
  options->addActions(reloadGroup_->actions());
  options->addSeparator();
  options->addAction(Action("AutoUpdateAction"));
  options->addSeparator();
  options->addActions(modelGroup_->actions());
  options->addSeparator();
  for (const char* name :
       {"PR510Action", "CreateLogAction", "RebuildAction", "RecreateAction", "RecreateK80Action",
        "AutoLNAction", "HideLNPAction", "RemIndentAction", "CheckLNAction", "ShowPCAction"}) {
    options->addAction(Action(name));
  }
  options->addSeparator();
  options->addAction(Action("BasePortAction"));
  options->addAction(Action("ComPortAction"));

  toolBar_ = addToolBar("Toolbar");
  toolBar_->setObjectName("ToolBar");
  toolBar_->setMovable(false);
  toolBar_->setIconSize(QSize(20, 20));
  toolBar_->addAction(Action("EditAction"));
  imageSeparators_[1] = toolBar_->addSeparator();
  toolBar_->addAction(Action("CreateHeadersAction"));
  toolBar_->addAction(Action("ConvertImageAction"));
  toolBar_->addSeparator();
  toolBar_->addActions(modelGroup_->actions());
  toolBar_->addSeparator();
  toolBar_->addAction(Action("ResetSlotbusAction"));
  toolBar_->addAction(Action("ExitAction"));
}

void TVexil2Form::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setSizeGripEnabled(false);
  const int height = std::max(kStatusBarHeight, fontMetrics().height() + 6);
  bar->setFixedHeight(height);
  const int widths[] = {300, 15, 40, 500};
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(bar);
    label->setObjectName(QString("Panel%1").arg(i));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setContentsMargins(2, 0, 2, 0);
    if (i < 3) {
      label->setFixedWidth(widths[i]);
      bar->addWidget(label);
    } else {
      label->setMinimumWidth(0);
      bar->addWidget(label, 1);
    }
    panels_[static_cast<size_t>(i)] = label;
  }
  // The LED sits on the status bar itself, at a place recomputed at every resize.
  BAVLed = new TLed(bar);
  BAVLed->setObjectName("BAVLed");
  BAVLed->SetLEDStyle(TLEDStyle::LEDHorizontal);
  BAVLed->SetTrueColor(Qt::red);
  BAVLed->SetFalseColor(QColor(0x00, 0xFF, 0x00));
  BAVLed->SetChecked(false);
  bar->installEventFilter(this);
  PlaceLed();
}

void TVexil2Form::PlaceLed() {
  const QStatusBar* bar = statusBar();
  const int h = std::max(bar->height() - 4 - 2, 1);
  BAVLed->setGeometry(width() - BAVLed->width() - 40, 4, BAVLed->width(), h);
  BAVLed->raise();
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
  // Every setting, in the store's order (the migration of the old key names comes first).
  settings_ = ReadSettings(*Vexil2Ini);
  move(settings_.left, settings_.top);
  resize(settings_.width, settings_.height);
  ApplySettingsToMenus();
  const int mode = std::clamp(settings_.crtMode, 0, 2);
  CrtConsole->Console().SetCrtTextVideoMode(static_cast<TCrtTextVideoMode>(mode));
  ApplyConsoleFont();

  foundBase_ = bus_->FindInterface(settings_.options.basePort);
  Action("HighVideoAction")
      ->setChecked(CrtConsole->Console().CrtTextVideoMode() == TCrtTextVideoMode::crtHighVideo);
  TCrtConsole& crt = CrtConsole->Console();
  crt.ClrScr();
  crt.Writeln();
  ProgramOptions& o = settings_.options;
  const DetectionText outcome = bus_->Describe(foundBase_);
  // Some texts leave the caret after their last line; the handheld's output continues there.
  auto writeLines = [&crt](const auto& lines, bool lastEnded) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i + 1 < lines.size() || lastEnded) {
        crt.Writeln(lines[i]);
      } else {
        crt.write(lines[i]);
      }
    }
  };
  if (foundBase_ <= 0) {
    o.model = Model::QX60;
    writeLines(outcome.lines, outcome.lastLineEnded);
    if (!outcome.note.empty()) WriteStatusBar(QString::fromStdString(outcome.note), false);
  } else {
    o.basePort = foundBase_;
    switch (o.calcType) {
      case 1:
        o.model = Model::RZ20;
        break;
      case 2:
        o.model = Model::QX60;
        break;
      case 3:
        o.model = Model::QX80;
        break;
      default:
        if (o.qx80) {
          o.model = Model::QX80;
        } else {
          o.model = bus_->ProbeModel() ? Model::QX60 : Model::RZ20;
        }
        break;
    }
    writeLines(outcome.lines, true);
    crt.Writeln();
    std::vector<std::u16string> info;
    for (const QString& line : InformationText())
      info.push_back(line.toStdU16String());
    writeLines(info, false);
    bus_->StartService(*host_, o);
  }
  ModelDisplay();
  SetAutoSave(o.autoSaveInt);
  // Recent files: the maximum first, so that all twenty are loaded.
  mruList_ = std::make_unique<TMRUList>();
  mruList_->SetMaxItems(20);
  mruList_->SetParentMenu(reOpenMenu_);
  mruList_->SetRegistryPath(Vexil2Ini.get(), "MRU");
  mruList_->SetShowFullPath(true);
  mruList_->onClick = [this](const QString& name) { emit openFileRequested(name, true); };
  Action("ResetSlotbusAction")->setVisible(o.showReset);
  resetSeparator_->setVisible(o.showReset);
  HideEmptyMenus();
  // Reopened files stay behind the console; named files bring the editor forward.
  for (const QString& name : FilesToReopen(settings_)) {
    if (QFileInfo(name).isFile()) emit openFileRequested(name, foundBase_ > 0);
  }
  if (!setup_.arguments.isEmpty()) {
    for (const QString& name : setup_.arguments)
      emit openFileRequested(name, foundBase_ > 0);
    if (FileTabs->isHidden()) ShowEditor();
  }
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
  const std::pair<const char*, bool> checks[] = {
      {"PR510Action", o.pr510},         {"RebuildAction", o.rebuildPgm},
      {"RecreateAction", o.createB60},  {"RecreateK80Action", o.createK80},
      {"AutoLNAction", o.autoLn},       {"HideLNPAction", o.hideLnp},
      {"RemIndentAction", o.remIndent}, {"CheckLNAction", o.checkLineNumbers},
      {"ShowPCAction", o.showPc},       {"AutoUpdateAction", o.autoUpdate}};
  for (const auto& [name, on] : checks)
    Action(name)->setChecked(on);
  Action("QX80Action")->setChecked(o.qx80);
  Action(QString("Reload%1Action").arg(static_cast<int>(settings_.loadOption)))->setChecked(true);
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
}

// ---- status bar, LED, views ----

QString TVexil2Form::Panel(int i) const {
  return panels_.at(static_cast<size_t>(i))->text();
}

void TVexil2Form::WriteStatusBar(const QString& s, bool cleanup) {
  autoHints_ = false;
  panels_[0]->setText(s);
  panels_[0]->setToolTip(s);  // the panel is narrow; the whole text on hovering
  if (cleanup) statusTimer_.start();
}

void TVexil2Form::SetBusLed(bool on) {
  BAVLed->SetChecked(on);
}

bool TVexil2Form::ConsoleVisible() const {
  return !CrtConsole->isHidden();
}

void TVexil2Form::ShowConsole() {
  FileTabs->hide();
  CrtConsole->show();
  CrtConsole->setFocus();
}

void TVexil2Form::ShowEditor() {
  CrtConsole->hide();
  FileTabs->show();
  if (QWidget* w = FileTabs->currentWidget()) w->setFocus();
}

void TVexil2Form::EditExecute(bool fromUser) {
  if (fromUser && CrtConsole->isHidden()) {
    ShowConsole();
  } else {
    ShowEditor();
    panels_[3]->setText(
        FileTabs->currentIndex() >= 0 ? FileTabs->tabToolTip(FileTabs->currentIndex()) : QString());
  }
}

bool TVexil2Form::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    // Hints go to the first panel, not over the whole bar; a status message holds it meanwhile.
    if (autoHints_) panels_[0]->setText(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

bool TVexil2Form::eventFilter(QObject* watched, QEvent* event) {
  if (watched == statusBar() && event->type() == QEvent::Resize) {
    PlaceLed();
  } else if (watched == CrtConsole) {
    if (event->type() == QEvent::KeyPress) return ConsoleKey(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::Wheel) return ConsoleWheel(static_cast<QWheelEvent*>(event));
  }
  return QMainWindow::eventFilter(watched, event);
}

bool TVexil2Form::ConsoleKey(QKeyEvent* e) {
  TCrtConsole& crt = CrtConsole->Console();
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (ctrl) {
    switch (e->key()) {
      case Qt::Key_End:
        crt.ToLast();
        return true;
      case Qt::Key_Home:
        crt.ToFirst();
        return true;
      case Qt::Key_Insert:
        CrtConsole->CopyToClipBoard();
        return true;
      case Qt::Key_C:
        CrtConsole->CopyToClipBoard();
        return false;  // the typed Ctrl+C still reaches the console (its break check)
      default:
        return false;
    }
  }
  switch (e->key()) {
    case Qt::Key_Escape:
      ShowEditor();
      return false;  // the character itself is typed as well
    case Qt::Key_PageUp:
      crt.PageUp();
      return true;
    case Qt::Key_PageDown:
      crt.PageDown();
      return true;
    case Qt::Key_Up:
      crt.LineUp();
      return true;
    case Qt::Key_Down:
      crt.LineDown();
      return true;
    default:
      return false;
  }
}

bool TVexil2Form::ConsoleWheel(QWheelEvent* e) {
  TCrtConsole& crt = CrtConsole->Console();
  const int dy = e->angleDelta().y();
  if (dy == 0) return true;
  const bool down = dy < 0;
  // The console font stays while a device owns the console (it disables the font command).
  if ((e->modifiers() & Qt::ControlModifier) && Action("CrtFontAction")->isEnabled()) {
    const int cols = crt.ScreenSizeX(), rows = crt.ScreenSizeY();
    bool change = false;
    if (down && cols < 256 && rows < 256) {
      settings_.crtFont.size = std::max(settings_.crtFont.size - 1, 1);
      change = true;
    } else if (!down && cols > 24 && rows > 3) {
      ++settings_.crtFont.size;
      change = true;
    }
    if (change) {
      ApplyConsoleFont();
      panels_[0]->setText("Chars per Line: " + QString::number(crt.ScreenSizeX()));
    }
  } else if (down) {
    crt.LineDown();
  } else {
    crt.LineUp();
  }
  e->accept();
  return true;
}

// ---- Options ----

void TVexil2Form::HighVideoExecute(bool on) {
  TCrtConsole& crt = CrtConsole->Console();
  if (on) {
    crt.HighVideo();
  } else {
    crt.NormVideo();
  }
  settings_.crtMode = static_cast<int>(crt.CrtTextVideoMode());
}

void TVexil2Form::FontDialog(FontSpec& spec, const QString& title) {
  QFont initial(spec.name, spec.size);
  initial.setBold(spec.bold);
  initial.setItalic(spec.italic);
  bool ok = false;
  const QFont f = QFontDialog::getFont(
      &ok, initial, this, title,
      QFontDialog::MonospacedFonts | QFontDialog::ScalableFonts | QFontDialog::NonScalableFonts);
  if (!ok) return;
  spec.name = f.family();
  spec.size = f.pointSize() > 0 ? f.pointSize() : spec.size;
  spec.bold = f.bold();
  spec.italic = f.italic();
}

void TVexil2Form::CrtFontExecute() {
  const FontSpec before = settings_.crtFont;
  FontDialog(settings_.crtFont, "CRT-Font");
  if (settings_.crtFont.name != before.name || settings_.crtFont.size != before.size ||
      settings_.crtFont.bold != before.bold || settings_.crtFont.italic != before.italic) {
    ApplyConsoleFont();
  }
}

void TVexil2Form::TabWidthExecute() {
  for (;;) {
    const QString answer = setup_.inputBox(
        "TabWidth", "Enter number of blanks:", QString::number(settings_.options.tabWidth));
    if (const std::optional<int> v = ParseIntegerAnswer(answer)) {
      settings_.options.tabWidth = *v;
      return;
    }
  }
}

void TVexil2Form::AutosaveExecute() {
  for (;;) {
    const QString answer = setup_.inputBox(
        "AutoSave Interval",
        "Enter time in minutes (0 to disable):", QString::number(settings_.options.autoSaveInt));
    if (const std::optional<int> v = ParseIntegerAnswer(answer)) {
      SetAutoSave(*v);
      return;
    }
  }
}

void TVexil2Form::SetAutoSave(int minutes) {
  settings_.options.autoSaveInt = minutes;
  if (minutes > 0) {
    autoSaveTimer_.start(minutes * kMinutesMs);
  } else {
    autoSaveTimer_.stop();
  }
}

void TVexil2Form::CreateLogExecute(bool on) {
  if (!on) {
    host_->CloseLog();
    return;
  }
  try {
    if (!host_->OpenLog(logPath_)) throw Error("Cannot create " + logPath_);
    host_->AddLog("SDelay: " + std::to_string(bus_->SDelay()));
    host_->AddLog("RS  DEZ - HEX - ASCII");
  } catch (const Error& e) {
    host_->CloseLog();
    Action("CreateLogAction")->setChecked(false);
    WriteStatusBar(QString::fromStdString(e.what()), true);
  }
}

void TVexil2Form::BasePortExecute() {
  QString current = QString("%1").arg(settings_.options.basePort, 4, 16, QChar('0')).toUpper();
  for (;;) {
    const QString answer =
        setup_.inputBox("BasePort", "Enter a positive integer in hex (e.q. eefc)", current);
    if (answer == current) return;
    if (const std::optional<int> v = ParseHexAnswer(answer)) {
      settings_.options.basePort = *v;  // tried at the next start
      return;
    }
  }
}

void TVexil2Form::ComPortExecute() {
  for (;;) {
    const QString answer = setup_.inputBox("Use COM-Port", "Enter a positive integer 1-9:",
                                           QString::fromStdString(settings_.options.comPort));
    if (const std::optional<int> v = ParseComPortAnswer(answer)) {
      settings_.options.comPort = std::to_string(*v);
      return;
    }
  }
}

// ---- Utilities ----

void TVexil2Form::ResetSlotbusExecute() {
  if (!bus_->ServiceRunning()) return;
  bus_->ResetSlotbus();
  SetBusLed(false);
  bus_->CloseAllDevices();
  WriteStatusBar("Slotbus resettet!", true);
}

void TVexil2Form::ConvertImageExecute() {
  const QString file =
      setup_.openFileBox("Convert to RZ20 image", "Image file (*.BIN);;All files (*)");
  if (file.isEmpty()) return;
  autoHints_ = false;  // the outcome, not a hint, holds the panel
  const ImageCommandResult r = ConvertImageFile(file.toStdString(), setup_.libraryFolder);
  WriteStatusBar(QString::fromStdString(r.status), false);
  autoHints_ = true;
}

void TVexil2Form::CreateHeadersExecute() {
  const QString file =
      setup_.openFileBox("Create Headers file for the image", "Text file (*.TXT);;All files (*)");
  if (file.isEmpty()) return;
  autoHints_ = false;
  // Read now, so that a redirection file edited since the start counts.
  RedirectionTable table;
  table.LoadRedirection(RedirectionFileIn(ProgramFolder()).string());
  ImageFileServices services;
  services.findFile = [&table](const std::string& name) -> std::optional<std::string> {
    const FoundFile f = FindFile(name, table);
    if (!f.found) return std::nullopt;
    return f.path;
  };
  services.targetPath = [&table](const std::string& name) { return TargetPath(name, table); };
  const ImageCommandResult r =
      CreateHeadersFile(file.toStdString(), setup_.libraryFolder, services);
  WriteStatusBar(QString::fromStdString(r.status), false);
  autoHints_ = true;
}

// ---- requests of the server ----

bool TVexil2Form::PrintLines(const QStringList& lines) {
  if (QPrinterInfo::availablePrinters().isEmpty() && !printer_) {
    WriteStatusBar("No printer available", true);
    return false;
  }
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPainter p;
  if (!p.begin(printer_.get())) {
    WriteStatusBar("Cannot print", true);
    return false;
  }
  QFont font(settings_.printFont.name, settings_.printFont.size);
  font.setStyleHint(QFont::TypeWriter);
  p.setFont(font);
  const QFontMetrics m(font, printer_.get());
  const QRect page = printer_->pageLayout().paintRectPixels(printer_->resolution());
  int y = m.ascent();
  for (const QString& line : lines) {
    if (y + m.descent() > page.height()) {
      printer_->newPage();
      y = m.ascent();
    }
    p.drawText(0, y, line);
    y += m.lineSpacing();
  }
  return p.end();
}

CrtFont TVexil2Form::UserConsoleFont() const {
  return CrtFont{settings_.crtFont.name.toStdString(), settings_.crtFont.size, crt::kSilver};
}

bool TVexil2Form::StartCommandShell() {
  // The user's choice first, then the desktop's default terminal, then common ones.
  QStringList candidates;
  if (const QString t = qEnvironmentVariable("TERMINAL"); !t.isEmpty()) candidates << t;
  candidates << "x-terminal-emulator"
             << "gnome-terminal"
             << "konsole"
             << "xfce4-terminal"
             << "xterm";
  for (const QString& c : candidates) {
    const QString exe = QStandardPaths::findExecutable(c);
    if (!exe.isEmpty() && QProcess::startDetached(exe, {}, QDir::currentPath())) return true;
  }
  return false;
}

void TVexil2Form::ConversionErrorReport(const ErrorRec& rec) {
  const QString fn = QString::fromStdString(rec.fn);
  if (!fn.isEmpty() && QFileInfo(fn).isFile()) {
    emit openFileRequested(fn, true);
    ShowEditor();
    emit conversionErrorAt(fn, static_cast<int>(rec.row), static_cast<int>(rec.col));
  }
  setup_.messageBox(QString::fromStdString(rec.msg), BoxKind::Error, QMessageBox::Ok);
}

QString TVexil2Form::ActiveFileName() const {
  const int i = FileTabs->currentIndex();
  return i >= 0 ? FileTabs->tabToolTip(i) : QString();
}

// ---- tray ----

void TVexil2Form::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
  // Without a notification area the window stays on the taskbar: hiding it would lose it.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  QTimer::singleShot(0, this, [this] {
    hide();
    tray_->show();
    tray_->showMessage("Restore window.", "Vexil2", QSystemTrayIcon::Information);
  });
}

void TVexil2Form::RestoreFromTray() {
  tray_->hide();
  showNormal();
  raise();
  activateWindow();
}

void TVexil2Form::Activate(const QString& fileName) {
  RestoreFromTray();
  if (!fileName.isEmpty()) emit openFileRequested(fileName, true);
}

void TVexil2Form::TrayExit() {
  // At once: no question, no close path, no settings written. A key wait of the screen device
  // must not hold the end.
  CrtConsole->RequestQuit();
  QCoreApplication::exit(0);
}

// ---- closing ----

void TVexil2Form::ExitExecute() {
  if (exitRun_) return;
  exitRun_ = true;
  close();
}

bool TVexil2Form::FormCloseQuery() {
  bool allow = true;
  if (bus_->OpenFileCount() > 0) {
    allow = setup_.messageBox("There are still some files open - close anyway?", BoxKind::Warning,
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  }
  closing_ = allow;
  return allow;
}

void TVexil2Form::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    exitRun_ = false;
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TVexil2Form::FormClose() {
  // A key wait of the screen device ends now instead of holding the close.
  CrtConsole->RequestQuit();
  bus_->CloseAllDevices();
  if (foundBase_ > 0) {
    try {
      bus_->TerminateService();
      // From here on the window answers the service thread no more, so that the thread can end
      // even while it waits for the window.
      bridge_.Shutdown();
      bus_->ReleaseLines();
    } catch (...) {
      // Nothing may stop the close.
    }
  }
  if (bus_->DriverOpened()) bus_->CloseDriver();

  const QRect g = geometry();
  settings_.left = x();
  settings_.top = y();
  settings_.width = g.width();
  settings_.height = g.height();
  settings_.lastUsed = ActiveFileName();
  settings_.lastOpen.clear();
  for (int i = 0; i < FileTabs->count(); ++i)
    settings_.lastOpen << FileTabs->tabToolTip(i);
  WriteSettings(*Vexil2Ini, settings_);
  CrtConsole->Console().NoSound();
}

}  // namespace vexil::app
