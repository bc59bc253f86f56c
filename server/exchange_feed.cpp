// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/exchange_feed.h"

#include <utility>

namespace vexil {

// Builds one record per exchange on the service thread and hands it over through a queue guarded
// by a mutex. MessageBegins resets the buffers and takes the times, the byte hooks fill the
// buffers, and Ended copies them into a record and queues it for Take. The buffers and times are
// used without the lock, so they belong to the service thread alone.
void ExchangeFeed::MessageBegins() {
  // The byte buffers keep their room from one exchange to the next; the queued record gets
  // copies of their exact size.
  current_.received.clear();
  current_.sent.clear();
  open_ = true;
  // The duration is measured on the steady clock, so that setting the system clock cannot distort
  // it.
  began_ = std::chrono::steady_clock::now();
  current_.startUs = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
}

void ExchangeFeed::Ended(bool failed, const std::string& failure, bool notServed) {
  if (!open_) return;  // the loop failed before the message began
  open_ = false;
  BusExchange record;
  record.number = ++number_;
  record.startUs = current_.startUs;
  record.durationUs = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - began_)
                          .count();
  record.received = current_.received;
  record.sent = current_.sent;
  record.outcome = failed ? ExchangeOutcome::broken : OutcomeOfBytes(record);
  record.failure = failure;
  record.notServed = notServed;
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = queued_.empty();
    queued_.push_back(std::move(record));
    while (queued_.size() > capacity_) {
      queued_.pop_front();
      ++dropped_;
    }
  }
  // The lock is released by now, so the callback may call Take without a deadlock.
  if (first && onFirst_) onFirst_();
}

std::vector<BusExchange> ExchangeFeed::Take() {
  std::deque<BusExchange> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(queued_);
  }
  return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

uint64_t ExchangeFeed::Dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace vexil
