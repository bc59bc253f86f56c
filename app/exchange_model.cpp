// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/exchange_model.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QFont>

namespace vexil::app {
namespace {

QString Q(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// What the row shows of its message: an open's name, else its data as text.
QString Text(const MonitorRow& row) {
  if (const auto open = OpenOf(row.x)) return Q(open->s);
  const auto data = DataOf(row.x);
  if (!data.empty()) return Q(PlainText(data));
  if (const auto reply = ReplyOf(row.x); reply && !reply->data.empty())
    return Q(PlainText(reply->data));
  return {};
}

QString Outcome(const MonitorRow& row) {
  if (row.x.notServed) return QStringLiteral("not served");
  if (row.x.outcome == ExchangeOutcome::broken) return Q("broken " + WhereItStopped(row.x));
  return Q(OutcomeName(row.x.outcome));
}

// Hex and text side by side, 16 bytes a line.
QString Dump(std::span<const uint8_t> bytes) {
  QString out;
  for (size_t at = 0; at < bytes.size(); at += 16) {
    const auto line = bytes.subspan(at, std::min<size_t>(16, bytes.size() - at));
    out += QStringLiteral("  %1  %2  %3\n")
               .arg(at, 4, 16, QLatin1Char('0'))
               .arg(Q(HexText(line)), -47)
               .arg(Q(PlainText(line)));
  }
  return out.isEmpty() ? QStringLiteral("  (none)\n") : out;
}

}  // namespace

ExchangeModel::ExchangeModel(size_t limit, QObject* parent)
    : QAbstractTableModel(parent), limit_(limit) {}

void ExchangeModel::Append(std::vector<BusExchange> batch) {
  if (batch.empty()) return;
  // A batch longer than the limit keeps only its newest part (named all the same, in order).
  std::vector<MonitorRow> fresh;
  fresh.reserve(std::min(batch.size(), limit_));
  const size_t skip = batch.size() > limit_ ? batch.size() - limit_ : 0;
  for (size_t i = 0; i < batch.size(); ++i) {
    std::string command = namer_.Name(batch[i]);
    if (i < skip) continue;
    const bool failed = IsFailure(batch[i]);
    fresh.push_back({std::move(batch[i]), std::move(command), failed});
  }
  if (fresh.empty()) return;
  const int first = static_cast<int>(rows_.size());
  beginInsertRows({}, first, first + static_cast<int>(fresh.size()) - 1);
  for (MonitorRow& r : fresh)
    rows_.push_back(std::move(r));
  endInsertRows();
  Trim();
}

void ExchangeModel::Trim() {
  if (rows_.size() <= limit_) return;
  const int extra = static_cast<int>(rows_.size() - limit_);
  beginRemoveRows({}, 0, extra - 1);
  rows_.erase(rows_.begin(), rows_.begin() + extra);
  endRemoveRows();
}

void ExchangeModel::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void ExchangeModel::SetLimit(size_t limit) {
  limit_ = std::max<size_t>(limit, 1);
  Trim();
}

int ExchangeModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ExchangeModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QString ExchangeModel::Cell(const MonitorRow& row, int column) {
  const BusExchange& x = row.x;
  const auto pab = PabOf(x);
  switch (column) {
    case kTime:
      if (x.startUs < 0) return {};
      return QDateTime::fromMSecsSinceEpoch(x.startUs / 1000).toString(QStringLiteral("HH:mm:ss")) +
             QStringLiteral(".%1").arg(x.startUs % 1'000'000, 6, 10, QLatin1Char('0'));
    case kDuration:
      if (x.durationUs < 0) return {};
      return x.durationUs < 10'000 ? QStringLiteral("%1 µs").arg(x.durationUs)
                                   : QStringLiteral("%1 ms").arg(
                                         static_cast<double>(x.durationUs) / 1000.0, 0, 'f', 1);
    case kDevice:
      return pab ? Q(DeviceLabel(pab->DC)) : QStringLiteral("?");
    case kCommand:
      return Q(row.command);
    case kLun:
      return pab ? QString::number(pab->LUN) : QString();
    case kText:
      return Text(row);
    case kStatus:
      return Q(ReplyStatusText(x, StatusWords::desktop));
    case kOutcome:
      return Outcome(row);
    default:
      return {};
  }
}

QVariant ExchangeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const MonitorRow& row = Row(index.row());
  if (role == Qt::DisplayRole) return Cell(row, index.column());
  if (role == Qt::ForegroundRole && row.failed) return QBrush(QColor(0xB0, 0x00, 0x20));
  if (role == Qt::BackgroundRole && row.failed) return QBrush(QColor(0xFF, 0xD0, 0xD0));
  if (role == Qt::ToolTipRole && !row.x.failure.empty()) return Q(row.x.failure);
  return {};
}

QVariant ExchangeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* kTitles[] = {"Time", "Duration",     "Device", "Command",
                                  "LUN",  "Name or data", "Status", "Outcome"};
  return section >= 0 && section < kColumns ? QString::fromLatin1(kTitles[section]) : QVariant();
}

