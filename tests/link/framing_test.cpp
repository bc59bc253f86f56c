// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "common/vexil/error.h"
#include "link/bus_log.h"
#include "link/framing.h"
#include "tests/link/link_rig.h"
#include "tests/support/support.h"

namespace vexil::test {
namespace {

// Runs exchanges between a message link and a simulated bus and checks them from both ends: the
// reply outcome the simulator records and the trace lines the log collects. ServeOne does the
// steps common to most tests and hands the link to the test's handler after the command message
// and before the end of the reply. What both sides recorded comes back in Served. The test with
// short and huge data drives a Rig by hand, because one of its transfers must end in an exception.
// Line formats and the log file on disk are tested without a bus.
class MemoryLog final : public BusLog {
 public:
  bool open = true;
  std::vector<std::string> lines;
  bool LogOpen() override { return open; }
  void AddLog(const std::string& line) override { lines.push_back(line); }
};

// Serves one exchange through the framing: receive, let the handler read and reply, end.
struct Served {
  PAB pab;
  TInfo info;
  std::vector<std::string> log;
  // Formatted text of the first recorded outcome, or "none" if the simulator recorded no outcome.
  std::string outcome;
  std::string history;
  std::string violations;
};

// The handler must consume any data the command announces and send length, data and status itself;
// ServeOne reads just the nine-byte command message and closes the reply. It ends with EndReply,
// so a handler that sends nothing or throws does not fit here.
Served ServeOne(SimExchange e, const std::function<void(MessageLink&)>& handler,
                bool logOpen = true) {
  Rig rig;
  rig.sim.Queue(std::move(e));
  MemoryLog log;
  log.open = logOpen;
  MessageLink msg(rig.link, &log);
  rig.Start();
  rig.WaitForBav();
  // The watch covers receiving and replying, and is switched off again before EndReply closes the
  // exchange.
  rig.link.SetBavWatch(true);
  msg.GetCommandMessage();
  if (log.LogOpen()) msg.LogCommandMessage();
  handler(msg);
  rig.link.SetBavWatch(false);
  rig.link.EndReply();
  // The simulator records the last outcome while the PC idles, so the script must run out before
  // the outcomes are read.
  rig.RunOut();
  Served s{msg.Pab(), msg.Info(), log.lines, "", rig.sim.HistoryText(), rig.sim.ViolationText()};
  auto outcomes = rig.sim.Outcomes();
  s.outcome = outcomes.empty() ? "none" : FormatOutcome(outcomes[0]);
  return s;
}

TEST(Framing, TraceLineFormats) {
  EXPECT_EQ(TraceLine('R', 0x41), "R:  065 - 41H - A");
  EXPECT_EQ(TraceLine('S', 255), "S:  255 - FFH - \xFF");
  EXPECT_EQ(TraceLine('R', 7), std::string("R:  007 - 07H - \x07"));
  // The NUL is appended as a char because a string literal converted to std::string would end at
  // it.
  EXPECT_EQ(TraceLine('R', 0), std::string("R:  000 - 00H - ") + '\0');
  EXPECT_EQ(TraceLine('R', '\n'), "R:  010 - 0AH -  ");
  // The values stand in the order DC, CC, LUN, RN, BL, DL; the line pads the first three to three
  // places and the last three to five.
  PAB p{101, 1, 1, 513, 80, 3};
  EXPECT_EQ(CommandLine(p), "DC = 101  CC =   1  LUN =   1  RN =   513  BL =    80  DL =     3");
}

TEST(Framing, CloseIsNineBytesAndAnOkReply) {
  Served s = ServeOne(Message(101, 1, 1), [](MessageLink& m) { m.ReplyOk(); });
  EXPECT_EQ(CommandLine(s.pab),
            "DC = 101  CC =   1  LUN =   1  RN =     0  BL =     0  DL =     0");
  EXPECT_EQ(s.outcome, "status=0 len=0 data=");
  // One opening line, nine received bytes, two lines for the decoded command, then three sent
  // bytes: length low, length high and status. That puts the first sent byte at index 12.
  ASSERT_EQ(s.log.size(), 1u + 9u + 2u + 3u);
  EXPECT_EQ(s.log[0], "Getting Command-Message");
  EXPECT_EQ(s.log[1], "R:  101 - 65H - e");
  EXPECT_EQ(s.log[10], "Command Message:");
  EXPECT_EQ(s.log[12], "S:  000 - 00H - " + std::string(1, '\0'));
  EXPECT_EQ(s.violations, "");
}

TEST(Framing, ReplyStatusAndWordOrder) {
  Served s = ServeOne(Message(45, 99, 0, 0, 4), [](MessageLink& m) { m.ReplyStatus(13); });
  EXPECT_EQ(s.outcome, "status=13 len=0 data=");
  // 13 is CR: the trace shows it as a blank so that the byte keeps its one line.
  EXPECT_EQ(s.log.back(), "S:  013 - 0DH -  ");

  // The length word 0x0102 announces 258 bytes and the loop sends as many, before the status 0.
  // The two length bytes differ, so the trace shows that the low byte 02 leaves before the high
  // byte 01.
  s = ServeOne(Message(45, 12, 0, 0, 0x200), [](MessageLink& m) {
    m.SendWordTraced(0x0102);
    for (int i = 0; i < 0x102; ++i)
      m.SendTraced(static_cast<uint8_t>(i));
    m.SendTraced(0);
  });
  EXPECT_EQ(s.log[12], "S:  002 - 02H - \x02");
  EXPECT_EQ(s.log[13], "S:  001 - 01H - \x01");
  EXPECT_EQ(s.outcome.substr(0, 23), "status=0 len=258 data=0");
  EXPECT_EQ(s.violations, "");
}

TEST(Framing, OpenInfoReadsExactlyTheDataLength) {
  struct Case {
    std::vector<uint8_t> data;
    uint16_t recLen;
    uint8_t mode;
    // Record length low byte, high byte, mode, then the name: {80, 1} gives 80 + 256 = 0x150, and
    // fields with no byte stay zero or empty.
    std::string s;
  } cases[] = {
      {{}, 0, 0, ""},
      {{80, 1}, 0x150, 0, ""},
      {{80, 0, 0x40}, 80, 0x40, ""},
      {{0, 0, 0x80, 'P', 'R', 'O', 'G'}, 0, 0x80, "PROG"},
  };
  for (const Case& c : cases) {
    Served s = ServeOne(Message(100, 0, 1, 0, 2, c.data), [](MessageLink& m) {
      m.GetOpenInfo();
      m.ReplyOk();
    });
    EXPECT_EQ(s.info.RecLen, c.recLen);
    EXPECT_EQ(s.info.Mode, c.mode);
    EXPECT_EQ(s.info.s, c.s);
    // A request beyond DL would have waited for a byte the handheld never sends.
    EXPECT_EQ(s.outcome, "status=0 len=0 data=");
    EXPECT_EQ(s.violations, "");
  }
}

TEST(Framing, ClosedLogWritesNothingAndLeavesTheBusUnchanged) {
  auto handler = [](MessageLink& m) {
    m.SkipData();
    m.SendWordTraced(2);
    m.SendTraced('O');
    m.SendTraced('K');
    m.SendTraced(0);
  };
  Served open = ServeOne(Message(70, 4, 1, 0, 10, {1, 2, 3}), handler, true);
  Served closed = ServeOne(Message(70, 4, 1, 0, 10, {1, 2, 3}), handler, false);
  EXPECT_FALSE(open.log.empty());
  EXPECT_TRUE(closed.log.empty());
  EXPECT_EQ(closed.outcome, "status=0 len=2 data=4F4B");
  // Equal histories mean that tracing adds no access of its own to the bus.
  EXPECT_EQ(open.history, closed.history);
}

// A handler that has more to say than the handheld's buffer holds: the reply leaves cut to BL,
// its length and its status intact, and the trace shows what was sent.
TEST(Framing, AReplyIsCutToTheBufferLength) {
  // Offers four data bytes, 50 00 58 59, since the word 80 goes out low byte first, and then the
  // status 7. With BL 3 the length sent becomes 3 and the 59 is dropped, but the status still
  // follows.
  auto handler = [](MessageLink& m) {
    m.SkipData();
    m.SendWordTraced(4);
    m.SendWordTraced(80);
    m.SendTraced('X');
    m.SendTraced('Y');
    m.SendTraced(7);
  };
  const std::pair<uint16_t, std::string> cases[] = {
      {0, "status=7 len=0 data="},           {1, "status=7 len=1 data=50"},
      {3, "status=7 len=3 data=500058"},     {4, "status=7 len=4 data=50005859"},
      {200, "status=7 len=4 data=50005859"},
  };
  for (const auto& [bl, outcome] : cases) {
    SCOPED_TRACE(bl);
    Served s = ServeOne(Message(70, 0, 1, 0, bl, {1}), handler);
    EXPECT_EQ(s.outcome, outcome);
    EXPECT_EQ(s.violations, "");
    const size_t sent = std::count_if(s.log.begin(), s.log.end(),
                                      [](const std::string& l) { return l.rfind("S:", 0) == 0; });
    // Two length bytes and the status are sent whatever BL is, plus the data that fits: BL 3 gives
    // 3 + 3 = 6 lines, BL 200 gives 3 + 4 = 7.
    EXPECT_EQ(sent, 3u + std::min<size_t>(bl, 4));
    EXPECT_EQ(s.log.back(), "S:  007 - 07H - \x07");
  }
}

TEST(Framing, HugeOrShortDataNeverBlocks) {
  // A handheld announcing far more data than it sends: the transfer ends with the Part's
  // failure, not a hang.
  SimExchange liar = Message(100, 4, 1, 0, 0, {1, 2, 3});
  // Overrides the announced length alone; the exchange still carries three data bytes.
  liar.dl = 60000;
  Rig rig;
  rig.sim.Queue(liar);
  MessageLink msg(rig.link);
  rig.Start();
  rig.WaitForBav();
  rig.link.SetBavWatch(true);
  msg.GetCommandMessage();
  EXPECT_EQ(msg.Pab().DL, 60000);
  EXPECT_THROW(msg.SkipData(), Error);
  // The failed transfer leaves no reply to finish, so the exchange is closed without one and the
  // simulator reports it as silent.
  rig.link.EndSilent();
  rig.RunOut();
  EXPECT_EQ(FormatOutcome(rig.sim.Outcomes().at(0)), "silent");
  EXPECT_EQ(rig.sim.ViolationText(), "");

  // A huge message that does arrive whole is received whole.
  SimConfig quiet = TestConfig();
  // Nothing below reads the history, so 40000 bytes need not leave a record.
  quiet.recordHistory = false;
  Rig big(quiet);
  big.sim.Queue(Message(100, 4, 1, 0, 0, std::vector<uint8_t>(40000, 0x5A)));
  MessageLink bigMsg(big.link);
  big.Start();
  big.WaitForBav();
  big.link.SetBavWatch(true);
  bigMsg.GetCommandMessage();
  bigMsg.SkipData();
  bigMsg.ReplyOk();
  big.link.SetBavWatch(false);
  big.link.EndReply();
  big.RunOut();
  EXPECT_EQ(FormatOutcome(big.sim.Outcomes().at(0)), "status=0 len=0 data=");
}

TEST(BusLogFile, HeaderLinesFlushedAtOnce) {
  TempDir dir;
  {
    TLogfile log(dir / kBusLogName, 23);
    log.Add("R:  065 - 41H - A");
    // The file is read while the log is still open, so the text cannot owe its presence to the
    // destructor.
    EXPECT_EQ(ReadText(dir / kBusLogName),
              "SDelay: 23\r\nRS  DEZ - HEX - ASCII\r\nR:  065 - 41H - A\r\n");
  }
  // Opening the same path again starts the file afresh: the line added before is gone and the
  // header shows the new delay.
  TLogfile again(dir / kBusLogName, 5);
  EXPECT_EQ(ReadText(dir / kBusLogName), "SDelay: 5\r\nRS  DEZ - HEX - ASCII\r\n");
  EXPECT_THROW(TLogfile(dir / "missing" / kBusLogName, 1), Error);
}

}  // namespace
}  // namespace vexil::test
