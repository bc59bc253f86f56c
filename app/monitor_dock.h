// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bus monitor: a dock with the exchanges of the bus as they happen. The service thread
// queues them in the feed; a timer on the main thread takes them in batches (never one by one)
// unless the view is paused, so the service never waits for the view and a paused view catches
// up when it resumes. Filters, a search, a detail pane, copy, export and clear.

#include <QDockWidget>
#include <functional>
#include <memory>

#include "app/exchange_model.h"
#include "server/exchange_feed.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTableView;
class QTimer;
class QToolButton;

namespace vexil::app {

inline constexpr size_t kDefaultMonitorLimit = 100'000;

class MonitorDock : public QDockWidget {
  Q_OBJECT
 public:
  explicit MonitorDock(size_t limit = kDefaultMonitorLimit, QWidget* parent = nullptr);
  ~MonitorDock() override;

  // What the service thread fills; the bus session is given it before the service starts.
  ExchangeFeed& Feed() { return *feed_; }

  // Takes what the feed holds now (the timer does it on its own).
  void CatchUp();
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  void Clear();
  void SetFilter(const MonitorFilter& filter);

  // The shown rows (filtered), in the export forms: "csv", "json" or "sim".
  QString ShownRows(const QString& format) const;
  // Writes ShownRows to file; false when it cannot be written.
  bool Export(const QString& file, const QString& format) const;
  // The selected rows' text lines to the clipboard.
  void CopySelection() const;
  // How Export... asks for the file (the window's dialogs): caption, filter, start name; an
  // empty answer cancels. The format follows the name's extension (.json, .sim, else CSV).
  void SetFileQuestion(std::function<QString(const QString&, const QString&, const QString&)> ask) {
    askFile_ = std::move(ask);
  }

  ExchangeModel& Model() { return *model_; }
  ExchangeFilterModel& Shown() { return *shown_; }
  QTableView& Table() { return *table_; }
  QPlainTextEdit& Detail() { return *detail_; }

 signals:
  // What became of an export, for the status bar.
  void statusMessage(const QString& text, bool cleanup);

 private:
  void ReadControls();
  void ShowDetail();
  void AskExport();

  std::unique_ptr<ExchangeFeed> feed_;
  ExchangeModel* model_;
  ExchangeFilterModel* shown_;
  QTableView* table_;
  QPlainTextEdit* detail_;
  QComboBox* device_;
  QComboBox* command_;
  QComboBox* outcome_;
  QCheckBox* failures_;
  QLineEdit* search_;
  QToolButton* pause_;
  QTimer* timer_;
  bool paused_ = false;
  std::function<QString(const QString&, const QString&, const QString&)> askFile_;
};

}  // namespace vexil::app
