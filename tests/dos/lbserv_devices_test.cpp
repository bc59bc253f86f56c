// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "dos/lbserv/prt.h"
#include "dos/lbserv/server.h"
#include "dos/lbserv/terminal.h"
#include "dos/lbserv/video.h"
#include "tests/dos/lbserv_test_util.h"
#include "tests/support/support.h"

namespace vexil::lbserv {
namespace {

using test::Msg;
using test::OpenData;
using test::OpenRecLen;
using vexil::test::ReadText;
using vexil::test::TempDir;
using vexil::test::WriteText;

// A file descriptor on a file of the test's folder.
class Fd {
 public:
  // The mode 0644 matters when flags holds O_CREAT; a plain read-only open ignores it.
  Fd(const std::string& path, int flags) : fd_(::open(path.c_str(), flags, 0644)) {}
  ~Fd() { ::close(fd_); }
  int get() const { return fd_; }
  // Seeking by 0 from the current position moves nothing and returns the offset. Since the same
  // descriptor is handed to the Keyboard, the offset counts the key bytes consumed so far.
  off_t Offset() const { return ::lseek(fd_, 0, SEEK_CUR); }

 private:
  int fd_;
};

// Drives a ScreenDevice through messages alone and watches it from three sides: the bytes written
// to the file "screen", the display's model of the screen, and how far the file "keys" has been
// read.
class ScreenTest : public ::testing::Test {
 protected:
  // The device answers in the message it is given, so the copy returned here carries the reply
  // status and data.
  Message Run(uint8_t cc, uint8_t lun, uint16_t bl, const std::string& data = {}) {
    Message m = Msg(45, cc, lun, bl, data);
    device_.Handle(m);
    return m;
  }
  std::string Shown() { return ReadText(dir_ / "screen"); }

