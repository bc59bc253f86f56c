// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/session_recorder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vexil {
namespace {

// Feeds one exchange as the bus trace shows it: the received bytes, then the sent ones.
void Trace(SessionRecorder& r, const std::vector<int>& received, const std::vector<int>& sent) {
  r.TraceLine("Getting Command-Message");
  for (int b : received)
    r.TraceLine("R:  " + std::to_string(b) + " - xxH - x");
  for (int b : sent)
    r.TraceLine("S:  " + std::to_string(b) + " - xxH - x");
}

TEST(SessionRecorder, AnswersComeFromTheBytesThePcSent) {
  const std::vector<int> close = {100, 1, 0, 0, 0, 0, 0, 0, 0};
  const struct {
    std::vector<int> sent;
    ExchangeObserver::End end;
    std::string failure;
    std::string expected;
  } cases[] = {
      {{0, 0, 0}, ExchangeObserver::End::replied, "", "100 1 0 0 0\n# status=0 len=0 data=\n"},
      {{}, ExchangeObserver::End::silent, "", "100 1 0 0 0\n# silent\n"},
      // A handler's own failure before any reply replays by itself: silent, not broken.
      {{},
       ExchangeObserver::End::failed,
       "Cannot save PROG.C60: Is a directory",
       "# failed: Cannot save PROG.C60: Is a directory\n100 1 0 0 0\n# silent\n"},
      // The handheld went away: the replay breaks off where the session did.
      {{0},
       ExchangeObserver::End::failed,
       std::string(kBavLostData),
       "# failed: " + std::string(kBavLostData) + "\ndrop 10\n100 1 0 0 0\n# broken\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    SessionRecorder r(out);
    Trace(r, close, c.sent);
    r.ExchangeEnded(PAB{}, c.end, c.failure);
    EXPECT_EQ(out.str(), c.expected) << c.failure;
  }
}

}  // namespace
}  // namespace vexil
