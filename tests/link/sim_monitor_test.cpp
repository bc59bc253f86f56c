// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/vexil/error.h"
#include "tests/link/link_rig.h"

namespace vexil::test {
namespace {

// Each case does one thing a correct PC never does, in the middle of an otherwise normal
// exchange, and names what the monitor must report.
struct Fault {
  // This becomes the test's name suffix through the lambda at the end of the suite, so it must be
  // unique and hold only letters, digits or underscores, as gtest requires.
  const char* name;
  // It gets a fresh rig with one message queued and has to call Start itself. It may throw,
  // because the test swallows any std::exception.
  std::function<void(Rig&)> act;
  // A fragment of the expected report, not its full text: the test searches for it in the
  // violation text.
  const char* report;
  // False for a case that has already brought its exchange to an end itself, so that the test adds
  // no EndSilent on top and the state the case left is what the monitor judges.
  bool endSilently = true;
};

// Brings a new rig to the point where the nine bytes of the command message are taken. The two
// data bytes of the queued message are still to come, so the callers go on with Receive(2) before
// they answer.
void ReceiveHeader(Rig& rig) {
  rig.Start();
  rig.WaitForBav();
  rig.link.SetBavWatch(true);
  rig.Receive(9);
}

class MonitorCatches : public ::testing::TestWithParam<Fault> {};

// Runs one fault on its own rig, ends the exchange, lets the script run out and then looks for the
// expected report.
TEST_P(MonitorCatches, DeliberatelyWrongSequence) {
  Rig rig;
  // BL is 8 and the data is two bytes, so the whole message is 9 + 2 = 11 bytes. The answer-length
  // case depends on that 8, which its report quotes.
  rig.sim.Queue(Message(100, 3, 1, 0, 8, {1, 2}));
  try {
    GetParam().act(rig);
  } catch (const std::exception&) {
    // A wrong sequence may also break the exchange; what counts is the report.
  }
  // A case may have turned the watch on and then thrown, so it is turned off here for all of them
  // before the lines are released.
  rig.link.SetBavWatch(false);
  if (GetParam().endSilently) rig.link.EndSilent();
  rig.RunOut();
  // find returns npos when the fragment is absent. A failure prints the whole violation text,
  // which shows what was reported instead.
  EXPECT_NE(rig.sim.ViolationText().find(GetParam().report), std::string::npos)
      << rig.sim.ViolationText();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MonitorCatches,
    ::testing::Values(Fault{"UnknownControlValue",
                            [](Rig& rig) {
                              rig.Start();
                              rig.link.Port().Write(0x37A, 2);
                            },
                            "to the control register"},
                      Fault{"DataDrivenWhileHandheldSends",
                            [](Rig& rig) {
                              // One byte of the eleven is taken, so the handheld still has ten to
                              // send when the PC puts 5 on the data register.
                              rig.Start();
                              rig.WaitForBav();
                              rig.link.ReceiveByte();
                              rig.link.Port().Write(0x378, 5);
                            },
                            "drove the data lines"},
                      Fault{"NibbleTakenTwice",
                            [](Rig& rig) {
                              rig.Start();
                              rig.WaitForBav();
                              rig.link.WaitHskLow();
                              // The wait for HSK stands before the loop and not inside it. The
                              // first pass takes the nibble properly and the second acknowledges
                              // the same one again.
                              for (int i = 0; i < 2;
                                   ++i) {  // acknowledges without waiting for the next one
                                rig.link.AssertHsk();
                                rig.link.StrobeD4();
                                rig.link.Port().Write(0x37A, 0);
                              }
                            },
                            "twice"},
                      Fault{"DataChangedWhileNibbleHeld",
                            [](Rig& rig) {
                              // The header and both data bytes are taken first, so that it is the
                              // PC's turn to send and driving the data lines is in itself no
                              // fault.
                              ReceiveHeader(rig);
                              rig.Receive(2);
                              rig.link.SendNibble(0x0F);
                              rig.link.Port().Write(0x378, 0x03);
                              rig.link.AssertHsk();
                              // The lines go from 3 to 5 after AssertHsk, while the nibble is
                              // being offered.
                              rig.link.Port().Write(0x378, 0x05);
                            },
                            "changed the data lines"},
                      Fault{"AnswerBeyondBufferLength",
                            [](Rig& rig) {
                              ReceiveHeader(rig);
                              rig.Receive(2);
                              // Nine data bytes against a buffer length of 8 is the smallest
                              // answer that is too long.
                              Reply(rig.link, std::vector<uint8_t>(9, 0x20), 0);
                            },
                            "buffer length of 8"},
                      Fault{"LinesLeftBusy",
                            [](Rig& rig) {
                              ReceiveHeader(rig);
                              rig.Receive(2);
                              // The reply itself is correct and empty. The fault lies in the
                              // release after it, which is why this case sets endSilently to
                              // false.
                              Reply(rig.link, {}, 0);
                              rig.link.ReleaseLines();  // no strobe: D4 stays low
                              while (!rig.link.BusFree()) {
                              }
                            },
                            "not idle after the exchange", false}),
    [](const auto& p) { return std::string(p.param.name); });

// Plays one script on two separate rigs and compares the line histories as text, so anything in
// the simulation that depends on the wall clock or on thread timing would show up as a difference.
TEST(Monitor, SameScriptSameLineHistory) {
  auto run = [] {
    Rig rig;
    SimExchange dropped = Message(101, 4, 1, 0, 0, {'A', 'B', 'C'});
    // The command message takes 18 nibbles and the three data bytes 6 more. The drop after 21
    // therefore falls in the data, after one whole byte and half of the second.
    dropped.dropAfterNibbles = 21;
    rig.sim.Queue(Message(100, 0, 1, 0, 4, {0, 0, 0x40, 'F'}));
    rig.sim.Queue(dropped);
    rig.sim.QueueWait(std::chrono::milliseconds(3));
    rig.sim.Queue(Message(0, 255));
    rig.Start();
    // Three passes for the three queued messages; the wait between them is no exchange.
    for (int i = 0; i < 3; ++i) {
      try {
        rig.Serve([](BusLink& l, const std::vector<uint8_t>& msg) {
          // The message to device 0 gets no reply, which the handler tells by returning false. The
          // others get the single byte 7 with status 0.
          return msg[0] == 0 ? false : Reply(l, {7}, 0);
        });
      } catch (const Error&) {
        // The dropped message ends in an Error. The lines must be released here or the next pass
        // would not start from an idle bus.
        rig.link.EndSilent();
      }
    }
    rig.RunOut();
    EXPECT_NO_VIOLATION(rig.sim);
    return rig.sim.HistoryText();
  };
  const std::string first = run();
  // Guards the comparison below: two empty or nearly empty histories would be equal too and prove
  // nothing.
  EXPECT_GT(first.size(), 1000u);
  EXPECT_EQ(first, run());
}

// A person watches the PC's side during a pause: it lasts in real time, and the PC's idle sleeps
// are real meanwhile, so its virtual time keeps pace with the wall clock instead of racing ahead.
TEST(Monitor, PauseIdlesTheHandheldForRealTimeThenTheScriptGoesOn) {
  using std::chrono::milliseconds;
  // The script pauses for 200 ms before its only exchange, so the time WaitForBav takes is the
  // pause.
  Rig rig;
  rig.sim.Load(ParseSimScript("pause 200\n101 1 1 0 0\n"));
  rig.Start();
  const auto realStart = std::chrono::steady_clock::now();
  // Both clocks are read after Start and before the wait, so they measure the same span.
  const SimTime virtualStart = rig.sim.Time();
  rig.WaitForBav();
  const auto real = std::chrono::steady_clock::now() - realStart;
  const SimTime virtualTime = rig.sim.Time() - virtualStart;
  EXPECT_GE(real, milliseconds(200));
  // Virtual time may lag behind the 200 ms of the pause by up to 50 ms, but it may not stand
  // still.
  EXPECT_GE(virtualTime, milliseconds(150));
  // The upper bound is the real time measured, not the nominal 200 ms, so a slow machine does not
  // fail the test. A PC that polled without real sleeps would run virtual time far past it.
  EXPECT_LE(virtualTime, real + milliseconds(20)) << "the PC spun through the pause";
  rig.Serve([](BusLink& l, const std::vector<uint8_t>&) { return Reply(l, {}, 0); });
  rig.RunOut();
  EXPECT_NO_VIOLATION(rig.sim);
  const std::vector<SimOutcome> outcomes = rig.sim.Outcomes();
  // The pause leaves no outcome of its own. The assertion also protects the index below.
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(FormatOutcome(outcomes[0]), "status=0 len=0 data=");
}

}  // namespace
}  // namespace vexil::test
