// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/monitor_dock.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/bus_session.h"
#include "link/sim_bus.h"
#include "server/headless_host.h"
#include "tests/app/await.h"
#include "tests/app/sim_window.h"
#include "tests/support/support.h"

namespace vexil::app {
namespace {

// A handheld that opens the screen, writes to it, asks its size, sends a command the screen does
// not take, addresses a code nobody serves, and breaks one exchange off.
const char* kScript =
    "45 0 1 0 256 : 00 00 80 \"\"\n"
    "45 4 1 0 256 : \"HELLO\"\n"
    "45 12 1 0 0\n"
    "45 99 1 0 0\n"
    "99 0 1 0 10 : 00 00 40 \"X\"\n"
    "drop 11\n"
    "45 4 1 0 256 : \"CUT OFF\"\n"
    "45 1 1 0 0\n";

// Ties a served script to a dock under test. The streams precede the host that writes to them.
// Members are destroyed in reverse order, so the dock goes before the bus that feeds it; the
// destructor therefore stops the service first, while the feed's target still exists.
struct MonitorRig {
  vexil::test::TempDir dir;
  std::ostringstream console, status;
  HeadlessHost host{console, status};
  std::unique_ptr<BusSession> bus;
  MonitorDock dock;

  explicit MonitorRig(const std::string& script = kScript) {
    vexil::test::WriteText(dir / "run.sim", script);
    bus = MakeBusSession("sim:" + (dir / "run.sim").string(), false, dir.path());
    // The feed is attached before any service starts, so the first exchange of the script is
    // already recorded.
    bus->SetExchangeFeed(&dock.Feed());
    dock.show();
  }
  ~MonitorRig() { bus->StopService(); }

