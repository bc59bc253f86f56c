// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "link/sim_script.h"

namespace vexil {
namespace {

// Parses one script that mixes CRLF and LF line ends, a comment, a blank line, an indented
// directive and a trailing note, then checks the steps in order.
TEST(SimScript, ParsesExchangesDirectivesAndComments) {
  SimScript s = ParseSimScript(
      "# open a file\r\n"
      "\n"
      "100 0 1 0 64: 00 00 40 \"PROG\"\n"
      "  drop 3\n"
      "101 4 2 513 80 : \"say \"\"hi\"\"\" 0D0A # trailing note\n"
      "wait 250\n"
      "0 255 0 0 0\n"
      "pause 1500\n");
  // Eight lines give five steps: three exchanges, a wait and a pause. The comment and the blank
  // line give none, and the drop is folded into the exchange that follows it.
  ASSERT_EQ(s.steps.size(), 5u);
  const SimExchange& open = s.steps[0].exchange;
  // Lines count from 1, and the comment and the blank line count too.
  EXPECT_EQ(open.line, 3);
  EXPECT_EQ(open.dc, 100);
  EXPECT_EQ(open.bl, 64);
  EXPECT_EQ(open.data, (std::vector<uint8_t>{0, 0, 0x40, 'P', 'R', 'O', 'G'}));
  EXPECT_FALSE(open.dropAfterNibbles);
  const SimExchange& write = s.steps[1].exchange;
  EXPECT_EQ(write.rn, 513);
  // A doubled quote inside text stands for one quote, and the hexadecimal pairs after the text are
  // joined to the same data.
  EXPECT_EQ(std::string(write.data.begin(), write.data.end()), "say \"hi\"\r\n");
  // The script counts a drop in bytes and the step holds nibbles, so 3 becomes 6.
  EXPECT_EQ(write.dropAfterNibbles, 6u);
  // 513 is 2 * 256 + 1, hence 1 and then 2.
  EXPECT_EQ(write.Bytes()[3], 1);  // RN low byte first
  EXPECT_EQ(write.Bytes()[4], 2);
  // The text gives 8 bytes and 0D0A two more.
  EXPECT_EQ(write.Bytes()[7], 10);  // DL
  EXPECT_EQ(s.steps[2].kind, SimStep::Kind::wait);
  EXPECT_EQ(s.steps[2].wait, std::chrono::milliseconds(250));
  EXPECT_FALSE(s.steps[3].exchange.dropAfterNibbles) << "a drop applies to one exchange";
  EXPECT_EQ(s.steps[4].kind, SimStep::Kind::pause);
  EXPECT_EQ(s.steps[4].wait, std::chrono::milliseconds(1500));
}

TEST(SimScript, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"100 0 1 0\n", "line 1: expected BL"},
      {"\n256 0 0 0 0\n", "line 2: DC 256 is above 255"},
      {"1 2 3 4 70000\n", "line 1: BL 70000 is above 65535"},
      {"1 2 3 4 5: 4G\n", "line 1: \"4G\" is not a sequence of hexadecimal pairs"},
      {"1 2 3 4 5: 123\n", "is not a sequence of hexadecimal pairs"},
      {"# x\n1 2 3 4 5: \"open\n", "line 2: text without its closing quote"},
      {"1 2 3 4 5 6\n", "line 1: expected ':'"},
      {"drop\n", "line 1: expected a byte count"},
      {"wait 5 6\n", "line 1: unexpected text after the directive"},
      {"pause\n", "line 1: expected milliseconds"},
      {"jump 4\n", "line 1: unknown directive \"jump\""},
  };
  for (const Case& c : cases) {
    try {
      ParseSimScript(c.text);
      // Reached when the parser accepts the text. ADD_FAILURE does not stop the loop, so the
      // remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.text << " gave " << e.what();
    }
  }
}

// A reply prints its status in decimal, its length in bytes and its data as hexadecimal pairs
// without spaces. An empty reply keeps the "data=" with nothing after it, and the other two kinds
// print a single word.
TEST(SimScript, OutcomeLines) {
  SimOutcome reply;
  reply.kind = SimOutcome::Kind::reply;
  reply.status = 7;
  reply.data = {0x0A, 0xFF};
  EXPECT_EQ(FormatOutcome(reply), "status=7 len=2 data=0AFF");
  reply.data.clear();
  EXPECT_EQ(FormatOutcome(reply), "status=7 len=0 data=");
  EXPECT_EQ(FormatOutcome({SimOutcome::Kind::silent, 0, {}, 0}), "silent");
  EXPECT_EQ(FormatOutcome({SimOutcome::Kind::broken, 0, {}, 0}), "broken");
}

}  // namespace
}  // namespace vexil
