// SPDX-License-Identifier: GPL-3.0-or-later
// The window's commands of the Options and Utilities menus, and what the server asks of it.

#include <cstdlib>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>

#include "app/bus_controller.h"
#include "app/crt_widget.h"
#include "app/editor_tabs.h"
#include "app/main_window.h"
#include "app/user_files.h"
#include "app/window_host.h"
#include "common/vexil/error.h"
#include "convert/image_library.h"
#include "server/file_names.h"
#include "server/server_setup.h"

namespace vexil::app {

// ---- Options ----

void TVexil2Form::HighVideoExecute(bool on) {
  // The console switches first and its resulting mode is then read back into the settings, so
  // crtMode holds what the console reports and not the flag that was passed in.
  TCrtConsole& crt = CrtConsole->Console();
  if (on) {
    crt.HighVideo();
  } else {
    crt.NormVideo();
  }
  settings_.crtMode = static_cast<int>(crt.CrtTextVideoMode());
}

void TVexil2Form::CrtFontExecute() {
  // The dialog edits settings_.crtFont in place, so a copy is needed to tell whether anything
  // changed. The console font is applied again only if name, size, bold or italic differs; a
  // cancelled dialog that leaves the font alone costs nothing.
  const FontSpec before = settings_.crtFont;
  dialogs_->Font(settings_.crtFont, "CRT-Font");
  if (settings_.crtFont.name != before.name || settings_.crtFont.size != before.size ||
      settings_.crtFont.bold != before.bold || settings_.crtFont.italic != before.italic) {
    ApplyConsoleFont();
  }
}

// Asks until parse accepts the answer or the user cancels; nullopt means cancelled, and callers
// then leave their setting as it was. After a refusal the dialog opens again with the refused text
// still in the field and the reason above the prompt. With NotAWholeNumber, for example, the
// answer "abc" brings back "abc" under the line: Refused: "abc" is not a whole number.
std::optional<int> TVexil2Form::AskNumber(
    const QString& caption, const QString& prompt, const QString& current,
    const std::function<std::optional<int>(const QString&)>& parse,
    const std::function<QString(const QString&)>& refusal) {
  QString shown = current;
  QString text = prompt;
  for (;;) {
    const std::optional<QString> answer = dialogs_->Input(caption, text, shown);
    if (!answer) return std::nullopt;
    // The test is whether a value is present, not whether it is nonzero, so a parsed 0 counts as
    // an answer. The autosave interval needs this, since 0 is how it is disabled.
    if (const std::optional<int> v = parse(*answer)) return v;
    shown = *answer;
    text = refusal(*answer) + "\n" + prompt;
  }
}

namespace {
QString NotAWholeNumber(const QString& answer) {
  return QString("Refused: \"%1\" is not a whole number.").arg(answer);
}
}  // namespace

void TVexil2Form::TabWidthExecute() {
  if (const std::optional<int> v = AskNumber(
          "TabWidth", "Enter number of blanks:", QString::number(settings_.options.tabWidth),
          ParseIntegerAnswer, NotAWholeNumber)) {
    // The value is stored before it is published and applied, because neither call takes the new
    // width as an argument.
    settings_.options.tabWidth = *v;
    bus_->PublishOptions();
    tabs_->ApplyTabWidth();
  }
}

void TVexil2Form::AutosaveExecute() {
  if (const std::optional<int> v = AskNumber(
          "AutoSave Interval", "Enter time in minutes (0 to disable):",
          QString::number(settings_.options.autoSaveInt), ParseIntegerAnswer, NotAWholeNumber)) {
    SetAutoSave(*v);
  }
}

// Takes the interval in minutes and hands it on to the options, the bus side and the tabs, so that
// all three hold the same number.
void TVexil2Form::SetAutoSave(int minutes) {
  settings_.options.autoSaveInt = minutes;
  bus_->PublishOptions();
  tabs_->SetAutoSave(minutes);
}

void TVexil2Form::CreateLogExecute(bool on) {
  if (!on) {
    host_->CloseLog();
    return;
  }
  try {
    // The log folder is made on first use.
    std::error_code ec;
    // A log path without a folder part gives an empty parent, and then there is nothing to create.
    // The error code keeps create_directories from throwing; a folder that could not be made shows
    // up when OpenLog fails.
    const std::filesystem::path folder = std::filesystem::path(logPath_).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    // Thrown only to reach the handler below, so that a failed open and any other Error end the
    // same way: log closed, menu entry unchecked, reason in the status bar.
    if (!host_->OpenLog(logPath_)) throw Error("Cannot create " + logPath_);
    host_->AddLog("SDelay: " + std::to_string(bus_->Bus().SDelay()));
    host_->AddLog("RS  DEZ - HEX - ASCII");
  } catch (const Error& e) {
    host_->CloseLog();
    Action("CreateLogAction")->setChecked(false);
    WriteStatusBar(QString::fromStdString(e.what()), true);
  }
}

// Worked out anew at each call from the setup, the settings and the user's places; no result is
// kept between calls.
std::filesystem::path TVexil2Form::ServedFolderInUse() const {
  return ServedFolderFor(setup_.servedFolder, settings_.servedFolder, CurrentUserPlaces());
}

std::filesystem::path TVexil2Form::FolderToServe() {
  const std::filesystem::path folder = ServedFolderInUse();
  // A problem with the default folder is reported but does not stop the caller: the folder is
  // returned either way.
  const QString problem = MakeDefaultServedFolder(folder, CurrentUserPlaces());
  if (!problem.isEmpty()) WriteStatusBar(problem, true);
  return folder;
}

void TVexil2Form::ServedFolderExecute() {
  const QString chosen =
      dialogs_->ChooseFolder("Served folder", QString::fromStdString(ServedFolderInUse().string()));
  if (chosen.isEmpty()) return;
  settings_.servedFolder = chosen;
  // The server keeps its folder while it runs.
  WriteStatusBar("Served folder from the next start: " + chosen, true);
}

void TVexil2Form::BasePortExecute() {
  // Shown as four upper-case hex digits padded with zeros, so a port of 736 appears as 02E0.
  const QString current =
      QString("%1").arg(settings_.options.basePort, 4, 16, QChar('0')).toUpper();
  const std::optional<int> v = AskNumber(
      "BasePort", "Enter a positive integer in hex (e.g. eefc)", current, ParseHexAnswer,
      [](const QString& answer) {
        return QString("Refused: \"%1\" is not a hexadecimal number from 0 to FFFF.").arg(answer);
      });
  // Confirming the port already set publishes nothing.
  if (v && *v != settings_.options.basePort) {
    settings_.options.basePort = *v;  // tried at the next start
    bus_->PublishOptions();
  }
}

void TVexil2Form::ComPortExecute() {
  if (const std::optional<int> v = AskNumber(
          "Use COM-Port",
          "Enter a positive integer 1-9:", QString::fromStdString(settings_.options.comPort),
          ParseComPortAnswer, [](const QString& answer) {
            return QString("Refused: \"%1\" is not a port number from 1 to 9.").arg(answer);
          })) {
    // The parser yields a number but the option is kept as text, so 3 is stored as "3".
    settings_.options.comPort = std::to_string(*v);
    bus_->PublishOptions();
  }
}

// ---- Utilities ----

void TVexil2Form::ConvertImageExecute() {
  const QString file =
      dialogs_->OpenFile("Convert to RZ20 image", "Image file (*.BIN);;All files (*)");
  if (file.isEmpty()) return;
  autoHints_ = false;  // the outcome, not a hint, holds the panel
  const ImageCommandResult r = ConvertImageFile(file.toStdString(), setup_.libraryFolder);
  // Written while the hints are still off; they are switched on again only after the result is in
  // the panel.
  WriteStatusBar(QString::fromStdString(r.status), false);
  autoHints_ = true;
}

void TVexil2Form::CreateHeadersExecute() {
  const QString file =
      dialogs_->OpenFile("Create Headers file for the image", "Text file (*.TXT);;All files (*)");
  if (file.isEmpty()) return;
  autoHints_ = false;
  // Read now, so that a redirection file edited since the start counts.
  RedirectionTable table;
  // The table has to be loaded before the conversion starts, because both services below look
  // names up in it.
  table.LoadRedirection(DefaultServerSetup(ProgramFolder()).redirectionFile);
  ImageFileServices services;
  // Both services hold the local table by reference and are therefore valid only until this method
  // returns. This one turns the found flag of FindFile into an optional, so a missing file becomes
  // nullopt and not an empty path.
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

CrtFont TVexil2Form::UserConsoleFont() const {
  // Only name and size come from the user's font; bold and italic are not passed on, and the
  // colour is fixed to silver.
  return CrtFont{settings_.crtFont.name.toStdString(), settings_.crtFont.size, crt::kSilver};
}

bool TVexil2Form::StartCommandShell() {
  // The system's terminal emulator, then the user's own choice.
  QStringList candidates{"x-terminal-emulator"};
  // Added second, so TERMINAL is tried only if the first candidate is not installed or does not
  // start.
  if (const QString t = qEnvironmentVariable("TERMINAL"); !t.isEmpty()) candidates << t;
  for (const QString& c : candidates) {
    const QString exe = QStandardPaths::findExecutable(c);
    // The shell is started detached and lives on when the program ends. A candidate that is found
    // but fails to start does not end the search; false is returned once the list is used up.
    if (!exe.isEmpty() && QProcess::startDetached(exe, {}, QDir::currentPath())) return true;
  }
  return false;
}

void TVexil2Form::EnableFontMenu(bool on) {
  Action("CrtFontAction")->setEnabled(on);
}

void TVexil2Form::SaveActivePage() {
  tabs_->SaveActiveIfModified();
}

void TVexil2Form::ReloadActivePage() {
  tabs_->ReloadActive();
}

void TVexil2Form::ReportConversionError(const ErrorRec& rec) {
  tabs_->ReportConversionError(rec);
}

QString TVexil2Form::ActivePageFileName() const {
  return tabs_->ActiveFileName();
}

}  // namespace vexil::app