  // Runs the service until the simulator holds at least this many outcomes, then stops it. A
  // failed ASSERT here returns only from this helper, not from the calling test. The rows reach
  // the dock's model separately, which is why callers wait again on the row count.
  void Serve(size_t exchanges) {
    ASSERT_GT(bus->FindInterface(0x378), 0);
    bus->StartService(host, ProgramOptions{});
    SimBus& sim = *bus->Simulator();
    ASSERT_TRUE(test::Await([&] { return sim.Outcomes().size() >= exchanges; }));
    bus->StopService();
  }
  // Reads through the shown rows, so a filter in force narrows the result, and an index into it is
  // a row of the view.
  std::vector<QString> Column(int column) {
    std::vector<QString> cells;
    for (int r = 0; r < dock.Shown().rowCount(); ++r)
      cells.push_back(dock.Shown().index(r, column).data().toString());
    return cells;
  }
};

TEST(MonitorDock, ShowsEachExchangeOfAServedSessionWithItsOutcome) {
  MonitorRig rig;
  // Eight script lines make seven exchanges: "drop 11" gets no row of its own but breaks the write
  // that follows it.
  rig.Serve(7);
  ASSERT_TRUE(test::Await([&] { return rig.dock.Model().rowCount() == 7; }));
  EXPECT_EQ(rig.Column(ExchangeModel::kDevice),
            (std::vector<QString>{"screen 45", "screen 45", "screen 45", "screen 45", "device 99",
                                  "screen 45", "screen 45"}));
  EXPECT_EQ(
      rig.Column(ExchangeModel::kCommand),
      (std::vector<QString>{"open", "write", "columns", "command 99", "open", "write", "close"}));
  // Rows 4 and 5 have an empty status because no reply came: one device was not served, the other
  // exchange broke off. Row 2 carries the answer 80 in its status, so it reads as a value, not as
  // an error.
  EXPECT_EQ(rig.Column(ExchangeModel::kStatus),
            (std::vector<QString>{"success", "success", "value 80", "not supported", "", "",
                                  "not open"}));
  EXPECT_EQ(rig.Column(ExchangeModel::kOutcome),
            (std::vector<QString>{"replied", "replied", "replied", "replied", "not served",
                                  "broken in the data after 2 of 7 bytes", "replied"}));
  // The host reports the unserved code on its own status stream too, independently of the dock.
  EXPECT_NE(rig.status.str().find("device 99 is not served here"), std::string::npos);
  EXPECT_EQ(rig.Column(ExchangeModel::kText)[1], "HELLO");
  EXPECT_FALSE(rig.Column(ExchangeModel::kTime)[0].isEmpty());
  // Failures are marked in colour; a value answered in the status byte is none.
  const auto failed = [&](int row) {
    // Without a mark the model returns an invalid QVariant, so this tests for a colour without
    // fixing which one.
    return rig.dock.Shown().index(row, 0).data(Qt::BackgroundRole).isValid();
  };
  EXPECT_FALSE(failed(2));
  EXPECT_TRUE(failed(3));
  EXPECT_TRUE(failed(4));
  EXPECT_TRUE(failed(5));
  EXPECT_TRUE(failed(6));  // the broken exchange closed every device

  // The detail pane holds the command message's fields and both data blocks.
  rig.dock.Table().setCurrentIndex(rig.dock.Shown().index(1, 0));
  const QString detail = rig.dock.Detail().toPlainText();
  // Row 1 is the complete write: "HELLO" gives DL 5, and its letters appear in the data block as
  // the hex bytes 48 45 4C 4C 4F.
  EXPECT_TRUE(detail.contains("LUN 1  RN 0  BL 256  DL 5")) << detail.toStdString();
  EXPECT_TRUE(detail.contains("48 45 4C 4C 4F")) << detail.toStdString();
  EXPECT_TRUE(detail.contains("Reply: 0 bytes, status 0 success")) << detail.toStdString();

  // Row 2 is the exchange that asks for the columns; the copied text names the device and the
  // command as the table does.
  rig.dock.Table().selectRow(2);
  rig.dock.CopySelection();
  EXPECT_TRUE(QApplication::clipboard()->text().contains("screen 45  columns"));
}

TEST(MonitorDock, FiltersAndExportsOnlyTheShownRows) {
  MonitorRig rig;
  rig.Serve(7);
  ASSERT_TRUE(test::Await([&] { return rig.dock.Model().rowCount() == 7; }));

  MonitorFilter failures;
  failures.failuresOnly = true;
  rig.dock.SetFilter(failures);
  // The four are the unsupported command, the unserved device, the broken write and the close of a
  // screen no longer open.
  EXPECT_EQ(rig.dock.Shown().rowCount(), 4);
  MonitorFilter writes;
  writes.device = 45;
  writes.command = "write";
  // A new filter replaces the previous one entirely: the successful write of "HELLO" is shown
  // again beside the broken one, although the filter before admitted failures only.
  rig.dock.SetFilter(writes);
  EXPECT_EQ(rig.dock.Shown().rowCount(), 2);
  MonitorFilter search;
  // Lower case finds "HELLO", so the search ignores case.
  search.search = "hello";
  rig.dock.SetFilter(search);
  EXPECT_EQ(rig.dock.Shown().rowCount(), 1);

  // The write filter is put back because every export below is meant to cover its two rows, not
  // the single search hit.
  rig.dock.SetFilter(writes);
  const QString csv = QString::fromStdString((rig.dir / "rows.csv").string());
  ASSERT_TRUE(rig.dock.Export(csv, "csv"));
  const std::string text = vexil::test::ReadText(rig.dir / "rows.csv");
  // Two shown rows give three line ends, one line more than the rows themselves.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
  EXPECT_NE(text.find(",HELLO,"), std::string::npos) << text;

  // The exported script replays the shown exchanges: the complete write answers as before.
  ASSERT_TRUE(rig.dock.Export(QString::fromStdString((rig.dir / "rows.sim").string()), "sim"));
  // The filter left the opening exchange out of the export, so the new session starts with a write
  // to a screen that was never opened.
  MonitorRig replay(vexil::test::ReadText(rig.dir / "rows.sim"));
  replay.Serve(2);
  const auto outcomes = replay.bus->Simulator()->Outcomes();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(FormatOutcome(outcomes[0]), "status=4 len=0 data=");  // the screen is not open there
  // The break is exported along with the data, so the second write is cut off again on replay.
  EXPECT_EQ(FormatOutcome(outcomes[1]), "broken");

  // Exchanges keep their number from the whole session: the first shown row is the second
  // exchange, hence 2 and not 1.
  const QString json = rig.dock.ShownRows("json");
  EXPECT_TRUE(json.startsWith("[\n{\"number\":2,")) << json.toStdString();
}

TEST(MonitorDock, APausedViewCatchesUpAndTheLimitKeepsTheNewest) {
  std::string script;
  for (int i = 0; i < 30; ++i)
    script += "45 12 1 0 0\n";
  MonitorRig rig(script);
  rig.dock.SetPaused(true);
  rig.Serve(30);
  // Pending events are run first, so that zero rows below shows the pause at work and not merely a
  // delivery still waiting in the queue.
  QCoreApplication::processEvents();
  EXPECT_EQ(rig.dock.Model().rowCount(), 0);  // paused: the service ran on all the same
  rig.dock.SetPaused(false);
  // No waiting is needed here: lifting the pause fills in the missed rows before the call returns.
  EXPECT_EQ(rig.dock.Model().rowCount(), 30);

  rig.dock.Model().SetLimit(10);
  EXPECT_EQ(rig.dock.Model().rowCount(), 10);
  // Lowering the limit trims at once from the old end: of 30 exchanges the last 10 remain, so the
  // first row is number 21.
  EXPECT_EQ(rig.dock.Model().Row(0).x.number, 21u);
  rig.dock.Clear();
  EXPECT_EQ(rig.dock.Model().rowCount(), 0);
}

}  // namespace
}  // namespace vexil::app

