// The window's commands of the Options and Utilities menus, and what the server asks of it.

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>

#include "app/crt_widget.h"
#include "app/main_window.h"
#include "app/window_host.h"
#include "common/vexil/error.h"
#include "convert/image_library.h"
#include "server/file_names.h"

namespace vexil::app {

namespace {
constexpr int kMinutesMs = 60'000;
}  // namespace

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
      PublishOptions();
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
  PublishOptions();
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
      PublishOptions();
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
      PublishOptions();
      return;
    }
  }
}

// ---- Utilities ----

void TVexil2Form::ResetSlotbusExecute() {
  if (linkLost_) {
    DetectAgain();
    return;
  }
  if (!bus_->ServiceRunning()) return;
  // Carried out by the service thread between two exchanges; the window hears of it after.
  bus_->ResetSlotbus([this] {
    bridge_.Post([this] {
      SetBusLed(false);
      WriteStatusBar("Slotbus resettet!", true);
    });
  });
}

void TVexil2Form::ServiceLost() {
  // The status bar already names the reason; Reset Slotbus now looks for the Linkbox again.
  linkLost_ = true;
  SetBusLed(false);
  Action("ResetSlotbusAction")->setVisible(true);
  Action("ResetSeparator")->setVisible(true);
  HideEmptyMenus();
}

void TVexil2Form::DetectAgain() {
  bus_->StopService();
  const int found = bus_->FindInterface(settings_.options.basePort);
  const DetectionText outcome = bus_->Describe(found);
  if (found <= 0) {
    const std::string text = !outcome.note.empty()   ? outcome.note
                             : outcome.lines.empty() ? std::string("No Linkbox found")
                                                     : outcome.lines.front();
    WriteStatusBar(QString::fromStdString(text), false);
    return;
  }
  linkLost_ = false;
  foundBase_ = found;
  settings_.options.basePort = found;
  bus_->StartService(*host_, settings_.options);
  WriteStatusBar(outcome.lines.empty() ? QString() : QString::fromStdString(outcome.lines.front()),
                 true);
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
  // Without any printer the dialog still prints to a PDF file.
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (!setup_.printDialog(*printer_, this)) return false;
  QFont font(settings_.printFont.name, settings_.printFont.size);
  font.setStyleHint(QFont::TypeWriter);
  if (PrintJobLines(*printer_, lines, font)) return true;
  WriteStatusBar("Cannot print", true);
  return false;
}

CrtFont TVexil2Form::UserConsoleFont() const {
  return CrtFont{settings_.crtFont.name.toStdString(), settings_.crtFont.size, crt::kSilver};
}

bool TVexil2Form::StartCommandShell() {
  // The system's terminal emulator, then the user's own choice.
  QStringList candidates{"x-terminal-emulator"};
  if (const QString t = qEnvironmentVariable("TERMINAL"); !t.isEmpty()) candidates << t;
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

}  // namespace vexil::app
