// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program and its service on the simulated Slotbus: the close in the middle of an
// exchange, Reset Slotbus while exchanges run, and a Linkbox lost while serving.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <atomic>
#include <thread>

#include "app/led.h"
#include "app/main_window.h"
#include "link/sim_bus.h"
#include "server/dispatch.h"
#include "tests/app/await.h"
#include "tests/app/offline.h"
#include "tests/app/scripted_dialogs.h"
#include "tests/support/sim_socket_peer.h"
#include "tests/support/support.h"

namespace vexil::app {
namespace {

using test::Await;
using vexil::test::TempDir;

// Runs the main window against a simulated Slotbus and checks how closing, resetting and losing
// the adapter fit in with the thread that serves the handheld. SimWindow writes the script to a
// file, makes a bus session from it and builds the form; the server is built only in Show, so a
// test hooks in its own device between the two. Exchanges then run on the service thread while the
// test handles window events, so results are polled with Await. The last test builds its form by
// hand, with a socket peer in place of the script file.
struct SimWindow {
  TempDir dir;
  std::unique_ptr<TVexil2Form> form;

  // The options become part of the session's address: "convention=desktop" gives
  // "sim,convention=desktop:" followed by the path of the script.
  explicit SimWindow(const std::string& script, const std::string& options = "convention=desktop") {
    vexil::test::WriteText(dir / "run.sim", script);
    FormSetup setup;
    setup.settingsFile = QString::fromStdString((dir / "Vexil2.ini").string());
    test::KeepUpdatesOnLoopback(setup.settingsFile);
    setup.logPath = (dir / "Vexil2.log").string();
    setup.bus =
        MakeBusSession("sim," + options + ":" + (dir / "run.sim").string(), false, dir.path());
    setup.libraryFolder = dir / "no-library";
    setup.dialogs = test::ScriptedDialogs::AnsweringOk();
    form = std::make_unique<TVexil2Form>(std::move(setup));
  }
  // Only for a session made on the simulator, since the pointer is dereferenced unchecked.
  SimBus& Sim() { return *form->BusControl().Bus().Simulator(); }
  void Show() {
    form->show();
    QCoreApplication::processEvents();
  }
};

// Answers part of its reply, then waits for a key in the middle of it.
struct HalfReplyDevice final : Device {
  Host& host;
  // Atomic because the service thread sets it while the test's thread polls it.
  std::atomic<bool> waiting = false;
  std::function<void()> onCloseAll;
  explicit HalfReplyDevice(Host& h) : host(h) {}
  // Sends the word 100 but only ten bytes after it, so the exchange is certain to be unfinished
  // when the wait begins.
  Served Serve(MessageLink& msg) override {
    msg.SkipData();
    msg.SendWordTraced(100);
    for (int i = 0; i < 10; ++i)
      msg.SendTraced(static_cast<uint8_t>(i));
    // Set after the last byte is out: whoever sees it true knows that the reply has been broken
    // off in the middle.
    waiting = true;
    // The test presses no key, so this wait lasts until the window's close ends it.
    while (!host.Console().KeyPressed())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Served::reply;
  }
  void CloseAll() override {
    if (onCloseAll) onCloseAll();
  }
};

TEST(ServiceInTheWindow, ACloseInTheMiddleOfAnExchangeEndsTheThreadThenClosesThenReleases) {
  SimWindow w("99 4 1 0 200\n");
  HalfReplyDevice* device = nullptr;
  // Both start at values that fail the checks below, so a hook that is never called cannot pass
  // for a right order of closing.
  bool runningAtCloseAll = true;
  size_t historyAtCloseAll = 0;
  w.form->BusControl().Bus().OnServerBuilt([&](DeviceTable& table) {
    auto d = std::make_unique<HalfReplyDevice>(w.form->WindowBridge());
    device = d.get();
    // Takes its snapshot at the moment the devices close: whether the thread still runs, and how
    // many line events there are so far. That count later splits the history into before and
    // after.
    d->onCloseAll = [&] {
      runningAtCloseAll = w.form->BusControl().Bus().ServiceRunning();
      historyAtCloseAll = w.Sim().History().size();
    };
    // 99 is the device number the script's only exchange addresses.
    table.Add(std::move(d), {99});
  });
  w.Show();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(Await([&] { return device->waiting.load(); }));
  ASSERT_TRUE(w.form->close());
  // The hook writes to locals declared after w, which are gone by the time w is destroyed.
  device->onCloseAll = nullptr;  // the window's end closes the devices once more

  EXPECT_FALSE(runningAtCloseAll);  // the thread had ended before the devices closed
  const std::vector<SimLineEvent> history = w.Sim().History();
  ASSERT_GT(historyAtCloseAll, 0u);
  ASSERT_LE(historyAtCloseAll, history.size());
  // Released means an event caused by the PC ('P') that leaves data at 0 and control at 1.
  auto released = [](const SimLineEvent& e) {
    return e.cause == 'P' && e.data == 0 && e.control == 1;
  };
  // At the devices' close the PC still held the lines of the broken reply...
  const SimLineEvent* lastBefore = nullptr;
  // Keeps the last PC event before the snapshot; events with another cause say nothing about what
  // the PC holds.
  for (size_t i = 0; i < historyAtCloseAll; ++i)
    if (history[i].cause == 'P') lastBefore = &history[i];
  ASSERT_NE(lastBefore, nullptr);
  EXPECT_FALSE(released(*lastBefore));
  // ...and released them after.
  bool releasedAfter = false;
  for (size_t i = historyAtCloseAll; i < history.size(); ++i)
    releasedAfter = releasedAfter || released(history[i]);
  EXPECT_TRUE(releasedAfter) << w.Sim().HistoryText();
  EXPECT_FALSE(w.Sim().IsOpen());
}

TEST(ServiceInTheWindow, ResetSlotbusWhileExchangesRunIsCarriedOutBetweenThem) {
  std::string script;
  constexpr size_t kExchanges = 300;
  for (size_t i = 0; i < kExchanges; ++i)
    script += "253 0 0 0 0\n";
  SimWindow w(script);
  w.Show();
  ASSERT_TRUE(w.form->BusControl().Bus().ServiceRunning());
  QAction* reset = w.form->Action("ResetSlotbusAction");
  int pressed = 0;
  bool shown = false;
  // Presses Reset again and again while exchanges run. The limit of 2000 ends the loop even if the
  // exchanges stall, and the Await below then decides.
  while (w.Sim().Outcomes().size() < kExchanges && pressed < 2000) {
    reset->trigger();
    ++pressed;
    // At most about 1 ms of events per round, so that many resets fall among the exchanges.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // Remembered once seen, because a later text may replace it on the panel.
    shown = shown || w.form->Panel(0) == "Slotbus reset!";
  }
  ASSERT_TRUE(Await([&] { return w.Sim().Outcomes().size() >= kExchanges; }, 20000));
  // The last reset may be reported only after the final exchange. A timeout here is caught by the
  // check of shown.
  Await([&] { return shown = shown || w.form->Panel(0) == "Slotbus reset!"; });
  EXPECT_TRUE(shown);
  EXPECT_EQ(w.Sim().ViolationText(), "");
  // A reset that cut into an exchange would show as another status or length in one of the 300
  // outcomes.
  for (const SimOutcome& o : w.Sim().Outcomes())
    EXPECT_EQ(FormatOutcome(o), "status=0 len=0 data=");
  EXPECT_TRUE(w.form->close());
  EXPECT_EQ(w.Sim().ViolationText(), "");
}

TEST(ServiceInTheWindow, ALinkboxLostIsShownOnceAndResetSlotbusLooksForItAgain) {
  std::string script;
  for (int i = 0; i < 200; ++i)
    script += "253 0 0 0 0\n";
  SimWindow w(script, "convention=desktop,fail=20000");
  std::vector<QString> messages;
  w.Show();
  ASSERT_TRUE(Await([&] {
    // Stores a text only when it differs from the last one stored: polling the same message many
    // times counts once, while a second, different one makes the size 2 and fails the test.
    if (w.form->Panel(0).startsWith("Linkbox lost: ") &&
        (messages.empty() || messages.back() != w.form->Panel(0)))
      messages.push_back(w.form->Panel(0));
    return !w.form->BusControl().Bus().ServiceRunning();
  }));
  // The menu entry may follow the end of the service a little later; whether it came is checked
  // below.
  Await([&] { return w.form->Action("ResetSlotbusAction")->isVisible(); });
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].toStdString().rfind("Linkbox lost: sim: ", 0), 0u);
  EXPECT_FALSE(w.form->Led().Checked());
  EXPECT_TRUE(w.form->Action("ResetSlotbusAction")->isVisible());

