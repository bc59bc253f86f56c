// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every setting of the desktop program with its default, read once at the first show of the main
// window and written once at a normal close, each in its fixed order.

#include <QString>
#include <QStringList>

#include "app/settings_store.h"
#include "common/vexil/options.h"

namespace vexil::app {

struct FontSpec {
  QString name;
  int size = 10;
  bool bold = false;
  bool italic = false;
};

// The build's update folder and the public key its releases are signed with.
QString DefaultUpdateUrl();
QString DefaultUpdateKey();
// Whether the build checks for updates at start-up unless the user says otherwise: a packaged
// build leaves updates to the package manager.
bool DefaultAutoUpdate();

enum class LoadOption { kEmpty = 0, kLast = 1, kAll = 2 };

// Where the handheld's print jobs go.
enum class PrintJobsTo { kDefaultPrinter = 0, kAsk = 1, kPdfFile = 2 };

struct AppSettings {
  // WindowPos
  int left = 10;
  int width = 740;
  int top = 10;
  int height = 590;
  // Options (model, switches, timing, ports) and Editor TabWidth.
  ProgramOptions options;
  QString servedFolder;  // the folder the handheld's files are in; empty: ~/Vexil2
  // Fonts
  FontSpec editorFont{"Courier New", 10, false, false};
  FontSpec printFont{"Courier New", 10, false, false};
  FontSpec crtFont{"Consolas", 12, false, false};
  int crtMode = 0;  // 0 normal, 1 low, 2 high video
  // Options: the default printer, the print dialog for each job, or a PDF file in the served
  // folder.
  PrintJobsTo printJobs = PrintJobsTo::kAsk;
  // Editor
  QString lastUsed;
  QStringList lastOpen;  // the tabs' names; an untitled tab is an empty name
  LoadOption loadOption = LoadOption::kAll;
  bool wordWrap = true;  // long lines wrap at word ends, laid out once a tab is on screen
  // Options, read but never written, so that a later build's defaults reach every user.
  QString updateUrl = DefaultUpdateUrl();  // the update folder, https only
  QString updateKey = DefaultUpdateKey();  // the minisign public key downloads are checked with
  QString updateCa;       // a certificate file trusted for the update server besides the system's
  int updateMaxMb = 200;  // the largest update download taken, in MB
  // Monitor
  int monitorLimit = 100'000;  // exchanges the bus monitor keeps, the oldest going first
  int bundleExchanges = 2000;  // decoded exchanges of the bus log a bug report holds
  // Console
  int scrollbackLines = 100'000;  // lines of history above the screen; 0 keeps every line
};

// Every key of the settings table (app/settings_table.h) and the Serial device paths, after
// migrating AutoLNB/AutoLNP (the old keys are deleted).
AppSettings ReadSettings(SettingsStore& store);
// The table's written keys, in its order.
void WriteSettings(SettingsStore& store, const AppSettings& s);

// "A|B|" for A, B and an untitled tab: each name followed by "|", the last character removed.
QString JoinLastOpen(const QStringList& names);
// The names to reopen: the non-empty fields.
QStringList SplitLastOpen(const QString& text);

// The files to reopen at start-up, in order: none, the last used, or every name of LastOpen.
QStringList FilesToReopen(const AppSettings& s);

}  // namespace vexil::app
