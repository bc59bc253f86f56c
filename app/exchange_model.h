// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bus monitor's table: the exchanges as the feed hands them over, appended in batches on the
// main thread, at most a limit of them (the oldest go first), one row each; and the filter the
// monitor's controls set (device, command, outcome, failures only, a search text).

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "server/bus_decoder.h"

namespace vexil::app {

struct MonitorRow {
  BusExchange x;
  std::string command;  // named in the order the exchanges came (a channel's writes, ...)
  bool failed = false;
};

class ExchangeModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { kTime, kDuration, kDevice, kCommand, kLun, kText, kStatus, kOutcome, kColumns };

  explicit ExchangeModel(size_t limit, QObject* parent = nullptr);

  // One batch: a single insertion, then the oldest rows beyond the limit in one removal.
  void Append(std::vector<BusExchange> batch);
  void Clear();
  void SetLimit(size_t limit);
  size_t Limit() const { return limit_; }
  const MonitorRow& Row(int row) const { return rows_[static_cast<size_t>(row)]; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The cells' texts, as the table shows them.
  static QString Cell(const MonitorRow& row, int column);

 private:
  void Trim();

  size_t limit_;
  std::deque<MonitorRow> rows_;
  CommandNamer namer_;
};

// What the monitor's controls let through.
struct MonitorFilter {
  std::optional<uint8_t> device;
  QString command;  // empty: any
  enum class Outcome { any, replied, silent, broken, notServed } outcome = Outcome::any;
  bool failuresOnly = false;
  QString search;  // in the row's text form, case-insensitive
};

bool Passes(const MonitorRow& row, const MonitorFilter& filter);

class ExchangeFilterModel : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit ExchangeFilterModel(QObject* parent = nullptr) : QSortFilterProxyModel(parent) {}
  void SetFilter(MonitorFilter filter);
  const MonitorFilter& Filter() const { return filter_; }

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  MonitorFilter filter_;
};

// The text of the detail pane: every field of the command message, the open's fields, and both
// data blocks as hex and text.
QString DetailText(const MonitorRow& row);

}  // namespace vexil::app
