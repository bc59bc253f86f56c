// SPDX-License-Identifier: GPL-3.0-or-later
// The serial device through the simulated Slotbus, on a pseudo-terminal standing in for the
// line: the option text, the line settings the port gets, the framing of writes and reads, and
// ports that cannot be opened.

#include <gtest/gtest.h>
#include <sys/file.h>

#include <future>
#include <thread>

#include "disk_rig.h"
#include "pty_speed.h"
#include "server/serial/serial_device.h"
#include "server/serial/serial_options.h"
#include "server/serial/serial_termios.h"
#include "server_rig.h"
#include "tests/support/pty_pair.h"

namespace vexil::test {
namespace {

constexpr uint8_t kSerial = device::kSerial;

// Goes out on unit 1, like the writes and reads built below, so the exchanges of one test meet the
// same open. Without arguments for them, the mode is update and the record length is 0, which
// leaves the length to the device.
SimExchange SerialOpen(const std::string& options, uint8_t mode = mode::kUpdate,
                       uint16_t recLen = 0) {
  return OpenMsg(kSerial, 1, mode, options, recLen);
}
SimExchange SerialWrite(const std::string& text) {
  return Cmd(kSerial, command::kWrite, 1, 0, 0, Text(text));
}
SimExchange SerialRead(uint16_t bl) {
  return Cmd(kSerial, command::kRead, 1, 0, bl);
}
std::string ReplyText(int status, const std::string& text) {
  return Reply(status, Text(text));
}

// The two data bytes are the record length, low byte first: 80 arrives as {80, 0}, and an open
// that asks for 20 gets {20, 0}.
const std::string kOpened = Reply(0, {80, 0});  // the default record length
const std::string kWritten = Reply(0);

TEST(SerialOptions, OptionTextSetsPortLineAndFraming) {
  struct Case {
    std::string text;
    std::string port;
    int baud, dataBits;
    StopBits stop;
    Parity parity;
    FlowControl flow;
    SerialReadMode mode;
    SerialLineEnd end;
    int nulls;
  };
  using S = StopBits;
  using P = Parity;
  using F = FlowControl;
  using M = SerialReadMode;
  using E = SerialLineEnd;
  // Absent and unusable values differ for the speed: no B, or an empty one, leaves 19200, while
  // 12345 and 19200X both give 9600. For the other keys a bad value falls back to the default, so
  // D=9 gives 8 and N=99999 gives 0. A dot separates options but also belongs to the value in
  // S=1.5, where splitting at it would lose the half stop bit.
  const Case cases[] = {
      {"", "COM3", 19200, 8, S::one, P::none, F::hardware, M::lines, E::crLf, 0},
      {"#=2.B=9600.P=E.D=7", "COM2", 9600, 7, S::one, P::even, F::hardware, M::lines, E::crLf, 0},
      {"B=12345", "COM3", 9600, 8, S::one, P::none, F::hardware, M::lines, E::crLf, 0},
      {"B=.D=.#=", "COM3", 19200, 8, S::one, P::none, F::hardware, M::lines, E::crLf,
       0},  // no value: absent
      {"D=5.S=1.5.P=MARK.H=X", "COM3", 19200, 5, S::onePointFive, P::mark, F::software, M::lines,
       E::crLf, 0},
      {"S=1.5", "COM3", 19200, 8, S::onePointFive, P::none, F::hardware, M::lines, E::crLf, 0},
      {"S=2.P=S.H=N.B=256000", "COM3", 256000, 8, S::two, P::space, F::none, M::lines, E::crLf, 0},
      {"S=3.D=9.P=Q.H=Q.B=19200X", "COM3", 9600, 8, S::one, P::none, F::hardware, M::lines, E::crLf,
       0},
      {"P=O.T=R.R=C.N=3", "COM3", 19200, 8, S::one, P::odd, F::hardware, M::records, E::cr, 3},
      {"T=W.R=N.N=X", "COM3", 19200, 8, S::one, P::none, F::hardware, M::wait, E::none, 0},
      {"T=C.#=9", "COM9", 19200, 8, S::one, P::none, F::hardware, M::characters, E::crLf, 0},
      {"T=Z.N=99999", "COM3", 19200, 8, S::one, P::none, F::hardware, M::lines, E::crLf, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The "3" is the port used when the text has no usable # option: an empty text gives COM3,
    // while "#=2" gives COM2.
    const SerialOpenOptions o = ParseSerialOptions(c.text, "3");
    EXPECT_EQ(o.portName, c.port);
    EXPECT_EQ(o.line.baud, c.baud);
    EXPECT_EQ(o.line.dataBits, c.dataBits);
    EXPECT_EQ(o.line.stopBits, c.stop);
    EXPECT_EQ(o.line.parity, c.parity);
    EXPECT_EQ(o.line.flow, c.flow);
    EXPECT_EQ(o.readMode, c.mode);
    EXPECT_EQ(o.lineEnd, c.end);
    EXPECT_EQ(o.nullCount, c.nulls);
  }
}

// Without a configured path, COM1 and COM4 become ttyS0 and ttyS3, one lower, and COM5 and COM9
// become ttyUSB0 and ttyUSB4, five lower. A number outside 1 to 9, or none, gives an empty path,
// which the device reports as a missing port.
TEST(SerialOptions, PortNamesMapToDevicePaths) {
  ProgramOptions options;
  // The array counts from 0, so entry 1 belongs to COM2, and its path wins over the built-in
  // /dev/ttyS1.
  options.comDevices[1] = "/dev/serial/by-id/usb-adapter";
  const std::pair<std::string, std::string> cases[] = {
      {"COM1", "/dev/ttyS0"},
      {"COM2", "/dev/serial/by-id/usb-adapter"},
      {"COM4", "/dev/ttyS3"},
      {"COM5", "/dev/ttyUSB0"},
      {"COM9", "/dev/ttyUSB4"},
      {"COM0", ""},
      {"COM10", ""},
      {"COMX", ""},
      {"COM", ""},
  };
  for (const auto& [name, path] : cases)
    EXPECT_EQ(SerialDevicePath(options, name), path) << name;
}

// Each option text twice: as the terminal flags the backend asks for, and as the line settings
// the opened pty reports. A pseudo-terminal keeps 8 data bits and no parity whatever it is
// given, so those two are only seen in what was asked for.
TEST(SerialDevice, OpenGivesThePortItsLineSettings) {
  struct Case {
    std::string options;
    int port;  // the COM number the pty is mapped to
    int baud;
    tcflag_t size;
    tcflag_t parity;  // PARENB, PARODD and CMSPAR
    bool twoStop, rtsCts, xonXoff;
  };
  // Termios has a single flag for more than one stop bit, so S=1.5 expects CSTOPB just as S=2
  // does. Mark and space parity both need CMSPAR with PARENB; PARODD tells them apart, set for
  // mark and clear for space.
  const Case cases[] = {
      {"#=2.B=9600.P=E.D=7", 2, 9600, CS7, PARENB, false, true, false},
      {"", 4, 19200, CS8, 0, false, true, false},  // 4: the ComPort setting below
      {"#=4.B=12345", 4, 9600, CS8, 0, false, true, false},
      {"#=1.B=115200.P=O.S=2.H=X", 1, 115200, CS8, PARENB | PARODD, true, false, true},
      {"#=1.B=14400.D=5.S=1.5.H=N", 1, 14400, CS5, 0, true, false, false},
      {"#=1.B=256000.P=MARK", 1, 256000, CS8, PARENB | PARODD | CMSPAR, false, true, false},
      {"#=1.P=SPACE.D=6", 1, 19200, CS6, PARENB | CMSPAR, false, true, false},
  };
  // Masks the parity flags out of c_cflag, so that a flag wrongly left set fails the comparison as
  // well as a missing one.
  constexpr tcflag_t kParity = PARENB | PARODD | CMSPAR;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    termios asked{};
    bool customRate = false;
    std::string reason;
    ASSERT_TRUE(MakeTermios(ParseSerialOptions(c.options, "4").line, asked, customRate, reason));
    EXPECT_EQ(asked.c_cflag & CSIZE, c.size);
    EXPECT_EQ(asked.c_cflag & kParity, c.parity);

    PtyPair pty;
    DiskRig rig;
    rig.options.comPort = "4";
    // COM numbers start at 1 and the array at 0: COM4 is entry 3. The case with empty options
    // reaches this entry only through comPort.
    rig.options.comDevices[static_cast<size_t>(c.port - 1)] = pty.Path();
    rig.Queue(SerialOpen(c.options));
    // Stops the test if the open fails, because the settings read below would then be the pty's
    // own and not the device's.
    ASSERT_EQ(rig.Run(), std::vector<std::string>{kOpened}) << rig.status.str();
    const termios t = pty.Settings();
    // The speed is read as a plain number, since 14400 and 256000 have no constant in the C
    // library's termios to compare with.
    EXPECT_EQ(OutputSpeed(pty.Slave()), c.baud);
    // PARENB is left out on both sides because the pty drops it; PARODD and CMSPAR are still
    // reported as they were set.
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parity & (PARODD | CMSPAR));
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStop);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rtsCts);
    // Software flow control needs both directions, so a port with just one of IXON and IXOFF
    // counts as not having it.
    EXPECT_EQ((t.c_iflag & IXON) != 0 && (t.c_iflag & IXOFF) != 0, c.xonXoff);
  }
}

