// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>
#include <deque>
#include <thread>

#include <QTimer>
#include <atomic>
#include "app/about_box.h"
#include "app/connection_bar.h"
#include "app/crt_widget.h"
#include "app/info_text.h"
#include "app/led.h"
#include "app/main_window.h"
#include "app/mru_list.h"
#include "app/version_info.h"
#include "link/sim_bus.h"
#include "server/device.h"
#include "server/dispatch.h"
#include "server/file_names.h"
#include "tests/app/offline.h"
#include "tests/app/scripted_dialogs.h"
#include "tests/support/support.h"

#include "tests/app/await.h"

namespace vexil::app {
namespace {

using test::Await;
using vexil::test::TempDir;

// The bus side as the window sees it, recording every call in order.
struct FakeBus final : BusSession {
  // Shared, because the bus itself moves into the window: the Harness keeps its own pointer and
  // can still read the calls when the window has destroyed the bus.
  std::shared_ptr<std::vector<std::string>> history = std::make_shared<std::vector<std::string>>();
  // What FindInterface returns. The tests use 0x378 for a Linkbox at that base, and 0 and -1 for
  // the two outcomes without one; Describe counts only values above 0 as found.
  int found = 0;
  bool probe = true;
  int openFiles = 0;
  bool running = false;
  // Runs inside StopService after running is cleared, so a test can look at the settings file at
  // exactly that moment of the close.
  std::function<void()> onStop;
  // The options last handed over, whether by StartService or by PublishOptions.
  ProgramOptions published;

  // Runs inside FindInterface after the call is recorded and before its result goes back, so a
  // test can see what state the window is in when detection begins.
  std::function<void()> onFind;
  // The base goes into the history in decimal: a search from 0 is "FindInterface 0", and one from
  // 0x378 would be "FindInterface 888".
  int FindInterface(int basePort) override {
    history->push_back("FindInterface " + std::to_string(basePort));
    if (onFind) onFind();
    return found;
  }
  DetectionText Describe(int f) const override {
    DetectionText t;
    t.lines = {f > 0 ? "found" : "not found"};
    return t;
  }
  bool ProbeModel() override {
    history->push_back("ProbeModel");
    return probe;
  }
  // Sets the flag but starts no thread, so a window over this bus runs on the test's thread alone
  // unless the test starts another.
  void StartService(Host&, const ProgramOptions& options) override {
    history->push_back("StartService");
    published = options;
    running = true;
  }
  bool ServiceRunning() const override { return running; }
  void PublishOptions(const ProgramOptions& options) override { published = options; }
  // The callback is dropped, so this bus never reports a service that ended by itself.
  void OnServiceEnded(std::function<void(const std::string&)>) override {}
  void StopService() override {
    history->push_back("StopService");
    running = false;
    if (onStop) onStop();
  }
  // Records the request only; running stays true until StopService, so the two steps of a close
  // can be told apart in the history.
  void AskServiceToStop() override { history->push_back("AskServiceToStop"); }
  int OpenFileCount() const override { return openFiles; }
  // done runs before this returns and on the caller's thread, so the reset counts as finished as
  // soon as the command has been triggered.
  void ResetSlotbus(std::function<void()> done) override {
    history->push_back("ResetSlotbus");
    done();
  }
  // The log test finds this number again in its first header line, "SDelay: 1234".
  uint32_t SDelay() const override { return 1234; }
};

// Builds a window on a temporary folder with its own settings file, scripted dialogs and a chosen
// bus. The dialog callbacks capture this, so a Harness has to stay where it was constructed. form
// is the last member and is therefore destroyed first, while the folder, the answers and the
// counters its callbacks use still exist.
struct Harness {
  TempDir dir;
  QString ini = QString::fromStdString((dir / "Vexil2.ini").string());
  // Not owned: it points into the window and must not be used after form.reset(). It is null when
  // the window runs over the real link layer.
  FakeBus* bus = nullptr;
  // With a portSpec this belongs to a fake that was never used, so it stays empty and Called
  // answers false.
  std::shared_ptr<std::vector<std::string>> history;
  std::deque<QString> answers;  // what the input boxes are answered, in order
  // An input box is kept as its prompt and default, such as "Enter number of blanks: [7z]"; a file
  // chooser is kept by its caption alone.
  std::vector<QString> asked;   // the prompts they showed
  // The answer to every message box, error boxes included, not just to the question at the close.
  QMessageBox::StandardButton closeAnswer = QMessageBox::Yes;
  // Counts every message box of the window, whatever its kind, so 0 also proves that no error was
  // shown.
  int questions = 0;
  QString lastMessage;
  // Left empty, it acts as a cancelled chooser.
  QString chosenFile;                        // what the file chooser answers
  // Not owned either. It lets a test add a handler after construction, as the about box test does.
  test::ScriptedDialogs* dialogs = nullptr;  // the window's, answered as above
  std::unique_ptr<TVexil2Form> form;

