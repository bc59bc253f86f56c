// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the service thread's host asks of the window besides its console: run on the main
// thread, each through the bridge.

#include <QMessageBox>
#include <QString>

#include "app/dialogs.h"
#include "console/crt_console.h"
#include "convert/conversion.h"

namespace vexil::app {

class PrintJobQueue;

class WindowRequests {
 public:
  virtual ~WindowRequests() = default;
  virtual QMessageBox::StandardButton Ask(const QString& text, BoxKind kind,
                                          QMessageBox::StandardButtons buttons) = 0;
  virtual void SetBusLed(bool on) = 0;
  // Status bar panel 0; with cleanup the text goes after ten seconds.
  virtual void WriteStatusBar(const QString& s, bool cleanup) = 0;
  virtual void RestoreFromTray() = 0;
  // The handheld's print jobs; Add from any thread.
  virtual PrintJobQueue& PrintJobs() = 0;
  // The user's console font, the one the screen devices return to.
  virtual CrtFont UserConsoleFont() const = 0;
  // The console-font command, off while a device owns the console.
  virtual void EnableFontMenu(bool on) = 0;
  // A terminal program on the PC, started without waiting; false when none could be started.
  virtual bool StartCommandShell() = 0;
  virtual void ShowConsole() = 0;
  virtual void SaveActivePage() = 0;
  virtual void ReloadActivePage() = 0;
  virtual void ReportConversionError(const ErrorRec& rec) = 0;
  // The full file name of the active tab; empty when there is none.
  virtual QString ActivePageFileName() const = 0;
};

}  // namespace vexil::app