namespace vexil::app {
namespace {

TEST(MonitorDock, TheWindowShowsItFromTheViewMenuAndFeedsItWhileServing) {
  // The settings switch the printer off, so the third exchange, to device 12, goes unserved, and
  // start with the monitor hidden, so its menu action begins unchecked.
  SimWindow w("45 12 1 0 0\n45 13 1 0 0\n12 0 1 0 10 : 00 00 80 \"\"\n", 1,
              "[Options]\nPR510=0\n[Monitor]\nVisible=false\n");
  QAction* show = w.form->findChild<QAction*>("MonitorAction");
  ASSERT_NE(show, nullptr);
  EXPECT_FALSE(show->isChecked());
  show->trigger();
  // isVisibleTo asks whether the dock would show if the window did, so the check does not depend
  // on the window being on screen.
  EXPECT_TRUE(w.form->Monitor().isVisibleTo(w.form.get()));
  w.Run(3);
  MonitorDock& dock = w.form->Monitor();
  ASSERT_TRUE(test::Await([&] { return dock.Model().rowCount() == 3; }));
  EXPECT_EQ(dock.Model().index(2, ExchangeModel::kOutcome).data().toString(), "not served");
  // The census told of the code in the status bar, with the way to serve it.
  QString status;
  // The result of the wait is not checked here: on a timeout the text stays empty and the
  // comparison below fails with the expected message printed.
  test::Await([&] {
    for (const QLabel* label : w.form->statusBar()->findChildren<QLabel*>())
      if (label->text().startsWith("device 12")) status = label->text();
    return !status.isEmpty();
  });
  EXPECT_EQ(status.toStdString(),
            std::string("device 12 is the PR-510 printer: turn on Options > Interface > "
                        "PR-510 support"));

  dock.SetPaused(true);
  MonitorFilter notServed;
  notServed.outcome = MonitorFilter::Outcome::notServed;
  // A paused view still applies a new filter to the rows it already holds; only the exchange with
  // device 12 passes.
  dock.SetFilter(notServed);
  EXPECT_EQ(dock.Shown().rowCount(), 1);
  // Export... asks the window's dialogs for the file; the name's extension picks the form.
  const std::filesystem::path json = w.dir / "shown.json";
  // The replaced dialog answers at once with the test's path, so the click runs the export without
  // a user.
  w.dialogs->saveFile = [&](const QString&, const QString&, const QString&) {
    return QString::fromStdString(json.string());
  };
  dock.findChild<QToolButton*>("MonitorExport")->click();
  const std::string exported = vexil::test::ReadText(json);
  // Searching backwards from position 0 can match only at the start, so this is a starts-with
  // check.
  EXPECT_EQ(exported.rfind("[\n{\"number\":3,", 0), 0u) << exported;
  EXPECT_NE(exported.find("\"not_served\":true"), std::string::npos) << exported;

  show->trigger();
  EXPECT_FALSE(dock.isVisibleTo(w.form.get()));
}

}  // namespace
}  // namespace vexil::app

namespace vexil::app {
namespace {

// Unpacks one member of a tar archive into a scratch file, which each call overwrites, and returns
// its text. A failure comes back as text as well, so the caller's expectation fails and prints the
// reason.
std::string Member(const std::filesystem::path& archive, const std::string& name,
                   const std::filesystem::path& scratch) {
  const std::filesystem::path out = scratch / "member.txt";
  const std::string command =
      "tar -xOf '" + archive.string() + "' '" + name + "' > '" + out.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return "(tar failed for " + name + ")";
  return vexil::test::ReadText(out);
}

TEST(MonitorDock, TheReportForABugHoldsTheMonitorsLastExchanges) {
  // Three exchanges against a bundle size of 2 must leave out exactly one. The recent-file entry
  // puts a user's path into the settings, to check below that the name in it does not reach the
  // report.
  SimWindow w("45 12 1 0 0\n45 13 1 0 0\n45 99 1 0 0\n", 1,
              "[Monitor]\nBundleExchanges=2\n[MRU]\nFile0=/home/alice/GAME.B60\n");
  w.Run(3);
  ASSERT_TRUE(test::Await([&] { return w.form->Monitor().Model().rowCount() == 3; }));
  const std::filesystem::path report = w.dir / "report.tar";
  w.dialogs->saveFile = [&](const QString&, const QString&, const QString&) {
    return QString::fromStdString(report.string());
  };
  w.form->findChild<QAction*>("BugReportAction")->trigger();
  const std::string exchanges = Member(report, "vexil2-report/exchanges.txt", w.dir.path());
  EXPECT_EQ(exchanges.rfind("[the first 1 exchanges are left out]\n#2  ", 0), 0u) << exchanges;
  // Command 13 is the "rows" query here, while the 13 in the next check is a status, the answer to
  // the unsupported command 99.
  EXPECT_NE(exchanges.find("screen 45  rows  LUN 1 RN 0 BL 0 DL 0  -> status "), std::string::npos)
      << exchanges;
  EXPECT_NE(exchanges.find("-> status 13 not supported\n"), std::string::npos) << exchanges;
  const std::string settings = Member(report, "vexil2-report/settings.ini", w.dir.path());
  EXPECT_EQ(settings.find("alice"), std::string::npos) << settings;
  EXPECT_EQ(Member(report, "vexil2-report/version.txt", w.dir.path()).rfind("Vexil2 ", 0), 0u);
}

}  // namespace
}  // namespace vexil::app
