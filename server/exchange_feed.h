// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The live exchanges for a view that watches the bus (vexil serve --monitor, the desktop's
// monitor). The service thread fills in one record per exchange from the bytes as they cross and
// queues it when the exchange ends; the view takes the queued records in batches whenever it
// likes. The service thread never waits for the view: it holds the lock only to append a record,
// the view only to swap the queue out, and when the view falls behind by more than the capacity
// the oldest queued records go (Dropped counts them).

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "link/framing.h"
#include "server/bus_decoder.h"

namespace vexil {

class ExchangeFeed final : public BusTap {
 public:
  explicit ExchangeFeed(size_t capacity = 100'000) : capacity_(capacity) {}

  // ---- the service thread ----
  void MessageBegins() override;
  void Received(uint8_t b) override { current_.received.push_back(b); }
  void Sent(uint8_t b) override { current_.sent.push_back(b); }
  // The exchange that began last has ended; failed: how (empty when it did not fail).
  void Ended(bool failed, const std::string& failure, bool notServed);
  // Called on the service thread, outside the lock, when a record is queued while none was:
  // a view that sleeps may wake up for it. Set before the service starts.
  void OnFirstQueued(std::function<void()> f) { onFirst_ = std::move(f); }

  // ---- the view ----
  // Every record queued since the last call, oldest first.
  std::vector<BusExchange> Take();
  uint64_t Dropped() const;

 private:
  const size_t capacity_;
  std::function<void()> onFirst_;
  // The service thread's.
  BusExchange current_;
  bool open_ = false;
  std::chrono::steady_clock::time_point began_;
  uint64_t number_ = 0;

  mutable std::mutex mutex_;
  std::deque<BusExchange> queued_;
  uint64_t dropped_ = 0;
};

}  // namespace vexil