  // With portSpec the window runs over the real link layer on that port (the simulated Slotbus),
  // otherwise over a FakeBus.
  // files: writes what the test needs into the server's folder first; "%DIR%" in portSpec
  // stands for that folder.
  explicit Harness(std::function<void(FakeBus&, SettingsStore&)> prepare = {},
                   QStringList arguments = {}, std::string portSpec = {},
                   std::function<void(const std::filesystem::path&)> files = {},
                   std::function<void(FormSetup&)> adjust = {}) {
    // Has to come before the bus is made, because portSpec may name a script that this call
    // writes.
    if (files) files(dir.path());
    // Replaces the first "%DIR%" only, which is 5 characters long: "sim:%DIR%/load.sim" becomes
    // "sim:", the folder's path and "/load.sim".
    if (const size_t at = portSpec.find("%DIR%"); at != std::string::npos)
      portSpec.replace(at, 5, dir.path().string());
    // Made even when portSpec is given, because prepare takes a FakeBus reference. In that case it
    // is destroyed at the end of this constructor.
    auto fake = std::make_unique<FakeBus>();
    bus = fake.get();
    history = fake->history;
    {
      // The block ends this store's life before the window opens the same file, so the two never
      // hold it together.
      SettingsStore store(ini);
      // The console texts below are laid out for this window, whatever a first start chooses.
      store.WriteInteger("WindowPos", "width", 740);
      store.WriteInteger("WindowPos", "height", 590);
      // Runs after the default size is written, so a test can replace that too, as the one asking
      // for 640 by 480 does.
      if (prepare) prepare(*fake, store);
      store.Sync();
    }
    test::KeepUpdatesOnLoopback(ini);
    FormSetup setup;
    setup.settingsFile = ini;
    setup.logPath = (dir / "Vexil2.log").string();
    if (portSpec.empty()) {
      // The object keeps its address when ownership moves, so bus stays valid for as long as the
      // window keeps it.
      setup.bus = std::move(fake);
    } else {
      // Cleared because the fake dies with this constructor; a test that used it by mistake would
      // otherwise read freed memory.
      bus = nullptr;
      setup.bus = MakeBusSession(portSpec, false, dir.path());
    }
    setup.arguments = std::move(arguments);
    auto scripted = std::make_unique<test::ScriptedDialogs>();
    scripted->input = [this](const QString&, const QString& prompt,
                             const QString& def) -> std::optional<QString> {
      // Recorded before the check for an answer, so a prompt that ends up cancelled is counted
      // too.
      asked.push_back(prompt + " [" + def + "]");
      // Running out of answers means Cancel. This also ends the window's repeated asking: after a
      // refused last answer the box comes back once, is cancelled, and the old value stays.
      if (answers.empty()) return std::nullopt;
      QString a = answers.front();
      answers.pop_front();
      return a;
    };
    scripted->message = [this](const QString& text, BoxKind, QMessageBox::StandardButtons) {
      ++questions;
      lastMessage = text;
      return closeAnswer;
    };
    // Nothing creates this folder, so the image commands are hidden unless adjust names another
    // one.
    setup.libraryFolder = dir / "no-library";
    scripted->openFile = [this](const QString& caption, const QString&) {
      asked.push_back(caption);
      return chosenFile;
    };
    dialogs = scripted.get();
    setup.dialogs = std::move(scripted);
    // Comes last, so that a test can override any of the defaults set above.
    if (adjust) adjust(setup);
    form = std::make_unique<TVexil2Form>(std::move(setup));
  }
  // Kept apart from the constructor because the first show runs the detection and starts the
  // service. Signal spies, OnServerBuilt callbacks and hooks on the bus have to be in place before
  // it.
  void Show() {
    form->show();
    QCoreApplication::processEvents();
  }
  // The console's text with the lines the window width wrapped joined again.
  std::string ConsoleText() const {
    const TCrtConsole& crt = form->Console().Console();
    std::string joined;
    // LastLine is an index, not a count, hence the inclusive bound.
    for (int i = 0; i <= crt.LastLine(); ++i) {
      for (const ScreenChar& c : crt.ScreenBuffer()[static_cast<size_t>(i)])
        joined += static_cast<char>(c.Char);
      // A line that wraps is joined to the next without a break. Any other line gets CR LF, so an
      // 85-character message comes back in one piece whatever the window width is.
      if (!crt.WrapsToNext(i)) joined += "\r\n";
    }
    return joined;
  }
  // Compares whole entries, so a search has to be asked for with its base, as in "FindInterface
  // 0".
  bool Called(const std::string& what) const {
    return std::find(history->begin(), history->end(), what) != history->end();
  }
};

// Settings for a start against the simulated Slotbus.
std::function<void(FakeBus&, SettingsStore&)> Calc(int calcType, bool savedQx80 = false) {
  // Captures by value, because the returned function runs long after Calc's parameters are gone.
  return [=](FakeBus&, SettingsStore& store) {
    store.WriteInteger("Options", "CalcType", calcType);
    store.WriteBool("Options", "QX80", savedQx80);
  };
}

// The version text is checked before the show, since later steps write their own messages to the
// same panel. A search that finds nothing leaves base 0, no running service and the explanation on
// the console.
TEST(MainWindow, NoLinkboxListsTheTriedPortsAndStartsNoService) {
  Harness h({}, {}, "sim,linkbox=none,ports=378+278");
  EXPECT_TRUE(h.form->Panel(0).startsWith("Vexil2 Ver. "));
  h.Show();
  EXPECT_EQ(h.form->BusControl().FoundBase(), 0);
  EXPECT_EQ(
      h.ConsoleText(),
      "\r\nSearched for Linkbox at Ports 0378h, 0278h, 03BCh, 02BCh but could not find it!\r\n"
      "Please connect the interface to the PC and the RZ20, QX60/80, then restart "
      "Vexil2!\r\n\r\nOr try to enter the Baseport manually in the Options menu and try "
      "again.\r\n\r\nNo Linkbox at hand? \"Try the simulated Linkbox\" on the connection bar "
      "serves "
      "a scripted handheld.\r\n");
  EXPECT_FALSE(h.form->BusControl().Bus().ServiceRunning());
  EXPECT_EQ(h.form->Panel(2), "QX60");
  EXPECT_TRUE(h.form->ConsoleVisible());
}

TEST(MainWindow, SimulatedLinkboxIsFoundAndTheModelChosen) {
  struct Case {
    const char* port;
    std::function<void(FakeBus&, SettingsStore&)> settings;
    const char* panel;
  };
  // In the last case CalcType 1 forces RZ20 although the simulated handheld is a qx60. With
  // CalcType 0 a stored QX80 is taken first, and otherwise the probe decides.
  const Case cases[] = {
      {"sim,model=qx60", Calc(0), "QX60"},        // by the probe
      {"sim,model=rz20", Calc(0), "RZ20"},        // by the probe
      {"sim,model=qx60", Calc(3), "QX80"},        // CalcType wins over the probe
      {"sim,model=qx60", Calc(0, true), "QX80"},  // the last model, without probing
      {"sim,model=qx60", Calc(1), "RZ20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.port) + " " + c.panel);
    // Each case needs a window of its own, because the settings are read and the model is chosen
    // at the first show only.
    Harness h(c.settings, {}, c.port);
    h.Show();
    EXPECT_EQ(h.form->BusControl().FoundBase(), 0x378);
    EXPECT_EQ(h.form->Panel(2), c.panel);
    EXPECT_TRUE(h.form->Action(QString(c.panel) + "Action")->isChecked());
    EXPECT_EQ(h.form->Options().basePort, 0x378);  // the found base is remembered
    EXPECT_EQ(h.form->BusControl().Bus().Simulator()->ViolationText(), "");
  }
  Harness h({}, {}, "sim");
  h.Show();
  std::string expected = "\r\nLinkbox found at Baseport 0378h\r\n\r\n";
  // The expected lines come from the same InformationText call on the live device table, so this
  // part checks how the text is placed after the found message. The exact device lines are pinned
  // by the next test.
  for (const QString& line :
       InformationText(QString::fromStdString(h.dir.path().string()),
                       h.form->BusControl().Bus().Outline().Answering(h.form->Options())))
    expected += line.toStdString() + "\r\n";
  EXPECT_EQ(h.ConsoleText(), expected);
}

// Exists for its table entry alone: the information text lists it, and a request to it would get
// no answer.
struct SilentDevice final : Device {
  Served Serve(MessageLink&) override { return Served::silent; }
  void CloseAll() override {}
};

TEST(MainWindow, TheInformationTextListsTheDevicesTheServerAnswers) {
  const std::vector<std::string> standard = {
      "  12: PR-510 - substitute",
      "  14: Print to PC-printer",
      "  44: Print to file Trace.dmp",
      "  45: Print text to screen",
      "  46: Timer",
      "  70: Input/Output from/to the PC's serial port COMx (COM-Port setting)",
      " 100: Disk storage of program files or raw data",
      " 101: Disk storage of data files",
      " 230: System clock (read-only)"};
  // Device 12 is the first line, so dropping the front entry gives the list expected with PR-510
  // support off.
  auto without12 = standard;
  without12.erase(without12.begin());
  auto with99 = standard;
  // Six lines, up to device 70, stand before it. Device 99 is added to the table last and still
  // has to appear between 70 and 100, so the text goes by device number and not by the order of
  // adding.
  with99.insert(with99.begin() + 6, "  99: Probe device");
  struct Case {
    const char* name;
    bool pr510;
    bool add99;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"default options", true, false, standard},
      {"PR-510 support off", false, false, without12},
      {"a device added to the table", true, true, with99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h([&](FakeBus&, SettingsStore& store) { store.WriteBool("Options", "PR510", c.pr510); },
              {}, "sim");
    // Registered before the show, because the show builds the table and prints the list from it.
    if (c.add99) {
      h.form->BusControl().Bus().OnServerBuilt([](DeviceTable& table) {
        table.Add(std::make_unique<SilentDevice>(), {{99, "Probe device"}});
      });
    }
    h.Show();
    const std::string text = h.ConsoleText();
    const std::string head = "Supported Devices:\r\n\r\n";
    const size_t from = text.find(head);
    ASSERT_NE(from, std::string::npos) << text;
    // Finds the blank line that ends the list. The position is that of the last entry's own CR LF,
    // so the length below adds 2 to keep it: for "a\r\n\r\n" after the head, the cut gives
    // "a\r\n".
    const size_t to = text.find("\r\n\r\n", from + head.size());
    std::string expected;
    for (const std::string& line : c.lines)
      expected += line + "\r\n";
    EXPECT_EQ(text.substr(from + head.size(), to + 2 - from - head.size()), expected);
    // The support files go where the server looks for bare names.
    EXPECT_NE(text.find("must reside in " + h.dir.path().string() + " !"), std::string::npos)
        << text;
  }
}

TEST(MainWindow, TheConsoleKeepsTheScrollbackLinesTheSettingsAsk) {
  struct Case {
    // Without a value the key is not written, and the window has to fall back to 100,000. The case
    // with 0 shows that a stored zero is kept and not taken for a missing key.
    std::optional<int> stored;
    int limit;
  } cases[] = {{std::nullopt, 100'000}, {250, 250}, {0, 0}};
  for (const Case& c : cases) {
    Harness h([&](FakeBus&, SettingsStore& store) {
      if (c.stored) store.WriteInteger("Console", "ScrollbackLines", *c.stored);
    });
    // Read without a show: the limit is already in force when the window has been constructed.
    EXPECT_EQ(h.form->Console().Console().ScrollbackLimit(), c.limit);
  }
  // The limit is at work: the oldest lines go.
  Harness h(
      [](FakeBus&, SettingsStore& store) { store.WriteInteger("Console", "ScrollbackLines", 30); });
  h.Show();
  TCrtConsole& crt = h.form->Console().Console();
  for (int i = 0; i < 200; ++i)
    crt.Writeln("line ", int32_t{i});
  EXPECT_GT(crt.LinesDropped(), 0u);
  // With integer division the bound is 30 + 1 + 64 = 95 lines, far below the 200 written. Lines go
  // in batches, so the buffer may stand somewhat above 30 between two drops.
  EXPECT_LE(crt.ScreenTop(), 30 + 30 / 16 + 64);  // the limit and the batch the drops wait for
}

TEST(MainWindow, StartTextTallerThanTheConsoleIsShownFromItsFirstLine) {
  Harness h({}, {}, "sim");
  h.Show();
  TCrtConsole& crt = h.form->Console().Console();
  const QScrollBar& bar = *h.form->Console().ScrollBar();
  ASSERT_GT(crt.ScrollLimit(), 0);
  EXPECT_EQ(crt.StartLine(), 0);
  EXPECT_EQ(bar.value(), 0);
  EXPECT_EQ(bar.maximum(), crt.ScrollLimit());
  // The next output goes on after the text, where the caret waits, and brings the view to it.
  std::string expected = h.ConsoleText();
  ASSERT_TRUE(expected.ends_with("\r\n"));
  // ConsoleText puts a CR LF after the last line as well. Cutting these two characters lets the
  // new output continue the line where the caret waits.
  expected.resize(expected.size() - 2);
  crt.Writeln(" output");
  EXPECT_TRUE(h.ConsoleText().starts_with(expected + " output\r\n")) << h.ConsoleText();
  EXPECT_EQ(crt.StartLine(), crt.ScrollLimit());
  EXPECT_EQ(bar.value(), crt.StartLine());
}

TEST(MainWindow, WindowStepsByTheDetectionOutcome) {
  struct Case {
    int found;
    bool calledProbe;
    bool started;
  };
  // Neither -1 nor 0 is a base that can be served, so no probe and no service may follow. Only
  // 0x378 leads to both, in a fresh window for each value.
  for (const Case c : {Case{-1, false, false}, Case{0, false, false}, Case{0x378, true, true}}) {
    Harness h([&](FakeBus& bus, SettingsStore&) { bus.found = c.found; });
    h.Show();
    EXPECT_EQ(h.Called("ProbeModel"), c.calledProbe) << c.found;
    EXPECT_EQ(h.Called("StartService"), c.started) << c.found;
    // Without a running service the reset command does nothing.
    h.form->Action("ResetSlotbusAction")->trigger();
    EXPECT_EQ(h.Called("ResetSlotbus"), c.started);
  }
}

TEST(MainWindow, ModelButtonsSwitchTheModelAndItsPanel) {
  Harness h([](FakeBus& bus, SettingsStore&) { bus.found = 0x378; });
  h.Show();
  h.form->Action("QX80Action")->trigger();
  EXPECT_EQ(h.form->Options().model, Model::QX80);
  EXPECT_EQ(h.form->Panel(2), "QX80");
  // The model actions exclude each other, so choosing one has to clear the check of the others.
  EXPECT_FALSE(h.form->Action("QX60Action")->isChecked());
  h.form->Action("RZ20Action")->trigger();
  EXPECT_EQ(h.form->Options().model, Model::RZ20);
  EXPECT_EQ(h.form->Panel(2), "RZ20");
}

TEST(MainWindow, FirstShowReadsEverySettingOnce) {
  Harness h([](FakeBus&, SettingsStore& store) {
    // Replaces the size the Harness wrote just before.
    store.WriteInteger("WindowPos", "width", 640);
    store.WriteInteger("WindowPos", "height", 480);
    store.WriteString("CRTFont", "Name", "Consolas");
    store.WriteInteger("CRTFont", "Size", 11);
    store.WriteBool("CRTFont", "Bold", true);
    store.WriteBool("CRTFont", "Italic", true);
    // The window stores 2 itself when high video is switched on, as the test of the option
    // commands shows.
    store.WriteInteger("CRT", "Mode", 2);
    store.WriteBool("Options", "PR510", false);
    store.WriteBool("Options", "ShowReset", true);
    store.WriteInteger("Editor", "LoadOption", 1);
    // Only this older key is written and AutoLN is not, so the unchecked action below can come
    // from nothing but the migration.
    store.WriteBool("Options", "AutoLNB", false);
  });
  h.Show();
  EXPECT_EQ(h.form->width(), 640);
  EXPECT_EQ(h.form->height(), 480);
  EXPECT_TRUE(h.form->Console().CurrentQFont().bold());
  EXPECT_TRUE(h.form->Console().CurrentQFont().italic());
  EXPECT_TRUE(h.form->Action("HighVideoAction")->isChecked());
  EXPECT_FALSE(h.form->Action("PR510Action")->isChecked());
  EXPECT_FALSE(h.form->Action("AutoLNAction")->isChecked());  // migrated from AutoLNB
  EXPECT_TRUE(h.form->Action("Reload1Action")->isChecked());
  EXPECT_TRUE(h.form->Action("ResetSlotbusAction")->isVisible());
  EXPECT_TRUE(h.form->findChild<QMenu*>("UtilitiesMenu")->menuAction()->isVisible());
  // No base is stored, so the search starts from 0. One entry means that the first show searched
  // once.
  EXPECT_EQ(std::count(h.history->begin(), h.history->end(), "FindInterface 0"), 1);

  // A later show (after the tray) repeats nothing.
  h.form->hide();
  h.form->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(std::count(h.history->begin(), h.history->end(), "FindInterface 0"), 1);
}

TEST(MainWindow, ReopenedFilesStayBehindTheConsoleNamedFilesBringTheEditor) {
  TempDir files;
  vexil::test::WriteText(files / "A.B60", "10 END");
  const QString a = QString::fromStdString((files / "A.B60").string());
  const QString gone = QString::fromStdString((files / "GONE.B60").string());
  {
    Harness h([&](FakeBus&, SettingsStore& store) {
      // The list ends each path with a bar, the last one too. An entry whose file no longer exists
      // has to be passed over without a signal.
      store.WriteString("Editor", "LastOpen", a + "|" + gone + "|");
    });
    // Connected before the show, because the files are requested during it.
    QSignalSpy spy(h.form.get(), &TVexil2Form::openFileRequested);
    h.Show();
    ASSERT_EQ(spy.count(), 1);  // the vanished file is not opened
    EXPECT_EQ(spy[0][0].toString(), a);
    EXPECT_TRUE(h.form->ConsoleVisible());
  }
  // The same file now comes as a program argument and not from the list of the last session, and
  // this time the editor has to be in front.
  Harness h({}, {a});
  QSignalSpy spy(h.form.get(), &TVexil2Form::openFileRequested);
  h.Show();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toString(), a);
  EXPECT_FALSE(h.form->ConsoleVisible());
}

TEST(MainWindow, CloseStopsTheServiceThenWritesTheSettings) {
  Harness h([](FakeBus& bus, SettingsStore&) { bus.found = 0x378; });
  bool writtenBeforeStop = true;
  h.bus->onStop = [&] {
    // Reads the file through a second store in the middle of the stop. The Harness writes only
    // width and height, so a "left" value can only come from the window saving its settings.
    writtenBeforeStop = SettingsStore(h.ini).ValueExists("WindowPos", "left");
  };
  h.Show();
  h.form->Action("QX80Action")->trigger();
  // Drops the calls of the start, so that the comparison below sees those of the close alone.
  h.history->clear();
  h.form->Action("ExitAction")->trigger();
  EXPECT_EQ(*h.history, (std::vector<std::string>{"AskServiceToStop", "StopService"}));
  EXPECT_FALSE(writtenBeforeStop);
  EXPECT_EQ(h.questions, 0);  // no files open: no question
  SettingsStore store(h.ini);
  EXPECT_TRUE(store.ReadBool("Options", "QX80", false));
  EXPECT_EQ(store.ReadInteger("Options", "BasePort", 0), 0x378);
  // The window reads these two keys but does not save them, so a close must not create them.
  EXPECT_FALSE(store.ValueExists("Options", "CalcType"));
  EXPECT_FALSE(store.ValueExists("Options", "ShowReset"));
}

TEST(MainWindow, ServesTheSimulatedHandheldAndClosesTheBusDown) {
  TempDir scripts;
  vexil::test::WriteText(scripts / "run.sim", "253 0 0 0 3\n99 0 0 0 3\n");  // answered, silent
  Harness h({}, {}, "sim:" + (scripts / "run.sim").string());
  h.Show();
  // The close stops the service but keeps the bus object, so this reference still serves the
  // checks made after it.
  SimBus& sim = *h.form->BusControl().Bus().Simulator();
  ASSERT_TRUE(h.form->BusControl().Bus().ServiceRunning());
  // The service thread reaches the window (the LED) while the event loop runs.
  Await([&] { return sim.Outcomes().size() >= 2 && !h.form->Led().Checked(); });
  // A copy, so that the checks below work on one fixed state while the service thread is still
  // running.
  const std::vector<SimOutcome> out = sim.Outcomes();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(FormatOutcome(out[0]), "status=0 len=0 data=");
  EXPECT_EQ(FormatOutcome(out[1]), "silent");  // nothing serves device 99
  EXPECT_FALSE(h.form->Led().Checked());

  EXPECT_TRUE(h.form->close());
  EXPECT_FALSE(h.form->BusControl().Bus().ServiceRunning());
  EXPECT_FALSE(sim.IsOpen());
  const SimBus::Lines idle = sim.LinesNow();
  EXPECT_FALSE(idle.hskLow);
  EXPECT_EQ(idle.lines, 0);
  EXPECT_EQ(sim.ViolationText(), "");
  EXPECT_EQ(SettingsStore(h.ini).ReadInteger("Options", "BasePort", 0), 0x378);
}

// A device that waits for a key on the console, as the screen device's input does.
struct KeyWaitDevice final : Device {
  // Both references have to outlive the device, which lives in the server's table and goes with
  // the window.
  Host& host;
  std::atomic<bool>& closedAll;
  KeyWaitDevice(Host& h, std::atomic<bool>& closed) : host(h), closedAll(closed) {}
  // Holds the service thread inside the key wait. It returns only when the wait ends, so a request
  // to this device keeps the server busy for as long as the test needs.
  Served Serve(MessageLink&) override {
    host.Console().RdKey();
    return Served::silent;
  }
  void CloseAll() override { closedAll = true; }
};

TEST(MainWindow, ClosingDuringAKeyWaitOfTheServerEndsEverything) {
  TempDir scripts;
  vexil::test::WriteText(scripts / "run.sim", "99 4 0 0 3\n");
  Harness h({}, {}, "sim:" + (scripts / "run.sim").string());
  std::atomic<bool> closedAll = false;
  bool built = false;
  // The show builds the server, so the device has to be announced here, before it.
  h.form->BusControl().Bus().OnServerBuilt([&](DeviceTable& table) {
    table.Add(std::make_unique<KeyWaitDevice>(h.form->WindowBridge(), closedAll), {99});
    built = true;
  });
  // The close arrives while the window runs the server's key wait. The wait may begin inside the
  // first show's event processing, so the closer runs from before it.
  bool closed = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    // Ticks do nothing until the service thread has reached its key wait, so the close cannot come
    // too early.
    if (!h.form->Console().Console().Reading()) return;
    // Stopped first, so that no further tick can call close again while this one is at work.
    closer.stop();
    closed = h.form->close();
  });
  closer.start(5);
  h.Show();
  ASSERT_TRUE(built);
  Await([&] { return closed; });
  ASSERT_TRUE(closed);
  // The settings are written by the close itself, even though the service was waiting for a key
  // when it came.
  EXPECT_TRUE(SettingsStore(h.ini).ValueExists("WindowPos", "left"));
  // Destroyed by hand, because closedAll is declared after h and would otherwise be gone before
  // the device writes to it.
  h.form.reset();  // the thread, held by the key wait until now, ends; the devices close
  EXPECT_TRUE(closedAll);
}

TEST(MainWindow, AFileTheHandheldLeftOpenIsAskedAbout) {
  TempDir scripts;
  // The script opens a file named LINES through device 101 and ends without closing it, which
  // leaves the open file count at 1.
  vexil::test::WriteText(scripts / "open.sim", "101 0 1 0 256 : 00 00 80 \"LINES\"\n");
  Harness h({}, {}, "sim:" + (scripts / "open.sim").string());
  h.Show();
  SimBus& sim = *h.form->BusControl().Bus().Simulator();
  Await([&] { return !sim.Outcomes().empty() && !h.form->Led().Checked(); });
  ASSERT_EQ(sim.Outcomes().size(), 1u);
  EXPECT_EQ(h.form->BusControl().Bus().OpenFileCount(), 1);
  h.closeAnswer = QMessageBox::No;
  // A refused close leaves the window and its service as they were, so the same window can be
  // closed again below with the other answer.
  EXPECT_FALSE(h.form->close());
  EXPECT_EQ(h.questions, 1);
  h.closeAnswer = QMessageBox::Yes;
  EXPECT_TRUE(h.form->close());
  EXPECT_EQ(h.form->BusControl().Bus().OpenFileCount(), 0);  // closed by CloseAllDevices
  bool written = false;                                      // under its default extension
  // Only the start of the name is compared, because the server adds an extension to the bare
  // "LINES" of the request.
  for (const auto& e : std::filesystem::directory_iterator(h.dir.path()))
    written = written || e.path().filename().string().starts_with("LINES");
  EXPECT_TRUE(written);
}

TEST(MainWindow, AFailedCompileOnLoadIsShownWithItsFile) {
  Harness run({}, {}, "sim:%DIR%/load.sim", [](const std::filesystem::path& d) {
    // The request asks for "BAD" without an extension, and the server finds this source and has to
    // compile it. Its only line has unbalanced parentheses.
    vexil::test::WriteText(d / "BAD.B60", "10 GOTO GOTO ((\r\n");
    vexil::test::WriteText(d / "load.sim", "100 0 0 0 256 : 00 00 40 \"BAD\"\n");
  });
  std::vector<std::pair<QString, int>> places;
  // Connected before the show, since the service may reach the faulty program while the first
  // events are being processed.
  QObject::connect(&run.form->Tabs(), &EditorTabs::conversionErrorAt,
                   [&](const QString& f, int row, int) { places.emplace_back(f, row); });
  run.Show();
  SimBus& sim = *run.form->BusControl().Bus().Simulator();
  Await([&] { return !sim.Outcomes().empty() && !run.form->Led().Checked(); });
  ASSERT_EQ(sim.Outcomes().size(), 1u);
  EXPECT_EQ(sim.Outcomes()[0].status, 3);
  EXPECT_EQ(run.questions, 1);  // the error box
  EXPECT_TRUE(run.lastMessage.contains("parenthesis error")) << run.lastMessage.toStdString();
  ASSERT_EQ(places.size(), 1u);
  EXPECT_TRUE(places[0].first.endsWith("BAD.B60"));
  // The file has a single line, so rows are counted from 1.
  EXPECT_EQ(places[0].second, 1);
  EXPECT_FALSE(run.form->ConsoleVisible());  // the editor comes forward
}

TEST(MainWindow, TheServersQuestionsAreAskedByTheWindow) {
  Harness h;
  h.Show();
  for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
    h.closeAnswer = answer;
    // Starts at -1 because both 0 and 1 are answers; any value from 0 up means that the question
    // has been answered.
    std::atomic<int> result = -1;
    std::thread service(
        [&] { result = h.form->WindowBridge().Window().ConfirmBox("Overwrite anyway?"); });
    // Has to come before the join. The other thread waits for the window to answer, and the window
    // can do so only while this thread runs the event loop; joining first would leave each waiting
    // for the other.
    Await([&] { return result >= 0; });
    service.join();
    EXPECT_EQ(result, answer == QMessageBox::Yes ? 1 : 0);
    EXPECT_EQ(h.lastMessage, "Overwrite anyway?");
  }
}

TEST(MainWindow, OpenFilesAskBeforeClosing) {
  Harness h([](FakeBus& bus, SettingsStore&) {
    bus.found = 0x378;
    bus.openFiles = 2;
  });
  h.Show();
  h.closeAnswer = QMessageBox::No;
  EXPECT_FALSE(h.form->close());
  EXPECT_EQ(h.questions, 1);
  // A refused close has to take the closing state back, or the window would go on as if it were
  // shutting down.
  EXPECT_FALSE(h.form->Closing());
  EXPECT_FALSE(h.Called("StopService"));
  // Nothing written yet (the file holds only what the test put there).
  EXPECT_FALSE(SettingsStore(h.ini).ValueExists("WindowPos", "left"));

  h.closeAnswer = QMessageBox::Yes;
  EXPECT_TRUE(h.form->close());
  EXPECT_TRUE(h.form->Closing());
  EXPECT_TRUE(SettingsStore(h.ini).ValueExists("WindowPos", "left"));
}

TEST(MainWindow, TrayExitWritesNoSettingsButKeepsTheRecentFiles) {
  TempDir files;
  vexil::test::WriteText(files / "A.B60", "10 END");
  const QString a = QString::fromStdString((files / "A.B60").string());
  Harness h;
  h.Show();
  // Added at run time, so its presence in the file at the end can only come from the window's own
  // writing.
  h.form->Tabs().MRUList()->AddItem(a);
  h.form->findChild<QAction*>("TrayExitAction")->trigger();
  // The file is read after the window is gone, so whatever its destruction writes is included.
  h.form.reset();
  SettingsStore store(h.ini);
  EXPECT_FALSE(store.ValueExists("WindowPos", "left"));
  EXPECT_FALSE(store.ValueExists("Options", "PR510"));
  EXPECT_EQ(store.ReadString("MRU", "MRU1", QString()), a);
}

TEST(MainWindow, InputBoxesComeBackUntilTheAnswerIsValid) {
  Harness h;
  h.Show();
  // "x" is no number and "4.5" no whole one, so the box is shown three times before 4 is taken.
  h.answers = {"x", "4.5", "4"};
  h.form->Action("TabWidthAction")->trigger();
  EXPECT_EQ(h.asked.size(), 3u);
  EXPECT_EQ(h.form->Options().tabWidth, 4);

  h.asked.clear();
  // 0 and 10 lie just outside the range 1 to 9 and "abc" is no number, so the fourth prompt brings
  // the accepted answer.
  h.answers = {"0", "10", "abc", "3"};
  h.form->Action("ComPortAction")->trigger();
  EXPECT_EQ(h.asked.size(), 4u);
  EXPECT_EQ(h.asked[0], "Enter a positive integer 1-9: [1]");
  EXPECT_EQ(h.form->Options().comPort, "3");
  // The changed options reach the bus side at once, without a restart of the service.
  EXPECT_EQ(h.bus->published.comPort, "3");  // the serial device's next open uses it

  h.asked.clear();
  // "zz" has no hex digits and is refused; "eefc" is read as 0xEEFC. Case does not matter in the
  // answer, and the next prompt shows the value in capitals.
  h.answers = {"zz", "eefc"};
  h.form->Action("BasePortAction")->trigger();
  EXPECT_EQ(h.asked.size(), 2u);
  EXPECT_EQ(h.asked[0], "Enter a positive integer in hex (e.g. eefc) [0000]");
  EXPECT_EQ(h.form->Options().basePort, 0xEEFC);
  h.asked.clear();
  h.answers = {"EEFC"};
  h.form->Action("BasePortAction")->trigger();  // unchanged answer ends the dialog
  EXPECT_EQ(h.asked, std::vector<QString>{"Enter a positive integer in hex (e.g. eefc) [EEFC]"});
  // A refused answer comes back with why; a cancel keeps the value.
  h.asked.clear();
  // One refused answer and nothing after it: the second prompt offers the refused "7z" as its
  // default and not the stored 4, and is then cancelled.
  h.answers = {"7z"};
  h.form->Action("TabWidthAction")->trigger();
  ASSERT_EQ(h.asked.size(), 2u);
  EXPECT_EQ(h.asked[1], "Refused: \"7z\" is not a whole number.\nEnter number of blanks: [7z]");
  EXPECT_EQ(h.form->Options().tabWidth, 4);

  // Zero is a valid answer here, unlike for the COM port, where the lowest is 1.
  h.answers = {"", "0"};
  h.form->Action("AutosaveAction")->trigger();
  EXPECT_EQ(h.form->Options().autoSaveInt, 0);
}

TEST(MainWindow, CreateLogWritesItsTwoHeaderLines) {
  Harness h;
  h.Show();
  // The action is a switch: this trigger opens the log and the second one closes it.
  h.form->Action("CreateLogAction")->trigger();
  EXPECT_TRUE(h.form->WindowBridge().Trace()->LogOpen());
  h.form->WindowBridge().Trace()->AddLog("one");
  h.form->Action("CreateLogAction")->trigger();
  EXPECT_FALSE(h.form->WindowBridge().Trace()->LogOpen());
  // Read after the log is closed, so that the file is complete. The line added in between follows
  // the two header lines.
  EXPECT_EQ(vexil::test::ReadText(h.form->LogPath()),
            "SDelay: 1234\r\nRS  DEZ - HEX - ASCII\r\none\r\n");
}

TEST(MainWindow, ResetSlotbusWithTheServiceRunning) {
  Harness h([](FakeBus& bus, SettingsStore& store) {
    bus.found = 0x378;
    store.WriteBool("Options", "ShowReset", true);
  });
  h.Show();
  // Lit beforehand, so that the check for a dark LED shows something the reset did.
  h.form->SetBusLed(true);
  h.history->clear();
  h.form->Action("ResetSlotbusAction")->trigger();
  EXPECT_EQ(*h.history, (std::vector<std::string>{"ResetSlotbus"}));
  Await([&] { return h.form->Panel(0) == "Slotbus reset!"; });
  EXPECT_FALSE(h.form->Led().Checked());
  EXPECT_EQ(h.form->Panel(0), "Slotbus reset!");
}

TEST(MainWindow, ConsoleKeysScrollAndEscapeShowsTheEditor) {
  Harness h;
  h.Show();
  TCrtConsole& crt = h.form->Console().Console();
  // Far more lines than the window shows, so there is something to scroll.
  for (int i = 0; i < 200; ++i)
    crt.Writeln("line ", i);
  const int last = crt.StartLine();
  ASSERT_GT(last, 0);
  QTest::keyClick(&h.form->Console(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(crt.StartLine(), 0);
  QTest::keyClick(&h.form->Console(), Qt::Key_PageDown);
  EXPECT_EQ(crt.StartLine(), crt.ScreenSizeY());
  QTest::keyClick(&h.form->Console(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(crt.StartLine(), last);
  QTest::keyClicks(&h.form->Console(), "ab");
  // Exactly 2, so the scrolling keys pressed before were handled by the window and did not enter
  // the queue.
  EXPECT_EQ(crt.KeyCount(), 2);  // typed characters reach the console's queue
  QTest::keyClick(&h.form->Console(), Qt::Key_Escape);
  EXPECT_FALSE(h.form->ConsoleVisible());
  h.form->Action("EditAction")->trigger();
  EXPECT_TRUE(h.form->ConsoleVisible());
}

TEST(MainWindow, WheelScrollsAndCtrlWheelSizesTheConsoleFont) {
  Harness h;
  h.Show();
  TCrtConsole& crt = h.form->Console().Console();
  for (int i = 0; i < 100; ++i)
    crt.Writeln("line ", i);
  const int last = crt.StartLine();
  // dy is Qt's angle delta in eighths of a degree, so 120 is one 15-degree notch of a usual mouse
  // wheel. One notch scrolls three lines.
  auto wheel = [&](int dy, Qt::KeyboardModifiers mods) {
    QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, dy), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&h.form->Console(), &e);
  };
  wheel(120, Qt::NoModifier);
  EXPECT_EQ(crt.StartLine(), last - 3);
  wheel(-120, Qt::NoModifier);
  EXPECT_EQ(crt.StartLine(), last);

  const int size = h.form->Settings().crtFont.size;
  const int cols = crt.ScreenSizeX();
  wheel(-120, Qt::ControlModifier);  // one point smaller: more columns
  EXPECT_EQ(h.form->Settings().crtFont.size, size - 1);
  // Not a strict comparison, since the column count is a whole number and one point less need not
  // add a column.
  EXPECT_GE(crt.ScreenSizeX(), cols);
  EXPECT_EQ(h.form->Panel(0), "Chars per Line: " + QString::number(crt.ScreenSizeX()));
  wheel(120, Qt::ControlModifier);
  EXPECT_EQ(h.form->Settings().crtFont.size, size);
  EXPECT_EQ(crt.ScreenSizeX(), cols);
  // While a device owns the console its font stays; the wheel only scrolls.
  h.form->WindowBridge().Window().EnableFontMenu(false);
  // The same event that changed the size above now moves the view up three lines, from last to
  // last - 3.
  wheel(120, Qt::ControlModifier);
  EXPECT_EQ(h.form->Settings().crtFont.size, size);
  EXPECT_EQ(crt.StartLine(), last - 3);
  h.form->WindowBridge().Window().EnableFontMenu(true);

  // Ctrl+Insert puts the console's picture on the clipboard.
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(&h.form->Console(), Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), h.form->Console().size());
}

TEST(MainWindow, StatusMessageAndTheLedOnTheStatusBar) {
  Harness h;
  h.Show();
  h.form->WriteStatusBar("gone soon", true);
  EXPECT_EQ(h.form->Panel(0), "gone soon");
  const TLed& led = h.form->Led();
  EXPECT_EQ(led.LEDStyle(), TLEDStyle::LEDHorizontal);
  EXPECT_EQ(led.TrueColor(), QColor(Qt::red));
  EXPECT_FALSE(led.Checked());
}

TEST(MainWindow, ASecondStartHandsItsFileToTheWindow) {
  Harness h;
  h.Show();
  QSignalSpy spy(h.form.get(), &TVexil2Form::openFileRequested);
  h.form->showMinimized();
  h.form->Activate("/x/PROG.B60");
  EXPECT_FALSE(h.form->isMinimized());
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toString(), "/x/PROG.B60");
  // Without a file name the window is only brought forward; the count stays at 1.
  h.form->Activate(QString());
  EXPECT_EQ(spy.count(), 1);
}

}  // namespace
}  // namespace vexil::app

