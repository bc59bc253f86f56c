// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "app/crt_widget.h"
#include "app/led.h"
#include "app/main_window.h"
#include "app/window_host.h"
#include "tests/app/offline.h"
#include "tests/support/support.h"

#include "tests/app/await.h"

namespace vexil::app {
namespace {

using test::Await;

// Runs host calls against a real, shown form and checks what reaches the window. A test builds a
// Window, wraps its console, form and bridge in a WindowHost and, where threads matter, calls the
// host from a std::thread while the main thread waits in Await. Atomics signal progress between
// the two threads; plain results such as the caught error text are read only after join.
struct Window {
  // Declared first so that it is destroyed last, after the form and the bridge, because the
  // settings file lives in it.
  vexil::test::TempDir dir;
  MainThreadBridge bridge;
  std::unique_ptr<TVexil2Form> form;
  Window() {
    FormSetup setup;
    setup.settingsFile = QString::fromStdString((dir / "Vexil2.ini").string());
    test::KeepUpdatesOnLoopback(setup.settingsFile);
    setup.bus = MakeBusSession("");
    form = std::make_unique<TVexil2Form>(std::move(setup));
    form->show();
    QCoreApplication::processEvents();
  }
};

TEST(WindowHost, ServiceThreadCallsRunOnTheWindowAndKeyWaitsKeepItResponsive) {
  Window w;
  WindowHost host(w.form->Console(), *w.form, w.bridge);
  std::atomic<int> step = 0;
  char16_t key = 0;
  // The key wait runs inside the bridge call, in an event loop of its own: the window keeps
  // handling events (this timer, the typed key) while the service thread waits.
  const TCrtConsole& crt = w.form->Console().Console();
  bool ledWhenTyped = false;
  QTimer typist;
  QObject::connect(&typist, &QTimer::timeout, [&] {
    // Ticks before the key read has begun do nothing, so the key is typed only once RdKey is
    // waiting.
    if (!crt.Reading()) return;
    typist.stop();
    ledWhenTyped = w.form->Led().Checked();
    QTest::keyClick(&w.form->Console(), 'k');
  });
  typist.start(20);
  std::thread service([&] {
    host.ClrScr();
    host.write("\x1b[31mA");
    host.WriteLn("B");
    host.BAVLed(true);
    host.WriteStatusBar("Timer started", true);
    step = 1;
    key = host.RdKey();  // waits on the main thread until a key is typed
    host.BAVLed(false);
    step = 2;
  });
  // Waits before joining: a bare join would block the main thread, which the host calls need.
  ASSERT_TRUE(Await([&] { return step == 2; }));
  service.join();
  // The escape sequence leaves no characters in the text; it only colours the cell of the A.
  EXPECT_EQ(crt.Text(), "AB\r\n");
  EXPECT_EQ(crt.ScreenBuffer()[0][0].Color, crt::kMaroon);
  EXPECT_EQ(w.form->Panel(0), "Timer started");
  EXPECT_EQ(key, u'k');
  EXPECT_TRUE(ledWhenTyped);
  EXPECT_FALSE(w.form->Led().Checked());
}

TEST(WindowHost, FailuresComeBackToTheCallerAndPostedRequestsAreQueued) {
  Window w;
  WindowHost host(w.form->Console(), *w.form, w.bridge);
  w.form->ShowEditor();
  std::string error;
  std::atomic<bool> failed = false, post = false;
  std::thread service([&] {
    try {
      host.write("\x1b[5;H");  // an empty parameter
    } catch (const Error& e) {
      error = e.what();
    }
    failed = true;
    // Holds the request back until the main thread has left Await, so that no event loop can run
    // it before the checks.
    while (!post)
      std::this_thread::yield();
    host.ShowConsole();
  });
  ASSERT_TRUE(Await([&] { return failed.load(); }));
  post = true;
  service.join();  // the request is posted; no events have run since
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(w.form->ConsoleVisible());
  ASSERT_TRUE(Await([&] { return w.form->ConsoleVisible(); }));
}

TEST(WindowHost, AClosingWindowReleasesAWaitingKeyRead) {
  Window w;
  WindowHost host(w.form->Console(), *w.form, w.bridge);
  std::atomic<bool> ended = false;
  std::string error;
  std::thread service([&] {
    try {
      host.RdKey();
    } catch (const Error& e) {
      error = e.what();
    }
    ended = true;
  });
  // The close arrives while the key read waits inside its bridge call.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (!w.form->Console().Console().Reading()) return;
    // Stopped first, so that the close and the shutdown happen once.
    closer.stop();
    w.form->close();
    w.bridge.Shutdown();
  });
  closer.start(20);
  ASSERT_TRUE(Await([&] { return ended.load(); }));
  service.join();
  EXPECT_EQ(error, "Vexil2 is closing");
}

TEST(WindowHost, MeasuredTimesFollowTheLocalesLongTimeFormatWithoutItsTimeZone) {
  Window w;
  WindowHost host(w.form->Console(), *w.form, w.bridge);
  const QLocale before;
  const std::vector<std::pair<QLocale, std::string>> cases = {
      {QLocale(QLocale::German, QLocale::Germany), "01:02:03"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "1:02:03 AM"},
      {QLocale::c(), "01:02:03"},
  };
  for (const auto& [locale, text] : cases) {
    QLocale::setDefault(locale);
    // 3723000 ms is 3600 + 120 + 3 seconds, hence 1:02:03. A mismatch does not end the test, so
    // the locale is still restored below.
    EXPECT_EQ(host.LongTimeText(std::chrono::milliseconds(3723000)), text)
        << locale.name().toStdString();
  }
  // The default locale belongs to the whole process and would carry over into later tests.
  QLocale::setDefault(before);
}

}  // namespace
}  // namespace vexil::app
