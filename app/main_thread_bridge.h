// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs work of another thread on the main thread: Call waits until the main thread has run it
// (what it throws is rethrown in the caller), Post only queues it. After Shutdown every Call
// fails at once with Error, so that a closing window never waits for the service thread while
// that thread waits for the window.

#include <QObject>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace vexil::app {

class MainThreadBridge : public QObject {
  Q_OBJECT
 public:
  explicit MainThreadBridge(QObject* parent = nullptr);
  ~MainThreadBridge() override;

  template <typename F>
  auto Call(F&& f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
      Run([&] { f(); });
    } else {
      std::optional<R> result;
      Run([&] { result.emplace(f()); });
      return std::move(*result);
    }
  }
  void Post(std::function<void()> f);
  // Main thread: cancels every waiting call and refuses later ones.
  void Shutdown();
  // Main thread: as Shutdown for the calls of other threads only; the main thread's own calls
  // still run (the devices closing after the service thread has ended).
  void RefuseOtherThreads();
  // Main thread: other threads' calls are taken again (a new service thread after the old one
  // has ended); not after Shutdown.
  void AcceptOtherThreads();
  bool IsShutDown() const;
  // Main thread: true while it runs a call of another thread (a close that arrives in a key
  // wait of the service thread, say), so that thread cannot end before the call returns.
  bool InCall() const { return depth_ > 0; }

 private:
  struct Task {
    std::function<void()> fn;
    std::exception_ptr error;
    bool done = false;
    bool cancelled = false;
    bool posted = false;  // nobody waits for it
  };
  void Enqueue(std::shared_ptr<Task> task);
  void Wake();
  void Run(std::function<void()> fn);
  void RunPending();

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<Task>> pending_;
  bool shutDown_ = false;
  bool othersRefused_ = false;
  int depth_ = 0;  // the main thread's own
};

}  // namespace vexil::app
