// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/reset/reset.h"

namespace vexil::reset {
namespace {

// Records every register access; reads give a fixed status.
class RecordingPort final : public PortIo {
 public:
  // The status given here is the answer to every read, so it alone decides which branch the
  // sequence under test takes.
  explicit RecordingPort(uint8_t status) : status_(status) {}
  bool Open() override { return true; }
  bool IsOpen() const override { return true; }
  void Close() override {}
  uint16_t NumPorts() override { return 1; }
  void SelectPort(uint16_t) override {}
  uint16_t SelectedBase() override { return 0x378; }
  void AddNewLpt(uint16_t) override {}
  uint8_t Read(uint16_t port) override {
    log_.push_back("R " + Hex(port));
    return status_;
  }
  void Write(uint16_t port, uint8_t value) override {
    log_.push_back("W " + Hex(port) + " " + Hex(value));
  }
  std::string Name() const override { return "recording"; }
  std::string Reason() const override { return {}; }
  Clock& GetClock() override { return clock_; }

  const std::vector<std::string>& Log() const { return log_; }

 private:
  static std::string Hex(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
  }
  // Sleep only moves the time forward, so the waits of a sequence can be added up exactly and cost
  // no real time.
  struct NoClock final : Clock {
    std::chrono::nanoseconds Now() override { return now; }
    void Sleep(std::chrono::nanoseconds d) override { now += d; }
    std::chrono::nanoseconds now{0};
  } clock_;
  uint8_t status_;
  std::vector<std::string> log_;
};

using Log = std::vector<std::string>;

// 0x80 has only the top bit set and 0x7F has all the others, so the extra "W 27A C" must depend on
// that bit alone.
TEST(ResetSequences, ReleaseStandardPullsHskOnlyWhenItIsHigh) {
  RecordingPort high(0x80);
  ReleaseStandard(high, 0x278, std::chrono::nanoseconds(100));
  EXPECT_EQ(high.Log(), (Log{"W 278 10", "W 27A 8", "R 279", "W 27A C", "W 278 0", "W 27A 8"}));
  // 500 ns is five times the hold of 100 ns passed in.
  EXPECT_EQ(high.GetClock().Now(), std::chrono::nanoseconds(500));

  RecordingPort low(0x7F);
  ReleaseStandard(low, 0x378, std::chrono::nanoseconds(0));
  EXPECT_EQ(low.Log(), (Log{"W 378 10", "W 37A 8", "R 379", "W 378 0", "W 37A 8"}));
}

// Here the deciding bit is 0x10: it is the only one set in the first status and the only one clear
// in 0xEF. The sequences differ just by "W 3 60".
TEST(ResetSequences, MakerPortAndHold) {
  RecordingPort hsk(0x10);
  ReleaseMaker(hsk, std::chrono::nanoseconds(0));
  EXPECT_EQ(hsk.Log(), (Log{"W 2 10", "W 3 0", "R 1", "W 3 60", "W 2 0", "W 3 0"}));
  RecordingPort quiet(0xEF);
  ReleaseMaker(quiet, std::chrono::nanoseconds(0));
  EXPECT_EQ(quiet.Log(), (Log{"W 2 10", "W 3 0", "R 1", "W 2 0", "W 3 0"}));

  RecordingPort hold(0);
  HoldStandard(hold, 0x3BC);
  EXPECT_EQ(hold.Log(), (Log{"W 3BC FF", "W 3BE C"}));
  RecordingPort holdQx(0);
  HoldMaker(holdQx);
  EXPECT_EQ(holdQx.Log(), (Log{"W 2 FF", "W 3 40"}));
}

// Both signs introduce an option, and of several the last one counts: "/0" after "/12" gives
// 0x378. An unknown letter gives no base, but "/x" after a plain name does no harm.
TEST(ResetSequences, PortOptions) {
  struct Case {
    std::vector<std::string> args;
    std::optional<uint16_t> base;
  } cases[] = {
      {{}, 0x378},
      {{"/1"}, 0x278},
      {{"-2"}, 0x3BC},
      {{"/12", "/0"}, 0x378},
      {{"/x"}, std::nullopt},
      {{"/1", "name", "/x"}, 0x278},
      {{"/P"}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParsePortOptions(c.args), c.base);
}

}  // namespace
}  // namespace vexil::reset
