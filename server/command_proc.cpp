#include "server/command_proc.h"

#include <pthread.h>
#include <sched.h>

#include <exception>

namespace vexil {

TCommandProc::TCommandProc(BusLink& link, MessageLink& msg, DeviceTable& devices, Host& host,
                           ServiceLoopSettings settings)
    : link_(link), msg_(msg), devices_(devices), host_(host), settings_(settings) {}

TCommandProc::~TCommandProc() {
  Terminate();
  WaitFor();
}

void TCommandProc::Start() {
  if (thread_.joinable()) return;
  running_ = true;
  thread_ = std::jthread([this](std::stop_token stop) { Execute(stop); });
}

void TCommandProc::Terminate() {
  thread_.request_stop();
}

void TCommandProc::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

std::string TCommandProc::EndReason() const {
  std::lock_guard lock(endMutex_);
  return endReason_;
}

void TCommandProc::Execute(std::stop_token stop) {
  running_ = true;
  try {
    link_.ReleaseLines();
    link_.StrobeD4();
    Clock& clock = link_.GetClock();
    while (!stop.stop_requested()) {
      if (link_.BusFree()) {
        clock.Idle(settings_.idlePoll);
        continue;
      }
      ServeExchange();
    }
  } catch (const PortGone& gone) {
    std::lock_guard lock(endMutex_);
    endReason_ = gone.what();
  }
  NormalPriority();
  running_ = false;
}

void TCommandProc::ServeExchange() {
  PAB received;
  try {
    link_.SetBavWatch(true);
    host_.BAVLed(true);
    RaisePriority();
    msg_.GetCommandMessage();
    if (host_.LogOpen()) msg_.LogCommandMessage();
    PAB& pab = msg_.Pab();
    received = pab;
    if (pab.DC == device::kProgramRead) {  // logged as received, served as a read of the disk
      pab.DC = device::kProgram;
      pab.CC = command::kRead;
    }
    const Ending ending = devices_.Dispatch(msg_);
    link_.SetBavWatch(false);
    if (ending == Ending::silent) {
      link_.EndSilent();
    } else {
      link_.EndReply();
    }
    NormalPriority();
    host_.BAVLed(false);
    ++exchanges_;
    if (observer_) {
      observer_->ExchangeEnded(
          received,
          ending == Ending::silent ? ExchangeObserver::End::silent : ExchangeObserver::End::replied,
          {});
    }
  } catch (const PortGone&) {
    throw;
  } catch (const std::exception& failure) {
    // Any failure of the exchange, the bus's own as well as a handler's (file errors included).
    const std::string message = failure.what();
    Recover(message);
    ++exchanges_;
    if (observer_) observer_->ExchangeEnded(received, ExchangeObserver::End::failed, message);
  }
}

void TCommandProc::Recover(const std::string& message) {
  ++failures_;
  NormalPriority();
  // A handler's failure leaves the watch set; the recovery's own waits must not trip over the
  // BAV release they wait for.
  link_.SetBavWatch(false);
  try {
    host_.WriteStatusBar(message, true);
  } catch (const std::exception&) {
    // The user interface is going away; the bus still has to be brought to rest.
  }
  link_.EndSilent();
  try {
    host_.BAVLed(false);
  } catch (const std::exception&) {
  }
  try {
    devices_.CloseAllDevices();
  } catch (const std::exception&) {
    // Every device has been closed as far as it could be; nothing is left to tell the handheld.
  }
}

void TCommandProc::RaisePriority() {
  if (!settings_.raisePriority || priorityDenied_ || raised_) return;
  // Half the real-time range: above every normal thread, below the kernel's own urgent work.
  sched_param param{};
  param.sched_priority = sched_get_priority_max(SCHED_FIFO) / 2;
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) {
    raised_ = true;
  } else {
    priorityDenied_ = true;  // not permitted here: serve at normal priority, ask no more
  }
}

void TCommandProc::NormalPriority() {
  if (!raised_) return;
  sched_param param{};
  param.sched_priority = 0;
  pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
  raised_ = false;
}

}  // namespace vexil