namespace vexil::app {
namespace {

TEST(MainWindow, ImageCommandsOnlyWithTheLibraryAndTheirOutcomeOnTheStatusBar) {
  {
    Harness h;
    h.Show();
    EXPECT_FALSE(h.form->Action("ConvertImageAction")->isVisible());
    EXPECT_FALSE(h.form->Action("CreateHeadersAction")->isVisible());
    EXPECT_FALSE(h.form->Action("ImageSeparator")->isVisible());
  }
  // The earlier arguments keep their defaults, so this window also runs over a FakeBus; adjust
  // replaces the folder the Harness had set.
  Harness h({}, {}, {}, {}, [](FormSetup& s) { s.libraryFolder = VEXIL_TEST_SNAPFORM_DIR; });
  h.Show();
  ASSERT_TRUE(h.form->Action("ConvertImageAction")->isVisible());
  ASSERT_TRUE(h.form->Action("CreateHeadersAction")->isVisible());
  EXPECT_TRUE(h.form->findChild<QMenu*>("UtilitiesMenu")->menuAction()->isVisible());

  // chosenFile is still empty here, so the chooser counts as cancelled, while its caption is
  // recorded all the same.
  h.form->Action("ConvertImageAction")->trigger();  // cancelled: nothing happens
  EXPECT_EQ(h.asked.back(), "Convert to RZ20 image");
  EXPECT_FALSE(h.form->Panel(0).contains("converted"));

  vexil::test::WriteText(h.dir / "PIC.BIN", "image");
  h.chosenFile = QString::fromStdString((h.dir / "PIC.BIN").string());
  h.form->Action("ConvertImageAction")->trigger();
  EXPECT_TRUE(h.form->Panel(0).endsWith(" successfully converted!"))
      << h.form->Panel(0).toStdString();
  // The result lies beside its source with "-RZ20" added before the extension, and the test's
  // library passes the content on unchanged.
  EXPECT_EQ(vexil::test::ReadText(h.dir / "PIC-RZ20.BIN"), "image");

  // The content is the same as in PIC.BIN, so the file's name is the only thing that makes this
  // conversion fail.
  vexil::test::WriteText(h.dir / "fail.BIN", "image");
  h.chosenFile = QString::fromStdString((h.dir / "fail.BIN").string());
  h.form->Action("ConvertImageAction")->trigger();
  EXPECT_EQ(h.form->Panel(0), "Image conversion failed!");

  // The library places its source by the redirection rules: a bare name goes to the current
  // folder.
  const std::filesystem::path before = std::filesystem::current_path();
  // The current folder belongs to the whole process, so it is changed as late as possible and set
  // back below, before the temporary folder is removed.
  std::filesystem::current_path(h.dir.path());
  vexil::test::WriteText(h.dir / "HEAD.TXT", "2 headers");
  h.chosenFile = QString::fromStdString((h.dir / "HEAD.TXT").string());
  h.form->Action("CreateHeadersAction")->trigger();
  EXPECT_EQ(h.asked.back(), "Create Headers file for the image");
  EXPECT_TRUE(h.form->Panel(0).endsWith("HEAD.B60 successfully created!"))
      << h.form->Panel(0).toStdString();
  std::filesystem::current_path(before);
  EXPECT_EQ(vexil::test::ReadText(h.dir / "HEADERS.B60"), "2 headers");
}

}  // namespace
}  // namespace vexil::app

