#include "server/exchange_feed.h"

#include <utility>

namespace vexil {

void ExchangeFeed::MessageBegins() {
  current_ = BusExchange{};
  current_.received.reserve(16);
  open_ = true;
  began_ = std::chrono::steady_clock::now();
  current_.startUs = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
}

void ExchangeFeed::Ended(bool failed, const std::string& failure, bool notServed) {
  if (!open_) return;  // the loop failed before the message began
  open_ = false;
  current_.number = ++number_;
  current_.durationUs = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - began_)
                            .count();
  current_.outcome = failed ? ExchangeOutcome::broken : OutcomeOfBytes(current_);
  current_.failure = failure;
  current_.notServed = notServed;
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = queued_.empty();
    queued_.push_back(std::move(current_));
    while (queued_.size() > capacity_) {
      queued_.pop_front();
      ++dropped_;
    }
  }
  current_ = BusExchange{};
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
