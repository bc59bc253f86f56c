// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <thread>

#include "app/main_thread_bridge.h"
#include "common/vexil/error.h"

#include "tests/app/await.h"

namespace vexil::app {
namespace {

using test::Await;

// Checks how worker threads hand functions to the main thread through the bridge. Call blocks the
// worker until the function has run there and passes its result or its Error back, while Post
// returns at once. Both depend on the main thread running its event loop, which Await does here.
// Shutdown ends the waiting and makes later calls throw.
TEST(MainThreadBridge, CallsRunOnTheMainThreadAndHandBackResultsAndErrors) {
  MainThreadBridge bridge;
  QThread* main = QThread::currentThread();
  std::atomic<bool> done = false;
  int value = 0;
  bool onMain = false;
  std::string error;
  std::thread worker([&] {
    value = bridge.Call([&] {
      onMain = QThread::currentThread() == main;
      return 42;
    });
    try {
      bridge.Call([] { throw Error("BAV lost! (Data)"); });
    } catch (const Error& e) {
      error = e.what();
    }
    done = true;
  });
  // The event loop must run before the join: joining first would block the main thread while the
  // worker waits for it. After the join the plain variables can be read without a lock.
  ASSERT_TRUE(Await([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(onMain);
  EXPECT_EQ(error, "BAV lost! (Data)");
  // On the main thread itself a call runs at once.
  EXPECT_EQ(bridge.Call([] { return 7; }), 7);
}

TEST(MainThreadBridge, ShutdownReleasesAWaitingCallAndRefusesLaterOnes) {
  MainThreadBridge bridge;
  std::atomic<bool> waiting = false;
  std::atomic<bool> ran = false;
  std::string error;
  std::thread worker([&] {
    waiting = true;
    try {
      bridge.Call([&] { ran = true; });
    } catch (const Error& e) {
      error = e.what();
    }
  });
  while (!waiting)
    std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it queue, never run it
  bridge.Shutdown();
  worker.join();
  // Gives a call still left in the queue its chance to run; ran must stay false even so.
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
  EXPECT_EQ(error, "Vexil2 is closing");
  // Shutdown also holds for the main thread, where a call would otherwise run directly.
  EXPECT_THROW(bridge.Call([] {}), Error);
}

TEST(MainThreadBridge, PostedWorkRunsLaterInOrder) {
  MainThreadBridge bridge;
  std::vector<int> order;
  std::thread worker([&] {
    bridge.Post([&] { order.push_back(1); });
    bridge.Post([&] { order.push_back(2); });
  });
  worker.join();
  // The worker has finished, yet nothing has run: posted work waits for the event loop, which has
  // not been entered since.
  EXPECT_TRUE(order.empty());
  ASSERT_TRUE(Await([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace vexil::app