namespace vexil::app {
namespace {

TEST(MainWindow, OptionCommandsChangeTheOptionsAtOnceAndTheStoreAtTheClose) {
  struct Check {
    const char* action;
    // A pointer to member lets one loop read every option, while the action name and the key say
    // where it is switched and stored.
    bool ProgramOptions::*member;
    const char* key;
  };
  const Check checks[] = {
      {"PR510Action", &ProgramOptions::pr510, "PR510"},
      {"RebuildAction", &ProgramOptions::rebuildPgm, "RebuildPGM"},
      {"RecreateAction", &ProgramOptions::createB60, "CreateB60"},
      {"RecreateK80Action", &ProgramOptions::createK80, "CreateK80"},
      {"AutoLNAction", &ProgramOptions::autoLn, "AutoLN"},
      {"HideLNPAction", &ProgramOptions::hideLnp, "HideLNP"},
      {"RemIndentAction", &ProgramOptions::remIndent, "RemIndent"},
      {"CheckLNAction", &ProgramOptions::checkLineNumbers, "CheckLineNumbers"},
      {"ShowPCAction", &ProgramOptions::showPc, "ShowPC"},
      {"AutoUpdateAction", &ProgramOptions::autoUpdate, "AutoUpdate"},
  };
  Harness h;
  h.Show();
  std::vector<bool> before;
  for (const Check& c : checks) {
    // The starting values differ from option to option, so each is kept and the checks ask for its
    // opposite.
    before.push_back(h.form->Options().*c.member);
    h.form->Action(c.action)->trigger();
    EXPECT_NE(h.form->Options().*c.member, before.back()) << c.action;
  }
  h.form->Action("Reload0Action")->trigger();
  EXPECT_EQ(h.form->Settings().loadOption, LoadOption::kEmpty);
  // Normal video by default, so the check starts off.
  ASSERT_FALSE(h.form->Action("HighVideoAction")->isChecked());
  h.form->Action("HighVideoAction")->trigger();
  EXPECT_EQ(h.form->Console().Console().CrtTextVideoMode(), TCrtTextVideoMode::crtHighVideo);
  // The commands change the options in memory only; the file gets them at the close.
  EXPECT_FALSE(SettingsStore(h.ini).ValueExists("Options", "PR510"));  // nothing written yet

  ASSERT_TRUE(h.form->close());
  SettingsStore store(h.ini);
  // The old value is passed as the default, so a key that was not written reads as unchanged and
  // fails the check.
  for (size_t i = 0; i < std::size(checks); ++i)
    EXPECT_EQ(store.ReadBool("Options", checks[i].key, before[i]), !before[i]) << checks[i].key;
  // -1 is a value the window would not store, so a missing key cannot pass for 0.
  EXPECT_EQ(store.ReadInteger("Editor", "LoadOption", -1), 0);
  EXPECT_EQ(store.ReadInteger("CRT", "Mode", -1), 2);
}

TEST(MainWindow, NoLinkboxNamesTheLikelyCauseAndOffersTheSimulatedLinkbox) {
  // A system whose only parallel port the printer driver holds.
  TempDir system;
  // The parport tree is built under a temporary root, so the result does not depend on the ports
  // of the machine running the test.
  const std::filesystem::path port = system / "proc/sys/dev/parport/parport0";
  std::filesystem::create_directories(port / "devices/lp");
  std::filesystem::create_directories(system / "sys/module/ppdev");
  std::filesystem::create_directories(system / "dev");
  // The first number is the base in decimal: 888 is 0378h, the form in which the console text
  // names it.
  vexil::test::WriteText(port / "base-addr", "888\t1912\n");
  vexil::test::WriteText(port / "devices/active", "lp\n");
  vexil::test::WriteText(system / "dev/parport0", "");
  std::vector<std::string> specs;
  Harness h({}, {}, "sim,linkbox=none,ports=378", {}, [&](FormSetup& setup) {
    setup.link.hardwarePort = true;
    setup.link.systemRoots = {(system / "proc").string(), (system / "sys").string(),
                              (system / "dev").string()};
    // Reports no error for any device file, so access rights cannot be named as the cause and the
    // printer driver remains.
    setup.link.accessCheck.openError = [](const std::string&) { return 0; };
    // The demo script is the one the build tree ships; the bus side stays in virtual time.
    setup.link.makeBus = [&specs](const std::string& spec) {
      // The list is declared before the Harness and so outlives the window that calls this.
      specs.push_back(spec);
      return MakeBusSession(spec, false);
    };
  });
  h.Show();
  EXPECT_EQ(h.form->BusControl().FoundBase(), 0);
  const std::string notFound = h.ConsoleText();
  EXPECT_NE(notFound.find("\r\nLikely cause: The printer driver lp holds the parallel port.\r\n"
                          "  parport0 at 0378h: the printer driver lp holds it\r\n"
                          "  Fix: sudo modprobe -r lp\r\n"),
            std::string::npos)
      << notFound;
  QAction* offer = h.form->Action("TrySimulationAction");
  ASSERT_NE(offer, nullptr);
  EXPECT_TRUE(offer->isVisible());

  offer->trigger();
  ASSERT_EQ(specs.size(), 1u);
  // Skips the four characters of "sim:" to leave the path of the script.
  EXPECT_EQ(std::filesystem::path(specs[0].substr(4)).filename(), "demo.sim");
  EXPECT_EQ(h.form->BusControl().FoundBase(), 0x378);
  EXPECT_TRUE(h.form->BusControl().Bus().ServiceRunning());
  EXPECT_FALSE(offer->isVisible());
  // A reverse search limited to position 0 matches at the very start only, so the not-found text
  // must have left the console.
  EXPECT_EQ(h.ConsoleText().rfind("\r\nLinkbox found at Baseport 0378h\r\n", 0), 0u);
  // The demo handheld's greeting comes over the simulated bus onto the console.
  EXPECT_TRUE(Await([&] {
    return h.ConsoleText().find("Hello from the simulated QX-60!") != std::string::npos;
  })) << h.ConsoleText();
  EXPECT_EQ(h.form->BusControl().Bus().Simulator()->ViolationText(), "");
}

TEST(MainWindow, TheProgramsWindowPaintsBeforeItLooksForTheLinkbox) {
  Harness h([](FakeBus& bus, SettingsStore&) { bus.found = 0x378; }, {}, {}, {},
            [](FormSetup& setup) { setup.detectAfterFirstPaint = true; });
  bool paintedFirst = false;
  // Asks for the mark at the moment the search begins; checking afterwards could not tell which of
  // the two came first.
  h.bus->onFind = [&] { paintedFirst = h.form->statusBar()->property("painted").toBool(); };
  struct Painted : QObject {
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint) o->setProperty("painted", true);
      // False lets the event go on to the status bar, which still paints as usual.
      return false;
    }
  } painted;
  h.form->statusBar()->installEventFilter(&painted);
  // Not h.Show(), which would process events and could let the painting and the search run before
  // the next check.
  h.form->show();
  EXPECT_TRUE(std::none_of(h.history->begin(), h.history->end(), [](const std::string& call) {
    return call.rfind("FindInterface", 0) == 0;
  }));
  EXPECT_EQ(h.form->Panel(0), "Looking for the Linkbox\u2026");
  EXPECT_TRUE(Await([&] { return h.bus->running; }));
  EXPECT_TRUE(paintedFirst);
  // What the detection decides is the same: the Linkbox served, its port kept, the tab there.
  EXPECT_EQ(h.form->BusControl().FoundBase(), 0x378);
  EXPECT_EQ(h.form->Tabs().PageCount(), 1);
  EXPECT_NE(h.form->Panel(0), "Looking for the Linkbox\u2026");
}

