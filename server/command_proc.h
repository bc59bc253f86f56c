// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TCommandProc: the service thread. It owns the bus while it runs: it waits for the handheld to
// open an exchange, receives the command message, has the device table serve it and finishes
// the exchange; a failure inside an exchange is caught once here, shown in the status bar, and
// the bus and every device are brought back to rest.
//
// Created stopped; Start begins the loop on its own thread (only once a Linkbox was found).
// Terminate asks the loop to end: every wait of the link honours the request, so the loop ends
// at once, in the middle of an exchange if need be (the handheld times out). A port that fails
// ends the loop too: "Linkbox lost: " and the reason go to the status bar once. The destructor
// asks and waits.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "link/bus_link.h"
#include "link/framing.h"
#include "server/dispatch.h"
#include "server/host.h"
#include "server/server_setup.h"

namespace vexil {

// Told of every exchange as it ends (on the service thread).
class ExchangeObserver {
 public:
  enum class End { replied, silent, failed };
  virtual ~ExchangeObserver() = default;
  // pab as received (device 103 not yet mapped); failure: the message of a failed exchange.
  virtual void ExchangeEnded(const PAB& pab, End end, const std::string& failure) = 0;
};

// Calls the loop makes on the service thread. Each may be empty.
struct LoopHooks {
  std::function<void()> between;  // between two exchanges, the bus idle or the last one failed
  std::function<void()> begins;   // once per exchange, before its message is received
  std::function<void()> ended;    // once, as the loop ends, whatever ended it
};

inline constexpr const char* kLinkboxLost = "Linkbox lost: ";

class TCommandProc {
 public:
  TCommandProc(BusLink& link, MessageLink& msg, DeviceTable& devices, Host& host,
               ServiceLoopSettings settings = {});
  ~TCommandProc();
  TCommandProc(const TCommandProc&) = delete;
  TCommandProc& operator=(const TCommandProc&) = delete;

  // A second call while it runs does nothing; after the loop has ended, it starts again.
  void Start();
  void Terminate();  // returns at once
  void WaitFor();    // returns when the loop has ended (at once when it never started)
  bool Running() const { return running_; }
  // Set before Start; not owned.
  void SetObserver(ExchangeObserver* observer) { observer_ = observer; }
  // Set before Start.
  void SetHooks(LoopHooks hooks) { hooks_ = std::move(hooks); }

  // The loop on the calling thread until stop is requested or the port's peer goes away.
  void Execute(std::stop_token stop);

  uint64_t Exchanges() const { return exchanges_; }  // finished, failed ones included
  uint64_t Failures() const { return failures_; }
  // Why the loop ended on its own (the port's peer went away, the port failed); empty otherwise.
  std::string EndReason() const;

 private:
  void ServeExchange();
  void Recover(const std::string& message);
  void EndWith(const std::string& reason, bool lost);
  void RaisePriority();
  void NormalPriority();

  BusLink& link_;
  MessageLink& msg_;
  DeviceTable& devices_;
  WindowRole& window_;
  BusLog* trace_;
  ServiceLoopSettings settings_;
  ExchangeObserver* observer_ = nullptr;
  LoopHooks hooks_;
  bool raised_ = false;
  bool lastFailed_ = false;
  bool priorityDenied_ = false;
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> exchanges_{0};
  std::atomic<uint64_t> failures_{0};
  mutable std::mutex endMutex_;
  std::string endReason_;
  std::jthread thread_;  // last: it stops and joins before the rest goes
};

}  // namespace vexil
