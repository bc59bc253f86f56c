// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/monitor_dock.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vexil::app {
namespace {

// The devices of the filter, as the decoder names them.
constexpr uint8_t kDevices[] = {0, 12, 14, 44, 45, 46, 70, 100, 101, 103, 230, 253};
// Each text is both the entry shown and the value that ReadControls puts into the filter, so a
// change of wording here changes what is filtered for.
constexpr const char* kCommands[] = {"open",
                                     "close",
                                     "read",
                                     "write",
                                     "status",
                                     "restore",
                                     "delete",
                                     "delete by name",
                                     "verify",
                                     "close, no reply",
                                     "directory command",
                                     "catalog read",
                                     "columns",
                                     "rows"};

// Latin-1 turns each byte into one character, so bytes above 127 come through one to one, whatever
// they are.
QString Q(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

QToolButton* Button(const QString& text, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

}  // namespace

// Builds the path of an exchange: it waits in feed_, CatchUp moves it into model_ on a timer, and
// shown_ lets the rows that pass the filter through to the table. Feed and model get the same
// limit. Rows of the table are rows of shown_, so they have to be mapped to the source before
// model_ is asked for them.
MonitorDock::MonitorDock(size_t limit, QWidget* parent)
    : QDockWidget(QStringLiteral("Bus monitor"), parent),
      feed_(std::make_unique<ExchangeFeed>(limit)),
      model_(new ExchangeModel(limit, this)),
      shown_(new ExchangeFilterModel(this)) {
  setObjectName(QStringLiteral("MonitorDock"));
  shown_->setSourceModel(model_);

  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* controls = new QHBoxLayout;
  layout->addLayout(controls);

  device_ = new QComboBox(body);
  device_->setObjectName(QStringLiteral("MonitorDevice"));
  // -1 stands for no device filter, because 0 is a device number in the list.
  device_->addItem(QStringLiteral("All devices"), -1);
  for (uint8_t dc : kDevices)
    device_->addItem(Q(DeviceLabel(dc)), dc);
  command_ = new QComboBox(body);
  command_->setObjectName(QStringLiteral("MonitorCommand"));
  command_->addItem(QStringLiteral("All commands"), QString());
  for (const char* c : kCommands)
    command_->addItem(QString::fromLatin1(c), QString::fromLatin1(c));
  outcome_ = new QComboBox(body);
  outcome_->setObjectName(QStringLiteral("MonitorOutcome"));
  // The order has to match MonitorFilter::Outcome: ReadControls casts the index of the entry to
  // that type, and SetFilter casts it back.
  for (const char* o : {"Any outcome", "replied", "silent", "broken", "not served"})
    outcome_->addItem(QString::fromLatin1(o));
  failures_ = new QCheckBox(QStringLiteral("Only failures"), body);
  failures_->setObjectName(QStringLiteral("MonitorFailures"));
  search_ = new QLineEdit(body);
  search_->setObjectName(QStringLiteral("MonitorSearch"));
  search_->setPlaceholderText(QStringLiteral("Search"));
  search_->setClearButtonEnabled(true);
  pause_ = Button(QStringLiteral("Pause"), body);
  pause_->setObjectName(QStringLiteral("MonitorPause"));
  pause_->setCheckable(true);
  auto* copy = Button(QStringLiteral("Copy"), body);
  auto* exportButton = Button(QStringLiteral("Export..."), body);
  exportButton->setObjectName(QStringLiteral("MonitorExport"));
  auto* clear = Button(QStringLiteral("Clear"), body);
  for (QWidget* w : std::initializer_list<QWidget*>{device_, command_, outcome_, failures_})
    controls->addWidget(w);
  controls->addWidget(search_, 1);
  for (QWidget* w : std::initializer_list<QWidget*>{pause_, copy, exportButton, clear})
    controls->addWidget(w);

  table_ = new QTableView(body);
  table_->setObjectName(QStringLiteral("MonitorTable"));
  table_->setModel(shown_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setWordWrap(false);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  // Fixed widths: measuring 100,000 rows' contents would stall the view.
  const int ch = table_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  // Widths in digits, one for each column of the model; a new column needs an entry here, or the
  // loop reads past the end.
  const int widths[] = {16, 9, 14, 16, 5, 30, 16, 20};
  for (int c = 0; c < ExchangeModel::kColumns; ++c)
    table_->setColumnWidth(c, widths[c] * ch);
  detail_ = new QPlainTextEdit(body);
  detail_->setObjectName(QStringLiteral("MonitorDetail"));
  detail_->setReadOnly(true);
  detail_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* split = new QSplitter(Qt::Vertical, body);
  split->addWidget(table_);
  split->addWidget(detail_);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  layout->addWidget(split, 1);
  setWidget(body);

  timer_ = new QTimer(this);
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, &MonitorDock::CatchUp);
  timer_->start();

  // The signals are connected after the controls are filled. The first addItem already changes a
  // combo box's current index, and ReadControls would then run while later controls do not exist
  // yet.
  const auto reread = [this] { ReadControls(); };
  connect(device_, &QComboBox::currentIndexChanged, this, reread);
  connect(command_, &QComboBox::currentIndexChanged, this, reread);
  connect(outcome_, &QComboBox::currentIndexChanged, this, reread);
  connect(failures_, &QCheckBox::toggled, this, reread);
  connect(search_, &QLineEdit::textChanged, this, reread);
  connect(pause_, &QToolButton::toggled, this, [this](bool on) { SetPaused(on); });
  connect(copy, &QToolButton::clicked, this, [this] { CopySelection(); });
  connect(clear, &QToolButton::clicked, this, [this] { Clear(); });
  connect(exportButton, &QToolButton::clicked, this, [this] { AskExport(); });
  // setModel gives the table a new selection model, so this connection has to come after it.
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { ShowDetail(); });
}

MonitorDock::~MonitorDock() = default;

// Moves what the feed has gathered into the model, ten times a second at most by the timer and
// once more on resuming. While paused it returns before Take, so new exchanges stay in the feed
// and the table holds still.
void MonitorDock::CatchUp() {
  if (paused_) return;
  // Follow the newest row only when the view is at the end already.
  const bool atEnd = table_->verticalScrollBar() == nullptr ||
                     table_->verticalScrollBar()->value() == table_->verticalScrollBar()->maximum();
  // The scroll position was read before this point because appended rows raise the bar's maximum,
  // and the view would then no longer seem to be at its end.
  std::vector<BusExchange> batch = feed_->Take();
  if (batch.empty()) return;
  model_->Append(std::move(batch));
  if (atEnd) table_->scrollToBottom();
}

// Serves the button as well as calls from code. setChecked sends toggled, which enters this method
// a second time; that inner call finds the button already in the wanted state and goes no deeper.
// On resuming from code, the outer CatchUp then usually finds an empty feed.
void MonitorDock::SetPaused(bool paused) {
  paused_ = paused;
  if (pause_->isChecked() != paused) pause_->setChecked(paused);
  pause_->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
  if (!paused) CatchUp();
}

void MonitorDock::Clear() {
  // Exchanges still waiting in the feed are dropped too; otherwise they would turn up in the
  // cleared table at the next tick, or on resuming.
  feed_->Take();
  model_->Clear();
  detail_->clear();
}

void MonitorDock::ReadControls() {
  MonitorFilter f;
  const int dc = device_->currentData().toInt();
  // For "All devices" the field stays unset, which SetFilter reads as entry 0.
  if (dc >= 0) f.device = static_cast<uint8_t>(dc);
  f.command = command_->currentData().toString();
  f.outcome = static_cast<MonitorFilter::Outcome>(outcome_->currentIndex());
  f.failuresOnly = failures_->isChecked();
  f.search = search_->text();
  shown_->SetFilter(std::move(f));
}

// Sets the controls from a filter, the reverse of ReadControls. The blockers keep the five setters
// from each applying a half-set filter; the complete one is applied once at the end. A value the
// lists do not have, say device 99, shows as the first entry, while shown_ still receives the
// filter as passed in.
void MonitorDock::SetFilter(const MonitorFilter& filter) {
  const QSignalBlocker b1(device_), b2(command_), b3(outcome_), b4(failures_), b5(search_);
  device_->setCurrentIndex(filter.device ? std::max(0, device_->findData(*filter.device)) : 0);
  command_->setCurrentIndex(std::max(0, command_->findData(filter.command)));
  outcome_->setCurrentIndex(static_cast<int>(filter.outcome));
  failures_->setChecked(filter.failuresOnly);
  search_->setText(filter.search);
  shown_->SetFilter(filter);
}

void MonitorDock::ShowDetail() {
  // The table's index counts filtered rows: if the filter hides the first three exchanges, table
  // row 0 is model row 3. Without a current row the index is invalid and the detail is emptied.
  const QModelIndex current = shown_->mapToSource(table_->currentIndex());
  if (!current.isValid()) {
    detail_->clear();
    return;
  }
  detail_->setPlainText(DetailText(model_->Row(current.row())));
}

// Writes the rows that pass the filter, in the table's order. Any format other than csv and json
// is written as a sim script.
QString MonitorDock::ShownRows(const QString& format) const {
  std::string out;
  if (format == QLatin1String("csv")) out = ExchangeCsvHeader() + "\r\n";
  if (format == QLatin1String("json")) out = "[";
  if (format == QLatin1String("sim"))
    out = "# replays the handheld's side of the bus monitor's rows\n";
  for (int i = 0; i < shown_->rowCount(); ++i) {
    const MonitorRow& row = model_->Row(shown_->mapToSource(shown_->index(i, 0)).row());
    if (format == QLatin1String("csv")) {
      out += ExchangeCsvRow(row.x, row.command, StatusWords::desktop) + "\r\n";
    } else if (format == QLatin1String("json")) {
      // The separator goes in front of a row, so none trails: two rows give "[", a line break, the
      // first row, a comma and line break, the second row, then the closing bracket on its own
      // line. No rows give "[]".
      out += (i == 0 ? "\n" : ",\n") + ExchangeJson(row.x, row.command, StatusWords::desktop);
    } else {
      out += ExchangeSim(row.x);
    }
  }
  if (format == QLatin1String("json")) out += shown_->rowCount() == 0 ? "]\n" : "\n]\n";
  // Export converts back with toLatin1, so the bytes put together here reach the file unchanged.
  return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

bool MonitorDock::Export(const QString& file, const QString& format) const {
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const QByteArray bytes = ShownRows(format).toLatin1();
  // A short write or a failed flush counts as failure, so a full disk is not reported as a
  // finished export. The file is not opened in text mode, so the CSV line ends stay as written.
  return f.write(bytes) == bytes.size() && f.flush();
}

void MonitorDock::AskExport() {
  // Without a file question set, the button does nothing; an empty answer ends the export as well.
  if (!askFile_) return;
  const QString file =
      askFile_(QStringLiteral("Export the shown exchanges"),
               QStringLiteral("CSV (*.csv);;JSON (*.json);;vexil sim script (*.sim)"),
               QStringLiteral("exchanges.csv"));
  if (file.isEmpty()) return;
  // The suffix of the chosen name decides, in any case, and not the filter picked in the dialog:
  // LOG.JSON is written as JSON, log.txt as CSV.
  const QString format = file.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)  ? "json"
                         : file.endsWith(QLatin1String(".sim"), Qt::CaseInsensitive) ? "sim"
                                                                                     : "csv";
  if (Export(file, format)) {
    emit statusMessage(
        QStringLiteral("%1 exchanges exported to %2").arg(shown_->rowCount()).arg(file), true);
  } else {
    emit statusMessage(QStringLiteral("Cannot write %1").arg(file), true);
  }
}

void MonitorDock::CopySelection() const {
  QString text;
  const QModelIndexList rows = table_->selectionModel()->selectedRows();
  std::vector<int> sourceRows;
  for (const QModelIndex& r : rows)
    sourceRows.push_back(shown_->mapToSource(r).row());
  // The selection lists rows in no fixed order; sorting the source rows puts the copied lines in
  // the model's order.
  std::sort(sourceRows.begin(), sourceRows.end());
  for (int r : sourceRows) {
    const MonitorRow& row = model_->Row(r);
    text += Q(ExchangeText(row.x, row.command, StatusWords::desktop)) + QLatin1Char('\n');
  }
  QApplication::clipboard()->setText(text);
}

}  // namespace vexil::app
