// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bus_decoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "common/vexil/error.h"
#include "server/exchange_feed.h"
#include "server/session_recorder.h"
#include "server_rig.h"
#include "tests/support/support.h"

namespace vexil::test {
namespace {

// Turns text into the byte vector the exchange helpers take, without a terminating zero.
std::vector<uint8_t> Bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// Builds an exchange as the feed would hold it: the command message and the data in received, the
// reply in sent. RN is fixed at 0 and DL comes from the size of the data, so header and data
// cannot disagree. A test that needs a number or the not-served mark sets it afterwards.
BusExchange Exchange(uint8_t dc, uint8_t cc, uint8_t lun, uint16_t bl, std::vector<uint8_t> data,
                     std::vector<uint8_t> sent) {
  BusExchange x;
  for (uint8_t b : WritePab(PAB{dc, cc, lun, 0, bl, static_cast<uint16_t>(data.size())}))
    x.received.push_back(b);
  x.received.insert(x.received.end(), data.begin(), data.end());
  x.sent = std::move(sent);
  // The outcome is worked out from the bytes and not passed in, so it must come after both
  // directions are filled. An empty sent makes the exchange silent.
  x.outcome = OutcomeOfBytes(x);
  return x;
}

// Lays out a reply as it goes over the bus: length with its low byte first, data, then status.
// Reply(0, {0x80, 3}) gives 02 00 80 03 00, and a reply without data is three bytes.
std::vector<uint8_t> Reply(uint8_t status, std::vector<uint8_t> data = {}) {
  std::vector<uint8_t> s = {static_cast<uint8_t>(data.size() & 0xFF),
                            static_cast<uint8_t>(data.size() >> 8)};
  s.insert(s.end(), data.begin(), data.end());
  s.push_back(status);
  return s;
}

// Builds the data of an open: two bytes of record length, the mode byte and the name. The
// parameters put the mode first, while TInfo starts with the record length.
std::vector<uint8_t> Open(uint8_t mode, std::string_view name, uint16_t recLen = 0) {
  return WriteOpenInfo(TInfo{recLen, mode, std::string(name)});
}

// Checks the four words shown for an exchange (device, command, status, outcome) against a table
// that takes the devices in turn.
TEST(BusDecoder, NamesEveryDeviceCommandAndReplyStatus) {
  struct Case {
    BusExchange x;
    std::string device, command, status, outcome;
  };
  // The same command code means different things on different devices: 7 is "status" on 100 and 70
  // but "clear in place" on 12 and 45, and 255 is "disconnect" on 70 but "close all" on 0. For
  // codes 12 to 17 of the screen the status byte is the answer itself, so 143 reads "value 143".
  // An unknown code shows its number, and a silent exchange has an empty status.
  const Case cases[] = {
      // disk 100, every command
      {Exchange(100, 0, 0, 256, Open(0x40, "PROG"), Reply(0, {0x10, 0, 0, 0})), "disk 100", "open",
       "success", "replied"},
      {Exchange(100, 1, 3, 0, {}, Reply(4)), "disk 100", "close", "not open", "replied"},
      {Exchange(100, 2, 3, 0, {}, Reply(11)), "disk 100", "delete", "file command failed",
       "replied"},
      {Exchange(100, 3, 0, 256, {}, Reply(0, {0x80, 3})), "disk 100", "read", "success", "replied"},
      {Exchange(100, 4, 1, 0, Bytes("DATA"), Reply(0)), "disk 100", "write", "success", "replied"},
      {Exchange(100, 5, 1, 0, {}, Reply(4)), "disk 100", "restore", "not open", "replied"},
      {Exchange(100, 6, 0, 0, Bytes("OLD.TXT"), Reply(11)), "disk 100", "delete by name",
       "file command failed", "replied"},
      {Exchange(100, 7, 4, 1, {}, Reply(0, {0x47})), "disk 100", "status", "success", "replied"},
      {Exchange(100, 12, 0, 0, Bytes("XY"), Reply(24)), "disk 100", "verify", "verify differs",
       "replied"},
      {Exchange(100, 13, 0, 0, {}, Reply(0)), "disk 100", "nothing", "success", "replied"},
      {Exchange(100, 255, 1, 0, {}, Reply(4)), "disk 100", "close, no reply", "not open",
       "replied"},
      {Exchange(100, 99, 1, 0, {}, Reply(13)), "disk 100", "command 99", "not supported",
       "replied"},
      // data disk 101 and the program read 103
      {Exchange(101, 3, 2, 80, {}, Reply(7)), "data disk 101", "read", "end of file", "replied"},
      {Exchange(101, 0, 2, 80, Open(0x80, "NOTES"), Reply(2, {80, 0, 0, 0})), "data disk 101",
       "open", "mode not allowed", "replied"},
      {Exchange(103, 0, 0, 256, {}, Reply(0, {1, 2})), "disk read 103", "read", "success",
       "replied"},
      // printers, trace
      {Exchange(12, 0, 1, 256, Open(0x80, ""), Reply(0, {150, 0})), "PR-510 12", "open", "success",
       "replied"},
      {Exchange(12, 4, 1, 256, Bytes("LINE"), Reply(0)), "PR-510 12", "write", "success",
       "replied"},
      {Exchange(12, 6, 1, 0, {}, Reply(0)), "PR-510 12", "clear", "success", "replied"},
      {Exchange(12, 7, 1, 0, {}, Reply(0)), "PR-510 12", "clear in place", "success", "replied"},
      {Exchange(12, 2, 1, 0, {}, Reply(13)), "PR-510 12", "command 2", "not supported", "replied"},
      {Exchange(14, 0, 1, 256, Open(0x40, ""), Reply(2, {150, 0})), "printer 14", "open",
       "mode not allowed", "replied"},
      {Exchange(14, 4, 1, 150, Bytes("A"), Reply(4)), "printer 14", "write", "not open", "replied"},
      {Exchange(14, 255, 1, 0, {}, {}), "printer 14", "close, no reply", "", "silent"},
      {Exchange(44, 0, 1, 256, Open(0x80, ""), Reply(5, {150, 0})), "trace 44", "open",
       "already open", "replied"},
      {Exchange(44, 2, 1, 0, {}, Reply(0)), "trace 44", "close", "success", "replied"},
      // the screen's own commands
      {Exchange(45, 4, 1, 256, Bytes("HELLO"), Reply(0)), "screen 45", "write", "success",
       "replied"},
      {Exchange(45, 2, 1, 0, {}, Reply(0)), "screen 45", "close", "success", "replied"},
      {Exchange(45, 6, 1, 0, {}, Reply(0)), "screen 45", "clear", "success", "replied"},
      {Exchange(45, 7, 1, 0, {}, Reply(0)), "screen 45", "clear in place", "success", "replied"},
      {Exchange(45, 10, 1, 0, {}, Reply(0)), "screen 45", "start time", "success", "replied"},
      {Exchange(45, 11, 1, 0, {}, Reply(0)), "screen 45", "show elapsed", "success", "replied"},
      {Exchange(45, 12, 1, 0, {}, Reply(80)), "screen 45", "columns", "value 80", "replied"},
      {Exchange(45, 13, 1, 0, {}, Reply(25)), "screen 45", "rows", "value 25", "replied"},
      {Exchange(45, 14, 1, 0, {}, Reply(2)), "screen 45", "width high", "value 2", "replied"},
      {Exchange(45, 15, 1, 0, {}, Reply(128)), "screen 45", "width low", "value 128", "replied"},
      {Exchange(45, 16, 1, 0, {}, Reply(1)), "screen 45", "height high", "value 1", "replied"},
      {Exchange(45, 17, 1, 0, {}, Reply(143)), "screen 45", "height low", "value 143", "replied"},
      {Exchange(45, 21, 1, 0, {}, Reply(0)), "screen 45", "command shell", "success", "replied"},
      {Exchange(45, 50, 1, 0, {}, Reply(0)), "screen 45", "stopwatch start", "success", "replied"},
      {Exchange(45, 51, 1, 0, {}, Reply(0)), "screen 45", "stopwatch show", "success", "replied"},
      {Exchange(45, 30, 1, 0, {}, Reply(13)), "screen 45", "command 30", "not supported",
       "replied"},
      // timer, serial, clock
      {Exchange(46, 0, 1, 0, Open(0x80, ""), Reply(0, {80, 0})), "timer 46", "open", "success",
       "replied"},
      {Exchange(46, 4, 1, 0, {}, Reply(0)), "timer 46", "show elapsed", "success", "replied"},
      {Exchange(46, 255, 1, 0, {}, {}), "timer 46", "close, no reply", "", "silent"},
      {Exchange(70, 0, 1, 256, Open(0x00, "#=2.B=9600"), Reply(4, {80, 0})), "serial 70", "open",
       "not open", "replied"},
      {Exchange(70, 3, 1, 10, {}, Reply(0, Bytes("ABC"))), "serial 70", "read", "success",
       "replied"},
      {Exchange(70, 4, 1, 0, Bytes("HELLO"), Reply(4)), "serial 70", "write", "not open",
       "replied"},
      {Exchange(70, 7, 1, 1, {}, Reply(0, {0})), "serial 70", "status", "success", "replied"},
      {Exchange(70, 255, 1, 0, {}, {}), "serial 70", "disconnect", "", "silent"},
      {Exchange(230, 0, 1, 256, Open(0x40, ""), Reply(0, {255, 0})), "clock 230", "open", "success",
       "replied"},
      {Exchange(230, 3, 1, 255, {}, Reply(0, Bytes("2024,03,03,09,05,00"))), "clock 230", "read",
       "success", "replied"},
      {Exchange(230, 1, 1, 0, {}, Reply(4)), "clock 230", "close", "not open", "replied"},
      // the codes every device hears
      {Exchange(0, 255, 0, 0, {}, {}), "all devices 0", "close all", "", "silent"},
      {Exchange(253, 0, 0, 0, {}, Reply(0)), "close all 253", "close all", "success", "replied"},
      {Exchange(99, 0, 1, 10, {}, {}), "device 99", "open", "", "silent"},
  };
  for (const Case& c : cases) {
    // Each case holds a complete command message, so PabOf has a PAB to give.
    const PAB pab = *PabOf(c.x);
    SCOPED_TRACE(std::to_string(pab.DC) + " " + std::to_string(pab.CC));
    // A new namer for each case, because a namer remembers opens and an earlier row could change
    // the name of a later one.
    CommandNamer namer;
    EXPECT_EQ(DeviceLabel(pab.DC), c.device);
    EXPECT_EQ(namer.Name(c.x), c.command);
    EXPECT_EQ(ReplyStatusText(c.x, StatusWords::desktop), c.status);
    EXPECT_EQ(OutcomeName(c.x.outcome), c.outcome);
  }
}

// The same status number can have a meaning in one vocabulary and none in the other, where it
// falls back to "status N": 11 is known to the desktop words and 33 to the text mode ones. 12 has
// different words in each, and 13 the same in both.
TEST(BusDecoder, TheTextModeServersStatusesHaveTheirOwnWords) {
  const struct {
    uint8_t status;
    std::string desktop, textMode;
  } cases[] = {
      {6, "status 6", "cannot create, read or write"}, {8, "status 8", "record cut"},
      {12, "size error", "buffer too small"},          {11, "file command failed", "status 11"},
      {33, "status 33", "no free file slot"},          {13, "not supported", "not supported"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusText(c.status, StatusWords::desktop), c.desktop);
    EXPECT_EQ(StatusText(c.status, StatusWords::textMode), c.textMode);
  }
}

// A write or read is named by what was opened on its unit before, so this test feeds a whole
// sequence and checks how the namer's memory is set, kept and cleared.
TEST(BusDecoder, DirectoryCommandsAndCatalogReadsAreNamedFromTheirOpen) {
  // An open of 101 without a name makes unit 5 a command channel, so the write on it is a
  // directory command; after the close the same kind of write is plain again. Opening "$" on 100
  // makes unit 2 a catalog. The close-all message to device 0 clears that, so the last read on
  // unit 2 has its plain name.
  const BusExchange seq[] = {
      Exchange(101, 0, 5, 256, Open(0x80, ""), Reply(0, {0, 1, 0, 0})),
      Exchange(101, 4, 5, 0, Bytes("MD GAMES, CD GAMES"), Reply(0)),
      Exchange(101, 1, 5, 0, {}, Reply(0)),
      Exchange(101, 4, 5, 0, Bytes("RECORD"), Reply(4)),
      Exchange(100, 0, 2, 256, Open(0x40, "$"), Reply(0, {0, 1, 0, 0})),
      Exchange(100, 3, 2, 256, {}, Reply(0, Bytes("5,A.TXT,F"))),
      // A failed open leaves the unit as it was.
      Exchange(100, 0, 3, 256, Open(0x80, "$"), Reply(2, {0, 1, 0, 0})),
      Exchange(100, 3, 3, 256, {}, Reply(4)),
      Exchange(0, 255, 0, 0, {}, {}),
      Exchange(100, 3, 2, 256, {}, Reply(4)),
  };
  // The entries pair with the sequence by index, so an exchange added above needs its name added
  // at the same place.
  const char* names[] = {"open command channel",
                         "directory command",
                         "close command channel",
                         "write",
                         "open catalog",
                         "catalog read",
                         "open",
                         "read",
                         "close all",
                         "read"};
  // One namer for the whole sequence, in order: its memory is what is being tested.
  CommandNamer namer;
  for (size_t i = 0; i < std::size(seq); ++i)
    EXPECT_EQ(namer.Name(seq[i]), names[i]) << i;
}

// Compares three complete lines: an open with decoded fields and reply bytes, a write with its
// data as text, and an exchange that got no answer.
TEST(BusDecoder, TheTextFormShowsTheOpenTheDataAndTheReply) {
  // DL is 7: two bytes of record length, one of mode and four of name.
  BusExchange open = Exchange(100, 0, 0, 256, Open(0x40, "PROG"), Reply(0, {0x10, 0, 1, 0}));
  // The helper does not number its exchanges, so the number the text starts with is set by hand.
  open.number = 3;
  EXPECT_EQ(ExchangeText(open, "open", StatusWords::desktop),
            "#3  disk 100  open  LUN 0 RN 0 BL 256 DL 7  INPUT DISPLAY SEQUENTIAL reclen 0 \"PROG\""
            "  -> 10 00 01 00  status 0 success");
  BusExchange write = Exchange(45, 4, 1, 256, Bytes("HELLO"), Reply(0));
  write.number = 4;
  EXPECT_EQ(ExchangeText(write, "write", StatusWords::desktop),
            "#4  screen 45  write  LUN 1 RN 0 BL 256 DL 5  data \"HELLO\"  -> status 0 success");
  BusExchange silent = Exchange(12, 0, 1, 10, {}, {});
  silent.number = 5;
  // Silence alone prints "silent"; this mark adds "(not served)".
  silent.notServed = true;
  EXPECT_EQ(ExchangeText(silent, "open", StatusWords::desktop),
            "#5  PR-510 12  open  LUN 1 RN 0 BL 10 DL 0  -> silent (not served)");
}

// A name, data or failure text from a hostile file keeps the text form one line of visible
// characters: a terminal that shows it runs no escape sequence.
TEST(BusDecoder, TheTextFormShowsControlBytesOfAFileEscaped) {
  // Builds a bus log by hand: the heading, the line that starts a message, then one line for each
  // received byte. The reply is left out, as the name is what matters here.
  std::string log = "RS  DEZ - HEX - ASCII\nGetting Command-Message\n";
  for (uint8_t b : Exchange(100, 0, 0, 256, Open(0x40, "A\nB\x1b[2J"), Reply(0)).received) {
    char line[32];
    // Byte 100 becomes "100 - 64H - .". The last column is a dot for every byte, so the decoder
    // has to get the name from the numbers.
    std::snprintf(line, sizeof line, "R:  %03u - %02XH - .\n", b, b);
    log += line;
  }
  const std::vector<BusExchange> traced = DecodeTraceFile(log);
  ASSERT_EQ(traced.size(), 1u);
  const std::string open = ExchangeText(traced[0], "open", StatusWords::desktop);
  // The line feed becomes \n and the escape byte \x1B, both written out as visible characters.
  EXPECT_NE(open.find("reclen 0 \"A\\nB\\x1B[2J\""), std::string::npos) << open;

  // In a recording the failure line and the drop stand before the exchange they belong to. Both
  // the failure text and the data carry control bytes here.
  const std::vector<BusExchange> recorded =
      DecodeTraceFile("# failed: BAV lost!\x1b]0;owned\x07\rx\ndrop 3\n45 4 1 0 0 : \"\x1b[2J\"\n");
  ASSERT_EQ(recorded.size(), 1u);
  const std::string broken = ExchangeText(recorded[0], "write", StatusWords::desktop);
  EXPECT_NE(broken.find(": BAV lost!\\x1B]0;owned\\x07\\rx"), std::string::npos) << broken;
  // The third text comes from a recording without a failure, so the escaping of the data is tested
  // by itself as well.
  for (const std::string& text : {open, broken,
                                  ExchangeText(DecodeTraceFile("45 4 1 0 0 : \"\x1b[2J\"\n")[0],
                                               "write", StatusWords::desktop)}) {
    // The range excludes the line feed too, which is what keeps the text on one line.
    for (char c : text)
      EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(c) << " in " << text;
  }
}

// Cuts one complete exchange at different points and checks that the byte counts alone tell the
// outcome and the place.
TEST(BusDecoder, TheBytesTellWhereABrokenExchangeStopped) {
  // Received is 9 + 4 = 13 bytes and sent is 2 + 4 + 1 = 7. The cuts below count against these.
  const BusExchange full = Exchange(101, 4, 1, 10, {1, 2, 3, 4}, Reply(0, {1, 2, 3, 4}));
  // Keeps the first bytes of each direction and works out the outcome again, since the copied one
  // belongs to the full exchange. The counts must not exceed 13 and 7, or resize would add zero
  // bytes.
  const auto cut = [&](size_t received, size_t sent) {
    BusExchange x = full;
    x.received.resize(received);
    x.sent.resize(sent);
    x.outcome = OutcomeOfBytes(x);
    return x;
  };
  // Received bytes past the ninth count as data, so 11 stops after 2 of 4. With nothing sent, the
  // exchange is silent exactly when the message ends at 9 or at 13; in between it is broken.
  const struct {
    BusExchange x;
    std::string outcome, where;
  } cases[] = {
      {cut(0, 0), "broken", "in the command message after 0 of 9 bytes"},
      {cut(4, 0), "broken", "in the command message after 4 of 9 bytes"},
      {cut(11, 0), "broken", "in the data after 2 of 4 bytes"},
      {cut(13, 1), "broken", "in the reply's length after 1 of 2 bytes"},
      {cut(13, 5), "broken", "in the reply after 5 of 7 bytes"},
      // A device the PC keeps silent reads only the command message.
      {cut(9, 0), "silent", ""},
      {cut(13, 0), "silent", ""},
      {cut(13, 7), "replied", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(OutcomeName(c.x.outcome), c.outcome);
    EXPECT_EQ(WhereItStopped(c.x), c.where);
  }
}

// A trace of any size decodes with one exchange held: each is handed over once the next begins.
TEST(BusDecoder, TheReaderHandsOverEachExchangeOnceTheNextBegins) {
  // Three exchanges. The first begins at its "# failed" line, while the "# broken" and "# status"
  // lines belong to the exchange above them.
  const std::string recording =
      "# failed: BAV lost!\ndrop 3\n45 4 1 0 0 : \"AB\"\n# broken\n"
      "101 3 1 0 256\n# status=0 len=2 data=4142\n45 1 1 0 0\n";
  // Two messages in the log form, where "Getting Command-Message" begins an exchange.
  const std::string log =
      "RS  DEZ - HEX - ASCII\nGetting Command-Message\nR:  045 - 2DH - -\n"
      "Getting Command-Message\nR:  045 - 2DH - -\n";
  for (const std::string& text : {recording, log}) {
    SCOPED_TRACE(text);
    // Decoding the text in one call gives the reference for the exchanges the reader hands over
    // line by line.
    const std::vector<BusExchange> whole = DecodeTraceFile(text);
    std::vector<BusExchange> handed;
    std::vector<size_t> linesBefore;
    // Counts the lines finished so far. It goes up after Line returns, so the callback sees the
    // index of the line being read, counted from 0.
    size_t lines = 0;
    TraceReader reader(text == log ? TraceReader::Form::busLog : TraceReader::Form::recording,
                       [&](BusExchange& x) {
                         handed.push_back(x);
                         linesBefore.push_back(lines);
                       });
    std::istringstream in(text);
    for (std::string line; std::getline(in, line); ++lines)
      reader.Line(line);
    // The last exchange has no successor to push it out, so it is handed over here.
    reader.Finish();
    ASSERT_EQ(handed.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
      EXPECT_EQ(handed[i].number, whole[i].number);
      EXPECT_EQ(handed[i].received, whole[i].received);
      EXPECT_EQ(handed[i].sent, whole[i].sent);
      EXPECT_EQ(handed[i].outcome, whole[i].outcome);
      EXPECT_EQ(handed[i].failure, whole[i].failure);
    }
    // Handed while the line that begins the next is read, the last at the end.
    const std::vector<size_t> expected =
        text == log ? std::vector<size_t>{3, 5} : std::vector<size_t>{4, 6, 7};
    // In the recording the second exchange begins at index 4 and the third at 6, and Finish comes
    // after 7 lines. In the log the second message begins at index 3 and the end is at 5.
    EXPECT_EQ(linesBefore, expected);
  }
}

// Echoes its data with status 0.
class EchoDevice final : public Device {
 public:
  // Takes all DL bytes before it answers, since the reply may start only when the message is
  // complete. It does not compare the size with BL, so the tests send no more data than the buffer
  // length allows.
  Served Serve(MessageLink& msg) override {
    std::vector<uint8_t> data;
    for (unsigned i = 0; i < msg.Pab().DL; ++i)
      data.push_back(msg.ReceiveTraced());
    // The length word goes first, the data next and the status last, the layout Reply builds
    // above.
    msg.SendWordTraced(static_cast<uint16_t>(data.size()));
    for (uint8_t b : data)
      msg.SendTraced(b);
    msg.SendTraced(0);
    return Served::reply;
  }
  // The device keeps nothing between exchanges, so there is nothing to close.
  void CloseAll() override {}
};

// Reads the file in binary so that no byte is translated. A file that cannot be opened gives an
// empty string, which then fails the comparison of counts.
std::string FileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The same session seen live, through its bus trace and through its recording.
TEST(BusDecoder, TheLiveFeedTheBusTraceAndTheRecordingAgree) {
  // Attaches a feed, a recorder and a bus log to one server, runs seven messages and compares the
  // three accounts. The live feed is the reference, and its own content is checked first.
  TempDir dir;
  ServerRig rig;
  // Only 101 is registered, so the messages to 99 find no device.
  rig.Add(std::make_unique<EchoDevice>(), {101});
  ExchangeFeed feed;
  std::ostringstream recording;
  SessionRecorder recorder(recording);
  // The feed, the recorder and the log are in place before Run, so they see the same exchanges
  // from the first one on.
  rig.server->SetFeed(&feed);
  rig.server->SetRecorder(&recorder);
  const std::string log = (dir / "bus.log").string();
  ASSERT_TRUE(rig.host.OpenLog(log));

  // The message is 18 nibbles of command and 8 of data. A drop after 5 leaves 2 whole bytes of the
  // command, one after 18 + 3 leaves 1 data byte, and one after 18 + 8 + 3 falls in the reply. The
  // odd counts cut through the middle of a byte, and the half is not counted.
  const auto dropped = [](uint32_t nibbles) {
    SimExchange e = Msg(101, 4, 1, 10, {1, 2, 3, 4});
    e.dropAfterNibbles = nibbles;
    return e;
  };
  rig.sim.Queue(Msg(101, 4, 1, 10, {1, 2, 3, 4}));
  rig.sim.Queue(Msg(99, 0, 1, 10, {0, 0, 0x80}));
  rig.sim.Queue(dropped(5));             // in the command message
  rig.sim.Queue(dropped(18 + 3));        // in the data
  rig.sim.Queue(dropped(18 + 8 + 3));    // in the reply
  rig.sim.Queue(Msg(99, 4, 1, 10, {}));  // the census tells of a code once
  rig.sim.Queue(Msg(101, 4, 1, 10, {7}));
  rig.Run();
  // The log is closed before it is read back, so that its last lines are in the file.
  rig.host.CloseLog();

  const std::vector<BusExchange> live = feed.Take();
  // Everything below indexes up to 6, hence an assertion and not an expectation.
  ASSERT_EQ(live.size(), 7u);
  const char* outcomes[] = {"replied", "silent", "broken", "broken", "broken", "silent", "replied"};
  for (size_t i = 0; i < live.size(); ++i) {
    EXPECT_EQ(OutcomeName(live[i].outcome), outcomes[i]) << i;
    // Numbers count from 1 and include the silent and broken exchanges.
    EXPECT_EQ(live[i].number, i + 1);
    EXPECT_GE(live[i].startUs, 0);
    EXPECT_GE(live[i].durationUs, 0);
  }
  EXPECT_TRUE(live[1].notServed);
  EXPECT_FALSE(live[0].notServed);
  EXPECT_EQ(WhereItStopped(live[2]), "in the command message after 2 of 9 bytes");
  EXPECT_EQ(WhereItStopped(live[3]), "in the data after 1 of 4 bytes");
  // rfind with position 0 tests for a prefix. The place is checked but the byte count in the reply
  // is left open.
  EXPECT_EQ(WhereItStopped(live[4]).rfind("in the reply after ", 0), 0u) << WhereItStopped(live[4]);
  EXPECT_EQ(live[3].failure.rfind("BAV lost!", 0), 0u) << live[3].failure;
  EXPECT_EQ(HexText(ReplyOf(live[0])->data), "01 02 03 04");

  const std::string census = "device 99 is not served here";
  const std::string status = rig.status.str();
  ASSERT_NE(status.find(census), std::string::npos) << status;
  // The first and the last occurrence are the same, so the notice appears once although 99 was
  // called twice.
  EXPECT_EQ(status.find(census), status.rfind(census)) << status;

  // The bus trace holds each byte that passed, so broken exchanges have to match in full as well.
  const std::vector<BusExchange> traced = DecodeTraceFile(FileText(log));
  ASSERT_EQ(traced.size(), live.size());
  for (size_t i = 0; i < live.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(traced[i].received, live[i].received);
    EXPECT_EQ(traced[i].sent, live[i].sent);
    EXPECT_EQ(traced[i].outcome, live[i].outcome);
  }

  // A recording is a script and not a byte log, so the comparison below is looser for broken
  // exchanges.
  const std::vector<BusExchange> recorded = DecodeTraceFile(recording.str());
  ASSERT_EQ(recorded.size(), live.size()) << recording.str();
  for (size_t i = 0; i < live.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recorded[i].outcome, live[i].outcome);
    if (live[i].outcome == ExchangeOutcome::broken) {
      // Twelve characters reach just far enough to tell the phase: "in the comma", "in the data "
      // or "in the reply". The byte counts after them are not compared.
      EXPECT_EQ(WhereItStopped(recorded[i]).substr(0, 12), WhereItStopped(live[i]).substr(0, 12));
    } else {
      EXPECT_EQ(recorded[i].received, live[i].received);
      EXPECT_EQ(recorded[i].sent, live[i].sent);
    }
  }
}

// Takes batches from a second thread while the server runs, and checks that nothing is lost,
// repeated or out of order.
TEST(BusDecoder, TheViewTakesBatchesWhileTheServiceRuns) {
  ServerRig rig;
  rig.Add(std::make_unique<EchoDevice>(), {101});
  ExchangeFeed feed;
  // Atomic, so the count is right whichever thread the feed calls back on.
  std::atomic<int> wakeups{0};
  feed.OnFirstQueued([&] { ++wakeups; });
  rig.server->SetFeed(&feed);
  // More than 256, so the first data byte wraps round: message 299 carries 43. The running number
  // tells the two rounds apart.
  constexpr size_t kCount = 300;
  for (size_t i = 0; i < kCount; ++i)
    rig.sim.Queue(Msg(101, 4, 1, 8, {static_cast<uint8_t>(i), 1, 2}));
  // Used without a lock: the view thread has it to itself until the join, and the test thread
  // after that.
  std::vector<BusExchange> seen;
  std::atomic<bool> done{false};
  std::thread view([&] {
    while (!done) {
      for (BusExchange& x : feed.Take())
        seen.push_back(std::move(x));
      std::this_thread::yield();
    }
  });
  rig.Run();
  // Set after Run has returned, so the view keeps taking for as long as exchanges can arrive.
  done = true;
  view.join();
  // Fetches what was queued after the view's last Take; without this the count could fall short.
  for (BusExchange& x : feed.Take())
    seen.push_back(std::move(x));
  ASSERT_EQ(seen.size(), kCount);
  for (size_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(seen[i].number, i + 1);
    ASSERT_EQ(DataOf(seen[i])[0], static_cast<uint8_t>(i));
  }
  // How many wakeups there are depends on how the two threads interleave, so one is the most the
  // test can ask for.
  EXPECT_GE(wakeups, 1);
  EXPECT_EQ(feed.Dropped(), 0u);
}

// Queues five exchanges in a feed that holds two, without taking any in between.
TEST(BusDecoder, TheFeedDropsTheOldestWhenTheViewFallsBehind) {
  ExchangeFeed feed(2);
  int woken = 0;
  feed.OnFirstQueued([&] { ++woken; });
  for (int i = 0; i < 5; ++i) {
    // The three calls make a minimal exchange whose single byte is its index, so the survivors can
    // be recognised.
    feed.MessageBegins();
    feed.Received(static_cast<uint8_t>(i));
    feed.Ended(false, {}, false);
  }
  // The callback fires when the queue goes from empty to filled. The later exchanges, and the ones
  // pushed out, do not fire it again.
  EXPECT_EQ(woken, 1);
  const auto taken = feed.Take();
  ASSERT_EQ(taken.size(), 2u);
  // Of the numbers 1 to 5 the last two remain. Numbering goes on through the drops, so the viewer
  // can see the gap.
  EXPECT_EQ(taken[0].number, 4u);
  EXPECT_EQ(taken[1].received, std::vector<uint8_t>{4});
  EXPECT_EQ(feed.Dropped(), 3u);
  // Take empties the queue, so a second call without new exchanges returns nothing.
  EXPECT_TRUE(feed.Take().empty());
}

}  // namespace
}  // namespace vexil::test
