// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/command_proc.h"

#include <pthread.h>
#include <sched.h>

#include <exception>

#include "common/vexil/error.h"

namespace vexil {

TCommandProc::TCommandProc(BusLink& link, MessageLink& msg, DeviceTable& devices, Host& host,
                           ServiceLoopSettings settings)
    : link_(link),
      msg_(msg),
      devices_(devices),
      window_(host.Window()),
      trace_(host.Trace()),
      settings_(settings) {}

TCommandProc::~TCommandProc() {
  Terminate();
  WaitFor();
}

void TCommandProc::Start() {
  if (running_) return;
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lock(endMutex_);
    endReason_.clear();
  }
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
  link_.SetStopToken(stop);
  try {
    link_.ReleaseLines();
    link_.StrobeD4();
    Clock& clock = link_.GetClock();
    while (!stop.stop_requested()) {
      // Work for between two exchanges runs while the handheld leaves the bus alone (it waits
      // for idle lines before it starts), or after a failed exchange, when the bus may be stuck.
      const bool free = link_.BusFree();
      if ((free || lastFailed_) && hooks_.between) hooks_.between();
      lastFailed_ = false;
      if (free) {
        clock.Idle(settings_.idlePoll);
        continue;
      }
      ServeExchange();
    }
  } catch (const LinkStopped&) {
    // Asked to end in the middle of a wait: the handheld times out on its own.
  } catch (const PortFailed& failed) {
    EndWith(failed.what(), true);
  } catch (const PortGone& gone) {
    EndWith(gone.what(), false);
  } catch (const std::exception& failure) {
    // The bus could not even be brought to rest: no Linkbox answers there any more.
    EndWith(failure.what(), true);
  }
  // Whoever goes on using the link (the close releasing the lines) waits for its limits only.
  link_.SetStopToken({});
  link_.SetBavWatch(false);
  NormalPriority();
  if (hooks_.ended) hooks_.ended();
  running_ = false;
}

void TCommandProc::EndWith(const std::string& reason, bool lost) {
  {
    std::lock_guard lock(endMutex_);
    endReason_ = lost ? kLinkboxLost + reason : reason;
  }
  if (!lost) return;
  try {
    window_.BAVLed(false);
    window_.WriteStatusBar(kLinkboxLost + reason, false);
  } catch (const std::exception&) {
    // The user interface is going away; the loop ends all the same.
  }
}

void TCommandProc::ServeExchange() {
  PAB received;
  if (hooks_.begins) hooks_.begins();
  try {
    link_.SetBavWatch(true);
    window_.BAVLed(true);
    RaisePriority();
    msg_.GetCommandMessage();
    if ((trace_ && trace_->LogOpen())) msg_.LogCommandMessage();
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
    window_.BAVLed(false);
    ++exchanges_;
    if (observer_) {
      observer_->ExchangeEnded(
          received,
          ending == Ending::silent ? ExchangeObserver::End::silent : ExchangeObserver::End::replied,
          {});
    }
  } catch (const PortGone&) {
    throw;
  } catch (const LinkStopped&) {
    throw;
  } catch (const std::exception& failure) {
    // Any failure of the exchange, the bus's own as well as a handler's (file errors included).
    const std::string message = failure.what();
    lastFailed_ = true;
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
    window_.WriteStatusBar(message, true);
  } catch (const std::exception&) {
    // The user interface is going away; the bus still has to be brought to rest.
  }
  try {
    link_.EndSilent();
  } catch (const Error&) {
    // The handheld holds the bus past every limit; the loop tries again with its next pass.
  }
  try {
    window_.BAVLed(false);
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
