// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_thread_bridge.h"

#include <QMetaObject>
#include <QThread>

#include "common/vexil/error.h"

namespace vexil::app {

MainThreadBridge::MainThreadBridge(QObject* parent) : QObject(parent) {}

MainThreadBridge::~MainThreadBridge() {
  Shutdown();
}

void MainThreadBridge::Run(std::function<void()> fn) {
  if (QThread::currentThread() == thread()) {
    if (IsShutDown()) throw Error("Vexil2 is closing");
    fn();
    return;
  }
  auto task = std::make_shared<Task>();
  task->fn = std::move(fn);
  // The refusal check and the queueing share one lock: a call queued just after the close
  // refused the others would never be run nor cancelled, and the close would wait for ever.
  {
    std::lock_guard lock(mutex_);
    if (shutDown_ || othersRefused_) throw Error("Vexil2 is closing");
    pending_.push_back(task);
  }
  Wake();
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return task->done || task->cancelled; });
  if (task->cancelled) throw Error("Vexil2 is closing");
  if (task->error) std::rethrow_exception(task->error);
}

void MainThreadBridge::RunPending() {
  for (;;) {
    std::shared_ptr<Task> task;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) return;
      task = std::move(pending_.front());
      pending_.pop_front();
    }
    if (task->posted) {
      if (!IsShutDown()) task->fn();
      continue;
    }
    std::exception_ptr error;
    ++depth_;
    try {
      task->fn();
    } catch (...) {
      error = std::current_exception();
    }
    --depth_;
    {
      std::lock_guard lock(mutex_);
      task->error = error;
      task->done = true;
    }
    cv_.notify_all();
  }
}

void MainThreadBridge::Enqueue(std::shared_ptr<Task> task) {
  // The work travels in our own queue, under our own lock; the event only wakes the main thread.
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(task));
  }
  Wake();
}

void MainThreadBridge::Wake() {
  QMetaObject::invokeMethod(this, &MainThreadBridge::RunPending, Qt::QueuedConnection);
}

void MainThreadBridge::Post(std::function<void()> f) {
  auto task = std::make_shared<Task>();
  task->fn = std::move(f);
  task->posted = true;
  Enqueue(std::move(task));
}

void MainThreadBridge::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    shutDown_ = true;
  }
  RefuseOtherThreads();
}

void MainThreadBridge::RefuseOtherThreads() {
  {
    std::lock_guard lock(mutex_);
    othersRefused_ = true;
    for (const std::shared_ptr<Task>& t : pending_)
      t->cancelled = true;
    // Posted work stays queued: the main thread's own requests still run until Shutdown.
    std::erase_if(pending_, [](const std::shared_ptr<Task>& t) { return !t->posted; });
  }
  cv_.notify_all();
}

void MainThreadBridge::AcceptOtherThreads() {
  std::lock_guard lock(mutex_);
  othersRefused_ = shutDown_;
}

bool MainThreadBridge::IsShutDown() const {
  std::lock_guard lock(mutex_);
  return shutDown_;
}

}  // namespace vexil::app