  // The adapter is still gone: detection runs again and finds nothing.
  w.form->Action("ResetSlotbusAction")->trigger();
  EXPECT_FALSE(w.form->BusControl().Bus().ServiceRunning());
  EXPECT_FALSE(w.form->Panel(0).startsWith("Linkbox lost: "));
  EXPECT_TRUE(w.form->close());
}

TEST(ServiceInTheWindow, TheWindowServesAHandheldBehindASocketPeer) {
  TempDir dir;
  vexil::test::SimSocketPeer peer((dir / "bus.sock").string(), "253 0 0 0 0\n",
                                  SimConvention::desktop);
  FormSetup setup;
  setup.settingsFile = QString::fromStdString((dir / "Vexil2.ini").string());
  test::KeepUpdatesOnLoopback(setup.settingsFile);
  setup.logPath = (dir / "Vexil2.log").string();
  setup.bus = MakeBusSession("socket:" + peer.Path(), false, dir.path());
  setup.libraryFolder = dir / "no-library";
  setup.dialogs = test::ScriptedDialogs::AnsweringOk();
  // Declared after dir and peer, so the window is destroyed before the socket's other end and the
  // folder.
  TVexil2Form form(std::move(setup));
  form.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(form.BusControl().FoundBase(), 0x378);
  // The peer hangs up once its script is played, which ends the service.
  EXPECT_TRUE(Await([&] { return !form.BusControl().Bus().ServiceRunning(); }));
  EXPECT_TRUE(form.close());
  // Waits for the peer to finish before its outcomes and violations are read.
  peer.Join();
  EXPECT_EQ(peer.Outcomes(), std::vector<std::string>{"status=0 len=0 data="});
  EXPECT_EQ(peer.Violations(), "");
}

}  // namespace
}  // namespace vexil::app