TEST(MainWindow, TheConnectionBarNamesWhatTheWindowIsConnectedTo) {
  // Without a found base neither choice nor layer matters. With one, a "tcp:" choice is shown by
  // its peer, and the others by base and port layer.
  struct Case {
    int found;
    std::string choice, layer;
    QString shown;
  } cases[] = {
      {0, "", "ppdev", "Connection: Not connected: no Linkbox found"},
      {0x378, "", "ppdev", "Connection: Linkbox at 0378h (ppdev)"},
      {0x278, "direct", "direct I/O", "Connection: Linkbox at 0278h (direct I/O)"},
      {0x378, "tcp:127.0.0.1:9", "socket peer", "Connection: Socket peer: 127.0.0.1:9"},
  };
  for (const Case& c : cases) {
    Harness h([&](FakeBus& bus, SettingsStore&) { bus.found = c.found; }, {}, {}, {},
              [&](FormSetup& setup) {
                setup.link.portChoice = c.choice;
                setup.link.portLayer = QString::fromStdString(c.layer);
              });
    h.Show();
    auto* bar = h.form->findChild<ConnectionBar*>("ConnectionBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->Text(), c.shown) << c.found;
    // The simulated Linkbox is offered while no Linkbox serves.
    EXPECT_EQ(h.form->Action("TrySimulationAction")->isEnabled(), c.found == 0) << c.found;
  }
}

TEST(MainWindow, TheConnectionBarStartsAndStopsTheSimulatedLinkboxAndDetectsAgain) {
  // Collects only the buses the window asks for later, since the Harness makes the first one
  // itself. The count therefore goes 0 after the show, 1 for the simulation, 2 for the stop, 3 for
  // the chosen port and 4 for the new detection.
  std::vector<std::string> specs;
  const std::string noLinkbox = "sim,linkbox=none,ports=378";
  Harness h({}, {}, noLinkbox, {}, [&](FormSetup& setup) {
    // The same text as the portSpec of the start, because this is what the window passes to
    // makeBus when it returns from the simulation.
    setup.link.portChoice = noLinkbox;
    setup.link.makeBus = [&specs](const std::string& spec) {
      specs.push_back(spec);
      return MakeBusSession(spec, false);
    };
  });
  h.Show();
  auto* bar = h.form->findChild<ConnectionBar*>("ConnectionBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->State().kind, ConnectionState::Kind::kNone);
  QAction* stop = h.form->Action("StopSimulationAction");
  EXPECT_FALSE(stop->isVisible());

  h.form->Action("TrySimulationAction")->trigger();
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(bar->Text(), "Connection: Simulated Linkbox: demo.sim");
  EXPECT_TRUE(stop->isVisible());
  EXPECT_FALSE(h.form->Action("TrySimulationAction")->isVisible());
  EXPECT_TRUE(Await([&] {
    return h.ConsoleText().find("Hello from the simulated QX-60!") != std::string::npos;
  })) << h.ConsoleText();
  EXPECT_EQ(h.form->BusControl().Bus().Simulator()->ViolationText(), "");

  // Stop: the bus side the window was started with looks again and finds nothing.
  stop->trigger();
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[1], noLinkbox);
  EXPECT_EQ(bar->State().kind, ConnectionState::Kind::kNone);
  EXPECT_FALSE(h.form->BusControl().Bus().ServiceRunning());
  EXPECT_TRUE(h.form->Action("TrySimulationAction")->isVisible());

  // A port chosen on the bar is tried as well, and set.
  h.form->findChild<QAction*>("Port0278hAction")->trigger();
  EXPECT_EQ(specs.size(), 3u);
  EXPECT_EQ(h.form->Settings().options.basePort, 0x278);
  h.form->Action("DetectAgainAction")->trigger();
  EXPECT_EQ(specs.size(), 4u);
}

TEST(MainWindow, StoppingTheSimulatedLinkboxOfTheStartGoesToThePortLayerWithoutIt) {
  TempDir scripts;
  vexil::test::WriteText(scripts / "run.sim", "99 0 0 0 3\n");
  const std::string started = "sim:" + (scripts / "run.sim").string();
  std::vector<std::string> specs;
  Harness h({}, {}, started, {}, [&](FormSetup& setup) {
    setup.link.portChoice = started;
    // The port layer without the script: here one without a Linkbox.
    setup.link.makeBus = [&specs](const std::string& spec) {
      specs.push_back(spec);
      // An empty spec stands for the plain port layer. Replacing it keeps the test away from the
      // real ports of the machine.
      return MakeBusSession(spec.empty() ? "sim,linkbox=none,ports=378" : spec, false);
    };
  });
  h.Show();
  auto* bar = h.form->findChild<ConnectionBar*>("ConnectionBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Text(), "Connection: Simulated Linkbox: run.sim");
  h.form->Action("StopSimulationAction")->trigger();
  // The window was started with a script, so going back to the start's own spec would only bring
  // the simulation again; it has to ask for the empty one.
  EXPECT_EQ(specs, std::vector<std::string>{""});
  EXPECT_EQ(bar->State().kind, ConnectionState::Kind::kNone);
}

TEST(MainWindow, AboutShowsTheBuildsVersionCopyrightPortLayerAndLicence) {
  std::vector<QUrl> opened;
  bool shown = false;
  Harness h({}, {}, {}, {}, [&](FormSetup& s) { s.link.portLayer = "direct I/O"; });
  // Runs in place of the dialog's own loop, with the box already built, so the checks and clicks
  // below happen while the about command is still at work.
  h.dialogs->about = [&](QDialog& box) {
    shown = true;
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(box.testAttribute(Qt::WA_TranslucentBackground));
    // 223/255 is about 0.875; the tolerance leaves room for rounding of the opacity.
    EXPECT_NEAR(box.windowOpacity(), 223.0 / 255.0, 0.01);
    const VersionStrings v = ReadVersionStrings();
    EXPECT_TRUE(box.findChild<QLabel*>("VersionLabel")->text().contains(v.FileVersion));
    EXPECT_EQ(box.findChild<QLabel*>("CopyrightLabel")->text(), v.LegalCopyright);
    EXPECT_EQ(box.findChild<QLabel*>("PortLayer")->text(), "direct I/O");
    EXPECT_EQ(box.findChild<QLabel*>("DownloadLink")->text(), "https://127.0.0.1:9/rel/");
    EXPECT_EQ(box.findChild<QLabel*>("LicenceLink")->text(), "GNU GPL, version 3 or later");
    // The handler receives a plain QDialog, so the cast is needed to reach openUrl. Replacing it
    // keeps the clicks from starting a browser or mail program.
    static_cast<TAboutBox&>(box).openUrl = [&](const QUrl& u) { opened.push_back(u); };
    box.show();
    QTest::mouseClick(box.findChild<QLabel*>("CopyrightLabel"), Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Accepted);  // a click anywhere closes it
    QTest::mouseClick(box.findChild<QLabel*>("DownloadLink"), Qt::LeftButton);
    QTest::mouseClick(box.findChild<QLabel*>("LicenceLink"), Qt::LeftButton);
    QTest::mouseClick(box.findChild<QLabel*>("ProductName"), Qt::LeftButton);
  };
  h.Show();
  h.form->Action("AboutAction")->trigger();
  ASSERT_TRUE(shown);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0].scheme(), "mailto");
  EXPECT_EQ(opened[1], QUrl("https://127.0.0.1:9/rel/"));
  EXPECT_EQ(opened[2], QUrl("https://www.gnu.org/licenses/gpl-3.0.html"));
}

