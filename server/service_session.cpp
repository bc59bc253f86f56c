// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/service_session.h"

#include <exception>
#include <future>

namespace vexil {

namespace {
// The close releases the lines within this, whatever the port does.
constexpr auto kCloseLimit = std::chrono::milliseconds(20);
}  // namespace

// Members initialise in declaration order, so port_ and sim_ are read from handle_ after it has
// taken over port, and link_ and finder_ build on them. published_ is never null: FindInterface
// and UseBase dereference it before Build.
ServiceSession::ServiceSession(PortHandle port)
    : handle_(std::move(port)),
      port_(handle_.port.get()),
      sim_(handle_.sim),
      link_(*port_),
      finder_(link_),
      published_(std::make_shared<const ProgramOptions>()) {}

ServiceSession::~ServiceSession() {
  Stop();
}

int ServiceSession::FindInterface(uint32_t basePort) {
  // Cleared first, so that after a detection that finds nothing or throws, Stop does not try to
  // release lines at an old base.
  based_ = false;
  ApplyTiming(*PublishedOptions());
  try {
    link_.CalibrateDelay();
    const int found = finder_.FindInterface(basePort);
    if (found > 0) {
      link_.SetBase(static_cast<uint16_t>(found));
      based_ = true;
    }
    return found;
  } catch (const PortGone&) {
    // A port that fails while it is probed serves nothing; its reason stays with it.
    return -1;
  }
}

DetectionText ServiceSession::Describe(int found, const DetectionAdvice& advice) const {
  return DescribeDetection(found, finder_.Tried(), *port_, advice);
}

bool ServiceSession::ProbeModel() {
  return vexil::ProbeModel(link_);
}

bool ServiceSession::UseBase(uint16_t base) {
  if (!port_->IsOpen() && !port_->Open()) return false;
  ApplyTiming(*PublishedOptions());
  link_.SetBase(base);
  link_.CalibrateDelay();
  based_ = true;
  return true;
}

void ServiceSession::Build(Host& host, const ProgramOptions& options, ServerSetup setup) {
  if (server_) return;
  window_ = &host.Window();
  PublishOptions(options);
  taken_ = PublishedOptions();
  exchangeOptions_ = *taken_;
  ApplyTiming(exchangeOptions_);
  server_ = BuildServer(link_, host, exchangeOptions_, std::move(setup));
  LoopHooks hooks;
  hooks.between = [this] { RunQueued(false); };
  hooks.begins = [this] { TakeOptions(); };
  hooks.ended = [this] {
    // The queue is drained once more and closed before onEnded_ hears of the end, so work posted
    // from there runs at once instead of waiting for a loop that is over.
    RunQueued(true);
    if (onEnded_) onEnded_(server_->Proc().EndReason());
  };
  server_->Proc().SetHooks(std::move(hooks));
}

std::filesystem::path ServiceSession::ServedFolder() const {
  return server_ ? server_->Context().dir : AbsoluteServedFolder({});
}

void ServiceSession::PublishOptions(const ProgramOptions& options) {
  // The copy is made outside the lock; the mutex covers only the pointer swap, so the service
  // thread is not held up by it.
  auto snapshot = std::make_shared<const ProgramOptions>(options);
  std::lock_guard lock(optionsMutex_);
  published_ = std::move(snapshot);
}

std::shared_ptr<const ProgramOptions> ServiceSession::PublishedOptions() const {
  std::lock_guard lock(optionsMutex_);
  return published_;
}

void ServiceSession::TakeOptions() {
  std::shared_ptr<const ProgramOptions> newest = PublishedOptions();
  // Compares snapshots by address, not by content. taken_ keeps the old snapshot alive, so a new
  // one cannot turn up at the same address and be missed.
  if (newest == taken_) return;
  taken_ = std::move(newest);
  // Assigned in place, because the server was built with this very object.
  exchangeOptions_ = *taken_;
  ApplyTiming(exchangeOptions_);
}

void ServiceSession::ApplyTiming(const ProgramOptions& o) {
  link_.SetTiming({o.waitRcv, o.waitTmt, o.useTimer});
}

void ServiceSession::Start() {
  if (!server_ || Running()) return;
  {
    std::lock_guard lock(workMutex_);
    // Must come before the thread starts: a loop that ended at once would otherwise clear the flag
    // first, and work queued after that would never run.
    accepting_ = true;
  }
  server_->Start();
}

void ServiceSession::Stop() {
  if (server_) {
    server_->Terminate();
    server_->WaitFor();
    try {
      server_->CloseAllDevices();
    } catch (const std::exception&) {
      // Every device has closed as far as it could; nobody is left to tell.
    }
  }
  if (based_ && port_->IsOpen()) {
    const WaitLimits limits = link_.Limits();
    // The shorter limits hold only for the release; the old ones are put back below, so a later
    // detection on the same link waits as before.
    link_.SetWaitLimits({kCloseLimit, kCloseLimit});
    try {
      link_.ReleaseLines();
    } catch (const std::exception&) {
      // A port that has failed, or a peer that has gone, has no lines left to release.
    }
    link_.SetWaitLimits(limits);
  }
  based_ = false;
  if (DriverOpened(*port_)) CloseDriver(*port_);
}

void ServiceSession::Post(std::function<void()> work) {
  Enqueue([this, work = std::move(work)] {
    try {
      work();
    } catch (const LinkStopped&) {
      // Stopped before it could finish: the close takes over.
    } catch (const std::exception& e) {
      // Showing the message can itself throw; that is swallowed, so that a failing status bar does
      // not end the service loop.
      try {
        if (window_) window_->WriteStatusBar(e.what(), true);
      } catch (const std::exception&) {
      }
    }
  });
}

void ServiceSession::Call(std::function<void()> work) {
  std::promise<void> done;
  std::future<void> result = done.get_future();
  // Capturing locals by reference holds because result.get() keeps this frame alive until the
  // promise is set, by value or by exception.
  Enqueue([&work, &done] {
    try {
      work();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  result.get();
}

void ServiceSession::ResetSlotbus(std::function<void()> done) {
  Post([this, done = std::move(done)] {
    link_.ResetSlotbus();
    if (server_) server_->Devices().CloseAllDevices();
    if (done) done();
  });
}

void ServiceSession::Enqueue(std::function<void()> work) {
  {
    std::lock_guard lock(workMutex_);
    // Work from the service thread itself runs directly: were it queued, a Call made there would
    // wait for a queue that only this thread empties. The direct run happens after the lock is
    // released, so work may post more work.
    if (accepting_ && std::this_thread::get_id() != serviceThread_) {
      work_.push_back(std::move(work));
      return;
    }
  }
  work();
}

void ServiceSession::RunQueued(bool last) {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(workMutex_);
    serviceThread_ = std::this_thread::get_id();
    // Cleared under the same lock that takes the queue, so nothing can slip in after the last
    // drain.
    if (last) accepting_ = false;
    if (work_.empty()) return;
    work.swap(work_);
  }
  // Taken before the work runs, so options published before a Post are in force when that work
  // runs.
  TakeOptions();
  for (auto& w : work)
    w();
}

}  // namespace vexil
