// SPDX-License-Identifier: GPL-3.0-or-later
// The bus monitor's place in the window: a dock below the console and the tabs, shown by the
// View menu and the toolbar, fed by every bus session the window serves with.

#include <QAction>
#include <QFile>
#include <algorithm>
#include <chrono>

#include "app/main_window.h"
#include "common/vexil/tar_writer.h"
#include "server/bug_report.h"

namespace vexil::app {

void TVexil2Form::BuildMonitor() {
  // At least one row, at most ten times the default (some 250 MB of rows).
  const int limit =
      std::clamp(settings_.monitorLimit, 1, static_cast<int>(kDefaultMonitorLimit) * 10);
  monitor_ = new MonitorDock(static_cast<size_t>(limit), this);
  docks_->Add(monitor_, Qt::BottomDockWidgetArea, Action("MonitorAction"), "Monitor");
  bus_->SetExchangeFeed(&monitor_->Feed());
  monitor_->SetFileQuestion(
      [this](const QString& caption, const QString& filter, const QString& start) {
        return dialogs_->SaveFile(caption, filter, start);
      });
  connect(monitor_, &MonitorDock::statusMessage, this, &TVexil2Form::WriteStatusBar);
}

void TVexil2Form::SaveBugReportExecute() {
  const QString file =
      dialogs_->SaveFile("Save a report for a bug", "Report (*.tar)", "vexil2-report.tar");
  if (file.isEmpty()) return;
  WriteStatusBar(SaveBugReport(file) ? "Report saved to " + file + " (attach it to the bug report)"
                                     : "Cannot write " + file,
                 true);
}

bool TVexil2Form::SaveBugReport(const QString& file) {
  const size_t count = static_cast<size_t>(std::max(settings_.bundleExchanges, 0));
  std::string exchanges;
  const ExchangeModel& model = monitor_->Model();
  if (model.rowCount() > 0) {
    // The monitor's rows carry their times, which the bus log does not keep.
    const int first = std::max(0, model.rowCount() - static_cast<int>(count));
    if (first > 0) exchanges = "[the first " + std::to_string(first) + " exchanges are left out]\n";
    for (int r = first; r < model.rowCount(); ++r) {
      const MonitorRow& row = model.Row(r);
      exchanges += ExchangeText(row.x, row.command, StatusWords::desktop) + "\n";
    }
  } else {
    const std::string log = ReadTail(logPath_, kReportDecodedTail);
    exchanges = log.empty() ? "no exchanges seen and no bus log\n" : LastExchangesText(log, count);
  }
  std::string busLog = ReadTail(logPath_, kReportLogTail);
  if (busLog.empty()) busLog = "no bus log (Options > Interface > Create LOG writes one)\n";
  const std::vector<TarEntry> entries = {
      {"vexil2-report/version.txt", std::string("Vexil2 ") + VEXIL_VERSION +
                                        "\nport layer: " + bus_->PortLayer().toStdString() + "\n"},
      {"vexil2-report/settings.ini",
       SettingsWithoutPaths(settingsStore_->fileName().toStdString())},
      {"vexil2-report/bus-log.txt", busLog},
      {"vexil2-report/exchanges.txt", exchanges},
  };
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string archive =
      TarArchive(entries, std::chrono::duration_cast<std::chrono::seconds>(now).count());
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return out.write(archive.data(), static_cast<qint64>(archive.size())) ==
             static_cast<qint64>(archive.size()) &&
         out.flush();
}

}  // namespace vexil::app