TEST(MainWindow, SearchUpdateRefusesAPlainHttpFolder) {
  Harness h([](FakeBus&, SettingsStore& store) {
    store.WriteString("Options", "UpdateURL", "http://127.0.0.1:9/rel/");
    // Switched off, so that the box counted below comes from the command and not from an automatic
    // check at the show.
    store.WriteBool("Options", "AutoUpdate", false);
  });
  h.Show();
  EXPECT_EQ(h.questions, 0);
  h.form->Action("SearchUpdateAction")->trigger();
  EXPECT_EQ(h.questions, 1);
  EXPECT_TRUE(h.lastMessage.contains("https://")) << h.lastMessage.toStdString();
  // The address is refused before any search begins, so nothing is left running.
  EXPECT_FALSE(h.form->Downloader().Searching());
}

TEST(MainWindow, TheFirstShowStartsTheAutomaticCheckOnlyWhenChecked) {
  for (const bool on : {true, false}) {
    Harness h(
        [on](FakeBus&, SettingsStore& store) { store.WriteBool("Options", "AutoUpdate", on); });
    h.Show();
    EXPECT_EQ(h.form->Downloader().AlreadyChecked(), on);
    // The closed loopback port ends it without a word.
    EXPECT_TRUE(Await([&] { return !h.form->Downloader().Searching(); }, 10'000));
    // An automatic check that fails stays silent, whereas the command in the previous test answers
    // with a box.
    EXPECT_EQ(h.questions, 0);
  }
}

}  // namespace
}  // namespace vexil::app
