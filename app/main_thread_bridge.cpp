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
  {
    std::lock_guard lock(mutex_);
    if (shutDown_ || othersRefused_) throw Error("Vexil2 is closing");
    pending_.push_back(task);
  }
  QMetaObject::invokeMethod(this, &MainThreadBridge::RunPending, Qt::QueuedConnection);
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

void MainThreadBridge::Post(std::function<void()> f) {
  QMetaObject::invokeMethod(
      this,
      [this, f = std::move(f)] {
        if (!IsShutDown()) f();
      },
      Qt::QueuedConnection);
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
    pending_.clear();
  }
  cv_.notify_all();
}

bool MainThreadBridge::IsShutDown() const {
  std::lock_guard lock(mutex_);
  return shutDown_;
}

}  // namespace vexil::app