TEST(SerialDevice, WritesAndReadsAreFramedAsTheOpenSays) {
  struct Case {
    std::string name;
    std::string options;
    std::string onLine;  // put on the line before the exchanges
    std::vector<SimExchange> exchanges;
    std::vector<std::string> replies;  // after the open's
    std::string sent;                  // what reached the line
  };
  // Built by count, because a string made from the literal "\0" would stop at the zero and be
  // empty.
  const std::string z(1, '\0');
  // The zero bytes follow a line end, so with R=N the N=2 sends none and two writes run together
  // as ABC. In record mode a read is filled with blanks to the buffer length: ABC and seven blanks
  // for 10. What a short read leaves stays for the next one: ABCD read with 2 gives AB, then CD. A
  // last line without a line feed, like DE, is still answered once the line goes quiet.
  const Case cases[] = {
      {"line end and zero bytes",
       "N=3",
       "",
       {SerialWrite("HELLO")},
       {kWritten},
       "HELLO\r\n" + z + z + z},
      {"carriage return only", "R=C.N=1", "", {SerialWrite("AB")}, {kWritten}, "AB\r" + z},
      {"no line end",
       "R=N.N=2",
       "",
       {SerialWrite("AB"), SerialWrite("C")},
       {kWritten, kWritten},
       "ABC"},
      {"a record padded with blanks",
       "T=R",
       "ABC\r\n",
       {SerialRead(10)},
       {ReplyText(0, "ABC       ")},
       ""},
      {"lines drop carriage returns",
       "",
       "AB\rC\nDE",
       {SerialRead(10), SerialRead(10)},
       {ReplyText(0, "ABC"), ReplyText(0, "DE")},
       ""},
      {"a line cut to the buffer",
       "T=L",
       "ABCD\n",
       {SerialRead(2), SerialRead(9)},
       {ReplyText(0, "AB"), ReplyText(0, "CD")},
       ""},
      {"characters as they come",
       "T=C",
       "AB\r\nCDEFG",
       {SerialRead(5), SerialRead(9)},
       {ReplyText(0, "AB\r\nC"), ReplyText(0, "DEFG")},
       ""},
      {"characters of a quiet line", "T=C", "", {SerialRead(5)}, {ReplyText(0, "")}, ""},
      {"wait, then what follows",
       "T=W",
       "XYZW",
       {SerialRead(3), SerialRead(3)},
       {ReplyText(0, "XYZ"), ReplyText(0, "W")},
       ""},
      {"wait without room", "T=W", "", {SerialRead(0)}, {ReplyText(0, "")}, ""},
      {"status", "", "", {Cmd(kSerial, command::kStatus, 1)}, {Reply(0, {0})}, ""},
      {"closed by the bus",
       "",
       "A",
       {Cmd(device::kCloseAll, 0), SerialRead(5), SerialWrite("X"),
        Cmd(kSerial, command::kClose, 1), Cmd(kSerial, command::kClose, 1)},
       {Reply(0), Reply(4), Reply(4), Reply(0), Reply(4)},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair pty;
    DiskRig rig;
    rig.options.comDevices[0] = pty.Path();
    // The bytes are on the line before the open is served, so the reads below also prove that
    // opening a port does not throw away waiting input.
    pty.Send(c.onLine);
    rig.Queue(SerialOpen(c.options));
    for (const SimExchange& e : c.exchanges)
      rig.Queue(e);
    // Each case opens with the default mode and no record length, so the same open reply comes
    // first and the tables list just the rest.
    std::vector<std::string> expected{kOpened};
    expected.insert(expected.end(), c.replies.begin(), c.replies.end());
    EXPECT_EQ(rig.Run(), expected) << rig.status.str();
    EXPECT_EQ(pty.Received(), c.sent);
  }
}

// The default of 80 is answered just for plain output with no length given. A length of 20 is
// kept, and append or relative mode with no length answers 0. The opens follow each other without
// a close, so a repeated open must succeed too.
TEST(SerialDevice, OpenAnswersTheRecordLengthItWillUse) {
  PtyPair pty;
  DiskRig rig;
  rig.options.comDevices[0] = pty.Path();
  rig.Queue(SerialOpen("", mode::kOutput, 0));
  rig.Queue(SerialOpen("", mode::kOutput, 20));
  rig.Queue(SerialOpen("", mode::kAppend, 0));
  rig.Queue(SerialOpen("", mode::kOutput | mode::kRelative, 0));
  EXPECT_EQ(rig.Run(), (std::vector<std::string>{kOpened, Reply(0, {20, 0}), Reply(0, {0, 0}),
                                                 Reply(0, {0, 0})}));
}

TEST(SerialDevice, APortThatCannotBeOpenedAnswersNotOpen) {
  PtyPair busy;
  // A flock belongs to the open file description, so the device's own open of the same path
  // conflicts with this one even inside one process. LOCK_NB makes a failure return at once
  // instead of hanging the test.
  ASSERT_EQ(::flock(busy.Slave(), LOCK_EX | LOCK_NB), 0);
  const std::pair<std::string, std::string> cases[] = {
      {"/nonexistent/ttyS9", "No such file"},
      {"/dev/null", "not a serial port"},
      {busy.Path(), "in use by another program"},
      {"", "no such serial port"},  // "#=X" names no port at all
  };
  for (const auto& [path, why] : cases) {
    SCOPED_TRACE(path);
    DiskRig rig;
    rig.options.comDevices[0] = path;
    rig.Queue(SerialOpen(path.empty() ? "#=X" : "#=1"));
    rig.Queue(SerialWrite("HELLO"));
    rig.Queue(SerialRead(10));
    rig.Queue(Cmd(kSerial, command::kClose, 1));
    // The failed open still carries the record length beside status 4, and the later exchanges get
    // the bare status. The close fails too, unlike the first close after a close-all, which
    // answers 0.
    EXPECT_EQ(rig.Run(),
              (std::vector<std::string>{Reply(4, {80, 0}), Reply(4), Reply(4), Reply(4)}));
    // The reply has no room for the cause, so the user learns it from the host's status text.
    EXPECT_NE(rig.status.str().find(why), std::string::npos) << rig.status.str();
  }
}

// A virtual port takes what it can carry: the open succeeds and the user hears once which of
// the settings the pseudo-terminal leaves out.
TEST(SerialDevice, AVirtualPortOpensWithoutTheSettingsItCannotCarry) {
  const std::pair<std::string, std::string> cases[] = {
      {"D=7.P=E.S=1", "COM1: the virtual port ignores 7 data bits and even parity"},
      {"D=7.P=O.S=2", "COM1: the virtual port ignores 7 data bits and odd parity"},
      {"D=8.P=N.S=1", ""},
  };
  for (const auto& [options, said] : cases) {
    SCOPED_TRACE(options);
    PtyPair pty;
    DiskRig rig;
    rig.options.comDevices[0] = pty.Path();
    // The port is named in each text so that the message begins with COM1 whatever the default
    // port is.
    rig.Queue(SerialOpen("#=1." + options));
    rig.Queue(SerialWrite("HELLO"));
    // Opens again with the same settings and no close between, which would repeat the message if
    // it were tied to each open.
    rig.Queue(SerialOpen("#=1." + options));
    EXPECT_EQ(rig.Run(), (std::vector<std::string>{kOpened, kWritten, kOpened}));
    EXPECT_EQ(pty.Received(), "HELLO\r\n");
    const std::string status = rig.status.str();
    if (said.empty()) {
      EXPECT_EQ(status.find("ignores"), std::string::npos) << status;
    } else {
      const size_t at = status.find(said);
      EXPECT_NE(at, std::string::npos) << status;
      // The search resumes one past the first hit. If there was no hit, npos + 1 wraps to 0 and
      // this check passes, leaving the failure to the line above.
      EXPECT_EQ(status.find(said, at + 1), std::string::npos) << status;  // said once
    }
  }
  // A real port that refuses settings fails the open with a text of the same words.
  LineSettings s;
  // Every field is set away from its default, yet a description names just the settings in its
  // list. Several are joined by commas, with "and" before the last.
  s.dataBits = 7;
  s.parity = Parity::space;
  s.stopBits = StopBits::onePointFive;
  s.flow = FlowControl::software;
  EXPECT_EQ(DescribeSettings(s, {LineSetting::dataBits}), "7 data bits");
  EXPECT_EQ(DescribeSettings(s, {LineSetting::parity, LineSetting::stopBits, LineSetting::flow}),
            "space parity, 1.5 stop bits and XON/XOFF flow control");
}

// The line's other side goes away after the first write; a socat-like bridge starts again with
// a new terminal behind the same name.
class HangUpAfterFirstWrite final : public SerialPort {
 public:
  // Keeps references to both terminals, so they must outlive this port and the device that owns
  // it. The real port does the work; only Write adds something.
  HangUpAfterFirstWrite(PtyPair& first, PtyPair& second, std::filesystem::path link)
      : port_(MakeSerialPort()), first_(first), second_(second), link_(std::move(link)) {}
  bool Open(const std::string& path, const LineSettings& s) override {
    return port_->Open(path, s);
  }
  std::string Ignored() const override { return port_->Ignored(); }
  bool HungUp() const override { return port_->HungUp(); }
  bool IsOpen() const override { return port_->IsOpen(); }
  void Close() override { port_->Close(); }
  void ClearBuffers() override { port_->ClearBuffers(); }
  bool Write(std::span<const uint8_t> bytes) override {
    // The bytes go out first, so the first write succeeds and the loss shows up at the exchange
    // after it.
    const bool written = port_->Write(bytes);
    if (!hungUp_) {
      hungUp_ = true;
      // Collected before the hang-up, so the test can still check later what the first terminal
      // got.
      received_ = first_.Received();
      first_.HangUp();
      // create_symlink fails when the name exists, so the old link has to go first. From here the
      // unchanged path leads to the second terminal.
      std::filesystem::remove(link_);
      std::filesystem::create_symlink(second_.Path(), link_);
    }
    return written;
  }
  std::optional<uint8_t> ReadByte(std::chrono::milliseconds t) override {
    return port_->ReadByte(t);
  }
  std::string Reason() const override { return port_->Reason(); }
  const std::string& FirstReceived() const { return received_; }

 private:
  std::unique_ptr<SerialPort> port_;
  PtyPair& first_;
  PtyPair& second_;
  std::filesystem::path link_;
  // Makes the hang-up happen once; writes after it, such as THREE to the second terminal, just
  // pass through.
  bool hungUp_ = false;
  std::string received_;
};

TEST(SerialDevice, AfterTheOtherSideHangsUpThePortIsNotOpenUntilTheHandheldOpensIt) {
  PtyPair first, second;
  TempDir dir;
  const std::filesystem::path link = dir / "ttyV0";
  std::filesystem::create_symlink(first.Path(), link);
  ServerRig rig;
  rig.options.comDevices[1] = link.string();
  auto port = std::make_unique<HangUpAfterFirstWrite>(first, second, link);
  // Taken before the port moves into the device, which the rig then keeps alive, so the reference
  // holds until the end of the test.
  HangUpAfterFirstWrite& watched = *port;
  rig.Add(std::make_unique<SerialDevice>(rig.server->Context(), std::move(port)), {kSerial});
  // ONE is written and the other side hangs up. TWO and both reads then answer 4, although the
  // link already leads to a working terminal, while the status query still answers 0. Only the
  // second open follows the link, and THREE arrives there.
  for (const SimExchange& e : {SerialOpen("#=2.T=C"), SerialWrite("ONE"), SerialWrite("TWO"),
                               SerialRead(10), SerialRead(10), Cmd(kSerial, command::kStatus, 1),
                               SerialOpen("#=2.T=C"), SerialWrite("THREE")})
    rig.sim.Queue(e);
  EXPECT_EQ(rig.Run(), (std::vector<std::string>{kOpened, kWritten, Reply(4), Reply(4), Reply(4),
                                                 Reply(0, {0}), kOpened, kWritten}));
  EXPECT_EQ(rig.sim.ViolationText(), "");
  EXPECT_EQ(watched.FirstReceived(), "ONE\r\n");
  EXPECT_EQ(second.Received(), "THREE\r\n");
  const std::string status = rig.status.str();
  const size_t at = status.find("COM2: the other side hung up");
  EXPECT_NE(at, std::string::npos) << status;
  // Three exchanges failed on the lost port, yet the user is told once.
  EXPECT_EQ(status.find("COM2: the other side hung up", at + 1), std::string::npos) << status;
}

// In wait mode a read has no time limit of its own, so the simulated handheld gives up first and
// sees silence. The status query after it shows that the service took up the next exchange and the
// port is still usable.
TEST(SerialDevice, AWaitOnAQuietLineEndsWhenTheHandheldLetsGo) {
  PtyPair pty;
  DiskRig rig;
  rig.options.comDevices[0] = pty.Path();
  rig.Queue(SerialOpen("T=W"));
  rig.Queue(SerialRead(10));
  rig.Queue(Cmd(kSerial, command::kStatus, 1));
  const std::vector<std::string> out = rig.Run();
  EXPECT_EQ(out, (std::vector<std::string>{kOpened, "silent", Reply(0, {0})}));
  EXPECT_NE(rig.status.str().find(kBavLostWait), std::string::npos) << rig.status.str();
}

TEST(SerialDevice, AStopEndsAWaitForTheFirstByte) {
  PtyPair pty;
  SimConfig config = ServerSimConfig();
  // With this patience the handheld cannot end the wait, so a finished service can only be due to
  // Terminate.
  config.timing.patience = std::chrono::hours(24 * 365);  // a handheld that never gives up
  ServerRig rig(config);
  rig.options.comDevices[0] = pty.Path();
  rig.Add(std::make_unique<SerialDevice>(rig.server->Context(), MakeSerialPort()), {kSerial});
  rig.sim.Queue(SerialOpen("T=W"));
  rig.sim.Queue(SerialRead(10));
  // Started by hand, because Run would wait for the end of a script that the read never lets
  // finish.
  rig.server->Start();
  // Waits for the open's outcome, at most 500 times 10 ms or 5 seconds, so a stuck open cannot
  // hang the test here.
  for (int i = 0; i < 500 && rig.sim.Outcomes().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // well into the wait
  rig.server->Terminate();
  // WaitFor has no time limit, so it runs on another thread where the test can give it 5 seconds
  // and still go on.
  auto ended = std::async(std::launch::async, [&] { rig.server->WaitFor(); });
  const bool stopped = ended.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!stopped) pty.Send("X");  // lets a wait that ignores the stop go, so the test can end
  ended.wait();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(rig.server->Proc().Exchanges(), 1u);  // the read was never answered
}

}  // namespace
}  // namespace vexil::test
