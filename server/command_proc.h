#pragma once
// TCommandProc: the service thread. It owns the bus while it runs: it waits for the handheld to
// open an exchange, receives the command message, has the device table serve it and finishes
// the exchange; a failure inside an exchange is caught once here, shown in the status bar, and
// the bus and every device are brought back to rest.
//
// Created stopped; Start begins the loop on its own thread (only once a Linkbox was found).
// Terminate asks the loop to end: it ends at its next test, between exchanges. The destructor
// asks and waits.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "link/bus_link.h"
#include "link/framing.h"
#include "server/dispatch.h"
#include "server/host.h"

namespace vexil {

struct ServiceLoopSettings {
  // Run each exchange at real-time priority where the system allows it (SCHED_FIFO, best
  // effort, never an error). Pointless against a simulated bus.
  bool raisePriority = true;
  std::chrono::nanoseconds idlePoll = std::chrono::milliseconds(2);  // BAV test between exchanges
};

// Told of every exchange as it ends (on the service thread).
class ExchangeObserver {
 public:
  enum class End { replied, silent, failed };
  virtual ~ExchangeObserver() = default;
  // pab as received (device 103 not yet mapped); failure: the message of a failed exchange.
  virtual void ExchangeEnded(const PAB& pab, End end, const std::string& failure) = 0;
};

class TCommandProc {
 public:
  TCommandProc(BusLink& link, MessageLink& msg, DeviceTable& devices, Host& host,
               ServiceLoopSettings settings = {});
  ~TCommandProc();
  TCommandProc(const TCommandProc&) = delete;
  TCommandProc& operator=(const TCommandProc&) = delete;

  void Start();      // a second call while it runs does nothing
  void Terminate();  // returns at once
  void WaitFor();    // returns when the loop has ended (at once when it never started)
  bool Running() const { return running_; }
  // Set before Start; not owned.
  void SetObserver(ExchangeObserver* observer) { observer_ = observer; }

  // The loop on the calling thread until stop is requested or the port's peer goes away.
  void Execute(std::stop_token stop);

  uint64_t Exchanges() const { return exchanges_; }  // finished, failed ones included
  uint64_t Failures() const { return failures_; }
  // Why the loop ended on its own (the port's peer went away); empty otherwise.
  std::string EndReason() const;

 private:
  void ServeExchange();
  void Recover(const std::string& message);
  void RaisePriority();
  void NormalPriority();

  BusLink& link_;
  MessageLink& msg_;
  DeviceTable& devices_;
  Host& host_;
  ServiceLoopSettings settings_;
  ExchangeObserver* observer_ = nullptr;
  bool raised_ = false;
  bool priorityDenied_ = false;
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> exchanges_{0};
  std::atomic<uint64_t> failures_{0};
  mutable std::mutex endMutex_;
  std::string endReason_;
  std::jthread thread_;  // last: it stops and joins before the rest goes
};

}  // namespace vexil