  TempDir dir_;
  // The members are initialized in the order of their declaration, so the comma expression puts
  // the three keys on disk before keys_ opens the file read-only. Moved below keys_, it would
  // leave that open without a file.
  bool keysWritten_ = (WriteText(dir_ / "keys", "abc"), true);
  Fd out_{(dir_ / "screen").string(), O_WRONLY | O_CREAT | O_TRUNC};
  Fd keys_{(dir_ / "keys").string(), O_RDONLY};
  Display display_{out_.get()};
  Keyboard keyboard_{keys_.get()};
  uint8_t flags_ = kFlagTopOfForm;
  // Built last, from the members above it. With the final argument false the option R=X is refused
  // with status 1; MiniScreenTest passes true and opens with that same option.
  ScreenDevice device_{display_, keyboard_, flags_, false};
};

// The first eleven rows each break one thing: the buffer length, the mode bits or the option text.
// "R=C," shows that a trailing comma spoils an otherwise good list.
TEST_F(ScreenTest, OpenChecksAndOptions) {
  struct Case {
    uint16_t bl;
    uint8_t mode;
    const char* options;
    uint8_t status;
  } cases[] = {
      {3, mode::kOutput, "", 12},
      {4, mode::kInput, "", 21},
      {4, 0, "", 19},
      {4, mode::kUpdate, "", 22},
      {4, mode::kOutput | mode::kRelative, "", 17},
      {4, mode::kOutput | mode::kInternal, "", 23},
      {4, mode::kOutput, "R=X", 1},
      {4, mode::kOutput, "Q=Y", 1},
      {4, mode::kOutput, "R", 1},
      {4, mode::kOutput, "R=", 1},
      {4, mode::kOutput, "R=C,", 1},
      {4, mode::kOutput, "R=L,P=N", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Message m = Run(0, 1, c.bl, OpenData(0, c.mode, c.options));
    EXPECT_EQ(m.returnStatus, c.status);
    // Just the last row gets here. Its requested length of 0 comes back as 80, a second open meets
    // the device already open (5), and the close leaves it closed for the two checks after the
    // loop.
    if (c.status == 0) {
      EXPECT_EQ(OpenRecLen(m), 80);
      EXPECT_EQ(Run(0, 1, 4, OpenData(0, mode::kOutput, "")).returnStatus, 5);
      EXPECT_EQ(Run(1, 1, 0).returnStatus, 0);
    }
  }
  // On a closed screen both the close and the write are answered with 4.
  EXPECT_EQ(Run(1, 1, 0).returnStatus, 4);
  EXPECT_EQ(Run(4, 1, 0, "x").returnStatus, 4);
}

TEST_F(ScreenTest, CarriageReturnOnlyAndAPauseAfterEvery24Lines) {
  ASSERT_EQ(Run(0, 1, 4, OpenData(40, mode::kOutput, "R=C,P=Y")).returnStatus, 0);
  for (int i = 1; i <= 23; ++i)
    ASSERT_EQ(Run(4, 1, 0, "L").returnStatus, 0);
  EXPECT_EQ(keys_.Offset(), 0);
  Run(4, 1, 0, "L");
  EXPECT_EQ(keys_.Offset(), 1);
  for (int i = 1; i <= 24; ++i)
    Run(4, 1, 0, "L");
  EXPECT_EQ(keys_.Offset(), 2);
  // With R=C a record ends in a bare CR, and the pauses themselves add nothing to the output: 48
  // times "L\r".
  EXPECT_EQ(Shown(), [] {
    std::string s;
    for (int i = 0; i < 48; ++i)
      s += "L\r";
    return s;
  }());
}

// Empty options mean CR LF after each record and no pause, so 30 lines pass without a key being
// read.
TEST_F(ScreenTest, DefaultLineEndNoPauseAndCloseAll) {
  ASSERT_EQ(Run(0, 1, 4, OpenData(0, mode::kOutput, "")).returnStatus, 0);
  for (int i = 0; i < 30; ++i)
    Run(4, 1, 0, "ROW");
  EXPECT_EQ(keys_.Offset(), 0);
  EXPECT_EQ(Shown().substr(0, 10), "ROW\r\nROW\r\n");
  // 30 lines on 25 rows: the screen has scrolled.
  EXPECT_EQ(display_.Model().At(0, 23, 0).ch, 'R');
  // Each record ends with its own line feed, so the cursor waits on the empty bottom row 24 while
  // the last "ROW" stands on row 23.
  EXPECT_EQ(display_.Model().CursorRow(0), 24);
  // Command 255 asks for no reply, yet it has effects: the open flag is cleared and the screen is
  // blank afterwards.
  EXPECT_EQ(Run(255, 0, 0).returnStatus, kNoReplyStatus);
  EXPECT_EQ(flags_ & kFlagScreenOpen, 0);
  EXPECT_EQ(display_.Model().At(0, 0, 0).ch, ' ');
  EXPECT_EQ(Run(10, 0, 0).returnStatus, 10);
  EXPECT_EQ(Run(7, 0, 0).returnStatus, 13);
}

TEST(MiniScreenTest, ControlRecordPlacesTheCursorThenWritesItsText) {
  TempDir dir;
  Fd out((dir / "screen").string(), O_WRONLY | O_CREAT | O_TRUNC);
  // Reading /dev/null gives end of file at once, so a key wait could not hang this test.
  Fd keys("/dev/null", O_RDONLY);
  Display display(out.get());
  Keyboard keyboard(keys.get());
  uint8_t flags = kFlagTopOfForm;
  ScreenDevice device(display, keyboard, flags, true);
  Message open = Msg(45, 0, 1, 4, OpenData(0, mode::kOutput, "R=X"));
  device.Handle(open);
  ASSERT_EQ(open.returnStatus, 0);

  // The length 15 is given because the record holds zero bytes, at which a plain C string would
  // end. The first ten bytes are the control part: byte 6 is the row (5), byte 7 the column (0x0A
  // = 10) and byte 8 the service (2). HELLO follows as text.
  Message rec = Msg(45, 4, 1, 0, std::string("\x1B\x24\x24\x00\x00\x00\x05\x0A\x02\x00HELLO", 15));
  device.Handle(rec);
  EXPECT_EQ(rec.returnStatus, 0);
  const ScreenModel& m = display.Model();
  std::string row5;
  for (int col = 10; col < 15; ++col)
    row5 += static_cast<char>(m.At(0, 5, col).ch);
  EXPECT_EQ(row5, "HELLO");
  EXPECT_EQ(m.At(0, 5, 9).ch, ' ');
  // LF then CR after the record.
  EXPECT_EQ(m.CursorRow(0), 6);
  EXPECT_EQ(m.CursorCol(0), 0);
  // Placing the cursor changes the model but sends nothing to the output, which holds the text and
  // the line end alone.
  EXPECT_EQ(ReadText(dir / "screen"), "HELLO\n\r");

  // Scroll up (service 6) of the whole screen blanks it; a record shorter than 10 bytes is text.
  Message clear = Msg(45, 4, 1, 0, std::string("\x1B$\x00\x07\x00\x00\x18\x4F\x06\x00", 10));
  // Here byte 8 is service 6 and byte 9 a count of 0, with 0x18 and 0x4F giving the lower right
  // corner: row 24, column 79. The record has no text, but its line end still moves the cursor
  // from row 6 to row 7.
  device.Handle(clear);
  EXPECT_EQ(m.At(0, 5, 10).ch, ' ');
  Message shortRec = Msg(45, 4, 1, 0, "\x1B$AB");
  device.Handle(shortRec);
  // Taken as text, the four bytes fill row 7 from column 0: the escape character, '$', then 'A' in
  // column 2.
  EXPECT_EQ(m.At(0, 7, 2).ch, 'A');
}

TEST(VideoServicesTest, ModeScrollPageAndCursorShape) {
  TempDir dir;
  Fd out((dir / "screen").string(), O_WRONLY | O_CREAT | O_TRUNC);
  Display display(out.get());
  ScreenModel& m = display.Model();
  // The arguments follow the order of the register list, and those left out are 0.
  auto call = [&display](uint8_t ah, uint8_t al, uint8_t bh = 0, uint8_t ch = 0, uint8_t cl = 0,
                         uint8_t dh = 0, uint8_t dl = 0) {
    display.VideoService({ah, al, bh, ch, cl, dh, dl});
  };
  call(0, 1);  // 40 columns
  EXPECT_EQ(m.Cols(), 40);
  display.Out(std::string(41, 'w'));
  EXPECT_EQ(m.At(0, 1, 0).ch, 'w');  // the 41st character wrapped
  call(0, 3);
  EXPECT_EQ(m.Cols(), 80);
  EXPECT_EQ(m.At(0, 0, 0).ch, ' ');

  display.Out("ROW0\r\nROW1");
  // The window runs from row 0, column 0 to row 24, column 79. ROW0 moves to row 1 and ROW1 to row
  // 2, while the freed row 0 is filled with blanks in attribute 0x1E.
  call(7, 1, 0x1E, 0, 0, 24, 79);  // scroll down one line with a new attribute
  EXPECT_EQ(m.At(0, 0, 0), (Cell{' ', 0x1E}));
  EXPECT_EQ(m.At(0, 1, 0).ch, 'R');
  EXPECT_EQ(m.At(0, 2, 3).ch, '1');
  // The window covers rows 1 to 2 and columns 0 to 1. Scrolling it by 2, its full height, leaves
  // nothing of it, so "RO" goes while the 'W' in column 2 stays.
  call(6, 2, 0x07, 1, 0, 2, 1);  // scroll up a small window: blanked, the rest kept
  EXPECT_EQ(m.At(0, 1, 0).ch, ' ');
  EXPECT_EQ(m.At(0, 1, 2).ch, 'W');
  EXPECT_EQ(m.At(0, 2, 3).ch, '1');

  call(5, 1);  // page 1 is shown and written; page 0 keeps its text
  display.Out("P1");
  EXPECT_EQ(m.At(1, 0, 0).ch, 'P');
  EXPECT_EQ(m.At(0, 1, 2).ch, 'W');
  // The third argument names the page, here 0, though page 1 is the one shown. Page 1 keeps its
  // cursor in column 2, where writing "P1" left it.
  call(2, 0, 0, 0, 0, 3, 4);  // the cursor of page 0 moves, not that of page 1
  EXPECT_EQ(m.CursorRow(0), 3);
  EXPECT_EQ(m.CursorCol(0), 4);
  EXPECT_EQ(m.CursorCol(1), 2);

  call(1, 0, 0, 0x20, 0x00);  // hidden cursor
  EXPECT_EQ(m.CursorStart(), 0x20);
  display.BlockCursor();
  EXPECT_EQ(m.CursorStart(), 0);
  EXPECT_EQ(m.CursorEnd(), 7);
  call(0, 1);
  ASSERT_TRUE(AppendSnapshot(m, (dir / "TRNG.SCN").string()));
  std::string snap = ReadText(dir / "TRNG.SCN");
  // The snapshot follows the current width: 25 rows of 40 characters plus a newline make 1025
  // bytes, and the separator line adds 41.
  EXPECT_EQ(snap.size(), 25 * 41 + 41u);
  EXPECT_EQ(snap.substr(25 * 41), std::string(40, '\xFE') + "\n");
}

TEST(SnapshotTest, AppendsRowsAndASeparator) {
  TempDir dir;
  ScreenModel screen;
  screen.Write("TOP\r\n");
  screen.SetCursor(0, 24, 78);
  screen.Put('Z');
  const std::string file = (dir / "TRNG.SCN").string();
  ASSERT_TRUE(AppendSnapshot(screen, file));
  ASSERT_TRUE(AppendSnapshot(screen, file));
  // Rows are padded with blanks to the full width: 3 letters and 77 spaces make 80.
  std::string one = "TOP" + std::string(77, ' ') + "\n";
  for (int i = 1; i < 24; ++i)
    one += std::string(80, ' ') + "\n";
  one += std::string(78, ' ') + "Z \n" + std::string(80, '\xFE') + "\n";
  // The second call adds a whole snapshot after the first instead of replacing it.
  EXPECT_EQ(ReadText(file), one + one);
  // A file whose folder does not exist is reported as false; the folder is not created.
  EXPECT_FALSE(AppendSnapshot(screen, (dir / "no" / "such" / "dir").string()));
}

// Sends the output of printer 0 to a file through VEXIL_PRN0. The tests build their own devices,
// because the flags and the port setup differ from one to the next.
class PrinterTest : public ::testing::Test {
 protected:
  // dir_ already exists when this body runs, so Printout() gives a usable path.
  PrinterTest() { setenv("VEXIL_PRN0", Printout().c_str(), 1); }
  // The environment belongs to the whole process; left set, the variable would reach later tests
  // and point into a deleted folder.
  ~PrinterTest() override { unsetenv("VEXIL_PRN0"); }

  std::string Printout() const { return (dir_ / "printout").string(); }
  Message Run(PrinterDevice& device, uint8_t cc, const std::string& data = {}) {
    Message m = Msg(14, cc, 1, 4, data);
    device.Handle(m);
    return m;
  }
  // The printer number picks its port from the list, so printer 1 sits on 0x278. The link port is
  // passed separately to let a test make the two collide.
  PrinterSetup Setup(uint8_t prn, uint16_t link) const {
    return {prn, link, {0x378, 0x278}, false};
  }

  TempDir dir_;
};

TEST_F(PrinterTest, FormFeedAfterEvery60LinesAndAtCloseAfterSomeLines) {
  uint8_t flags = kFlagTopOfForm;
  PrinterDevice device(flags, Setup(0, 0x278));
  Message open = Run(device, 0, OpenData(0, mode::kOutput, ""));
  ASSERT_EQ(open.returnStatus, 0);
  EXPECT_EQ(OpenRecLen(open), 80);
  // 70 lines fill one page of 60, which ends in a form feed, and leave 10 on the next, which the
  // close ends with another.
  for (int i = 0; i < 70; ++i)
    ASSERT_EQ(Run(device, 4, "P").returnStatus, 0);
  ASSERT_EQ(Run(device, 1).returnStatus, 0);
  std::string line = "P\r\n";
  std::string expected;
  for (int i = 0; i < 60; ++i)
    expected += line;
  expected += "\f";
  for (int i = 0; i < 10; ++i)
    expected += line;
  expected += "\f";
  EXPECT_EQ(ReadText(Printout()), expected);

  // Closing after no line prints nothing more.
  ASSERT_EQ(Run(device, 0, OpenData(0, mode::kOutput, "R=L")).returnStatus, 0);
  ASSERT_EQ(Run(device, 1).returnStatus, 0);
  // The printout is unchanged, so a page on which nothing was printed gets no form feed at the
  // close.
  EXPECT_EQ(ReadText(Printout()), expected);
  EXPECT_EQ(Run(device, 1).returnStatus, 4);
}

TEST_F(PrinterTest, NoSkipAndNoLineEnd) {
  uint8_t flags = 0;
  PrinterDevice device(flags, Setup(0, 0x278));
  ASSERT_EQ(Run(device, 0, OpenData(0, mode::kOutput, "R=N")).returnStatus, 0);
  for (int i = 0; i < 3; ++i)
    Run(device, 4, "ab");
  ASSERT_EQ(Run(device, 1).returnStatus, 0);
  // R=N runs the three records together, and the close supplies the single CR LF that ends the
  // line. Without kFlagTopOfForm no form feed follows.
  EXPECT_EQ(ReadText(Printout()), "ababab\r\n");
  // The screen takes the option P, but the printer refuses it with 1.
  EXPECT_EQ(Run(device, 0, OpenData(0, mode::kOutput, "P=Y")).returnStatus, 1);
}

TEST_F(PrinterTest, PrinterOnTheLinkPortAndPrinterNotReady) {
  uint8_t flags = kFlagTopOfForm;
  // Printer 1 and the link are both on 0x278, so the open is refused with 80 before any output is
  // made.
  PrinterDevice same(flags, Setup(1, 0x278));
  EXPECT_EQ(Run(same, 0, OpenData(0, mode::kOutput, "")).returnStatus, 80);
  // With kFlagNoPortCheck the same collision is let through. The fixture sets VEXIL_PRN0 alone, so
  // printer 1 needs its own variable here.
  uint8_t unchecked = kFlagTopOfForm | kFlagNoPortCheck;
  setenv("VEXIL_PRN1", Printout().c_str(), 1);
  PrinterDevice pc(unchecked, Setup(1, 0x278));
  EXPECT_EQ(Run(pc, 0, OpenData(0, mode::kOutput, "")).returnStatus, 0);
  unsetenv("VEXIL_PRN1");

  PrinterDevice mini(flags, {0, 0x378, {0x378}, true});
  EXPECT_EQ(Run(mini, 0, OpenData(0, mode::kOutput, "")).returnStatus, 80);

  // Replaces the value set by the constructor with a path in a missing folder. The open fails with
  // 6 and must not leave the printer marked open.
  setenv("VEXIL_PRN0", (dir_ / "no" / "such" / "printer").c_str(), 1);
  PrinterDevice missing(flags, Setup(0, 0x278));
  EXPECT_EQ(Run(missing, 0, OpenData(0, mode::kOutput, "")).returnStatus, 6);
  EXPECT_EQ(flags & kFlagPrinterOpen, 0);
}

TEST_F(PrinterTest, CommandPrinterReceivesThePrintout) {
  // A leading '|' makes the rest of the value a command that receives the printout on its standard
  // input.
  setenv("VEXIL_PRN0", ("|cat > " + Printout()).c_str(), 1);
  uint8_t flags = kFlagTopOfForm;
  {
    PrinterDevice device(flags, Setup(0, 0x278));
    ASSERT_EQ(Run(device, 0, OpenData(0, mode::kOutput, "R=C")).returnStatus, 0);
    Run(device, 4, "VIA PIPE");
    ASSERT_EQ(Run(device, 1).returnStatus, 0);
  }
  // A record ended by a bare CR gets no form feed at the close, even though kFlagTopOfForm is set.
  EXPECT_EQ(ReadText(Printout()), "VIA PIPE\r");
}

}  // namespace
}  // namespace vexil::lbserv