bool Passes(const MonitorRow& row, const MonitorFilter& f) {
  const auto pab = PabOf(row.x);
  if (f.device && (!pab || pab->DC != *f.device)) return false;
  if (!f.command.isEmpty() && Q(row.command) != f.command) return false;
  if (f.failuresOnly && !row.failed) return false;
  switch (f.outcome) {
    case MonitorFilter::Outcome::any:
      break;
    case MonitorFilter::Outcome::replied:
      if (row.x.outcome != ExchangeOutcome::replied) return false;
      break;
    case MonitorFilter::Outcome::silent:
      if (row.x.outcome != ExchangeOutcome::silent) return false;
      break;
    case MonitorFilter::Outcome::broken:
      if (row.x.outcome != ExchangeOutcome::broken) return false;
      break;
    case MonitorFilter::Outcome::notServed:
      if (!row.x.notServed) return false;
      break;
  }
  if (!f.search.isEmpty()) {
    const QString line = Q(ExchangeText(row.x, row.command, StatusWords::desktop));
    if (!line.contains(f.search, Qt::CaseInsensitive)) return false;
  }
  return true;
}

void ExchangeFilterModel::SetFilter(MonitorFilter filter) {
  filter_ = std::move(filter);
  invalidateFilter();
}

bool ExchangeFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  const auto* model = static_cast<const ExchangeModel*>(sourceModel());
  return Passes(model->Row(sourceRow), filter_);
}

QString DetailText(const MonitorRow& row) {
  const BusExchange& x = row.x;
  QString s = QStringLiteral("Exchange %1: %2\n").arg(x.number).arg(ExchangeModel::Cell(row, 7));
  if (!x.failure.empty()) s += QStringLiteral("Failure: %1\n").arg(Q(x.failure));
  if (const auto pab = PabOf(x)) {
    s += QStringLiteral("Device (DC) %1 %2, command (CC) %3 %4\n")
             .arg(pab->DC)
             .arg(Q(DeviceCodeName(pab->DC)))
             .arg(pab->CC)
             .arg(Q(row.command));
    s += QStringLiteral("LUN %1  RN %2  BL %3  DL %4\n")
             .arg(pab->LUN)
             .arg(pab->RN)
             .arg(pab->BL)
             .arg(pab->DL);
  } else {
    s += QStringLiteral("Only %1 bytes of the command message\n").arg(x.received.size());
  }
  if (const auto open = OpenOf(x)) {
    s += QStringLiteral("Open: mode %1 (%2), record length %3, name \"%4\"\n")
             .arg(open->Mode, 2, 16, QLatin1Char('0'))
             .arg(Q(ModeText(open->Mode)))
             .arg(open->RecLen)
             .arg(Q(open->s));
  }
  s += QStringLiteral("Data from the handheld (%1 bytes):\n").arg(DataOf(x).size());
  s += Dump(DataOf(x));
  if (const auto reply = ReplyOf(x)) {
    s += QStringLiteral("Reply: %1 bytes, status %2 %3\n")
             .arg(reply->length)
             .arg(reply->status)
             .arg(Q(ReplyStatusText(x, StatusWords::desktop)));
    s += Dump(reply->data);
  } else {
    s += QStringLiteral("Reply bytes (%1, incomplete):\n").arg(x.sent.size());
    s += Dump(x.sent);
  }
  return s;
}

}  // namespace vexil::app
