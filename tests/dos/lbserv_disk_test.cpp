// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "dos/lbserv/disk.h"
#include "dos/lbserv/mini_disk.h"
#include "server/versions.h"
#include "tests/dos/lbserv_test_util.h"
#include "tests/support/support.h"

namespace vexil::lbserv {
namespace {

using test::Msg;
using test::OpenData;
using test::OpenRecLen;
using test::ReplyData;
using vexil::test::ReadText;
using vexil::test::TempDir;
using vexil::test::WriteText;

// Runs a DiskDevice fenced to a temporary folder. The file tests check both sides: the reply to
// each command and the bytes that end up on disk.
class DiskTest : public ::testing::Test {
 protected:
  // Sends one command and returns the message with its reply.
  Message Run(uint8_t dc, uint8_t cc, uint8_t lun, uint16_t bl, const std::string& data = {}) {
    // The device writes its answer into this message, so the returned copy holds both the status
    // and the reply data.
    Message m = Msg(dc, cc, lun, bl, data);
    disk_.Handle(m);
    return m;
  }
  Message Open(uint8_t dc, uint8_t lun, uint8_t mode, const std::string& file,
               uint16_t recLen = 0) {
    // An open is sent with a buffer length of 4, and a good open returns 4 bytes. A record length
    // of 0 leaves the choice to the device.
    return Run(dc, 0, lun, 4, OpenData(recLen, mode, Path(file)));
  }
  // Gives an absolute name inside the served folder, which the fence lets through.
  std::string Path(const std::string& file) const { return (dir_ / file).string(); }

  TempDir dir_;
  // Shared with the device, which sets and clears the kFlagFilesOpen bits in it; the tests read
  // them here. It must be declared before disk_.
  uint8_t flags_ = kFlagTopOfForm;
  DiskDevice disk_{flags_, Fence{dir_.path()}};
};

TEST_F(DiskTest, FiveSlotsThenThirtyThreeAndAnOpenLunIsRefused) {
  for (uint8_t lun = 1; lun <= 5; ++lun) {
    Message m = Open(100, lun, mode::kOutput, "F" + std::to_string(lun));
    ASSERT_EQ(m.returnStatus, 0);
    EXPECT_EQ(m.returnData, 4);
  }
  // All five slots are taken, so even an unused LUN is refused, with 33.
  EXPECT_EQ(Open(100, 6, mode::kOutput, "F6").returnStatus, 33);
  EXPECT_EQ(Run(100, 1, 5, 0).returnStatus, 0);
  // LUN 5 was closed first so that a slot is free. The refusal with 5 therefore comes from LUN 1
  // being open and not from a lack of slots.
  EXPECT_EQ(Open(100, 1, mode::kOutput, "again").returnStatus, 5);
  // Four files are still open after that one close, so the flag must stay set; it is gone once the
  // loop below has closed them.
  EXPECT_EQ(flags_ & kFlagFilesOpen, kFlagFilesOpen);
  for (uint8_t lun = 1; lun <= 4; ++lun)
    EXPECT_EQ(Run(100, 1, lun, 0).returnStatus, 0);
  EXPECT_EQ(flags_ & kFlagFilesOpen, 0);
  EXPECT_EQ(Run(100, 1, 1, 0).returnStatus, 4);
}

TEST_F(DiskTest, InputRecordLengthFromTheFile) {
  WriteText(Path("TWENTY"), std::string(20, 'x') + "\r\nsecond\r\n");
  WriteText(Path("LONG"), std::string(120, 'y') + "\n");
  WriteText(Path("NOEND"), "no line end");
  WriteText(Path("EMPTY"), "");
  WriteText(Path("RAW"), std::string(300, '\x01'));
  struct Case {
    uint8_t dc;
    const char* file;
    uint16_t requested;
    uint8_t status;
    uint16_t recLen;
  } cases[] = {
      {101, "TWENTY", 0, 0, 80}, {101, "TWENTY", 10, 0, 20}, {101, "TWENTY", 90, 0, 90},
      {101, "LONG", 0, 0, 120},  {101, "EMPTY", 0, 0, 80},   {101, "NOEND", 0, 6, 0},
      {100, "RAW", 0, 0, 300},   {100, "RAW", 512, 0, 512},  {101, "MISSING", 0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + std::string(" ") + std::to_string(c.requested));
    Message m = Open(c.dc, 1, mode::kInput, c.file, c.requested);
    ASSERT_EQ(m.returnStatus, c.status);
    if (c.status == 0) {
      EXPECT_EQ(OpenRecLen(m), c.recLen);
      // Closing here frees LUN 1 for the next row, which would otherwise be refused with 5.
      EXPECT_EQ(Run(c.dc, 1, 1, 0).returnStatus, 0);
    }
  }
  // A refused open leaves its slot free.
  EXPECT_EQ(flags_ & kFlagFilesOpen, 0);
}

TEST_F(DiskTest, ModeBitsThatAreRefused) {
  EXPECT_EQ(Open(101, 1, mode::kOutput | mode::kRelative, "R").returnStatus, 17);
  EXPECT_EQ(Open(101, 1, mode::kOutput | mode::kInternal, "I").returnStatus, 23);
  // A mode of 0 is refused here, while MiniDiskDevice takes it on device 101 as appending.
  EXPECT_EQ(Open(101, 1, 0, "A").returnStatus, 19);
  // The missing folders are not created; the open fails with 6.
  EXPECT_EQ(Open(101, 1, mode::kOutput, "sub/missing/dir").returnStatus, 6);
}

TEST_F(DiskTest, DataFileWritesLinesAndReadsThemBack) {
  ASSERT_EQ(Open(101, 2, mode::kOutput, "DATA").returnStatus, 0);
  EXPECT_EQ(Run(101, 4, 2, 0, "FIRST").returnStatus, 0);
  // The length 9 carries the zero byte into the record. A data file stores a record as text up to
  // its first zero, so "AFTER" is dropped and "CUT" gets the line end.
  EXPECT_EQ(Run(101, 4, 2, 0, std::string("CUT\0AFTER", 9)).returnStatus, 0);
  EXPECT_EQ(Run(101, 3, 2, 80).returnStatus, 15);
  ASSERT_EQ(Run(101, 1, 2, 0).returnStatus, 0);
  EXPECT_EQ(ReadText(Path("DATA")), "FIRST\r\nCUT\r\n");

  ASSERT_EQ(Open(101, 2, mode::kInput, "DATA").returnStatus, 0);
  Message r = Run(101, 3, 2, 80);
  EXPECT_EQ(r.returnStatus, 0);
  EXPECT_EQ(ReplyData(r), "FIRST");
  EXPECT_EQ(ReplyData(Run(101, 3, 2, 80)), "CUT");
  Message end = Run(101, 3, 2, 80);
  // The last line came back with status 0, as it had its own line end; the end of the file is
  // reported by the next read, with no data.
  EXPECT_EQ(end.returnStatus, 7);
  EXPECT_EQ(end.returnData, 0);
  EXPECT_EQ(Run(101, 4, 2, 0, "NO").returnStatus, 14);
}

TEST_F(DiskTest, LongLineIsCutToTheBufferAndTheRestSkipped) {
  WriteText(Path("LINES"), std::string(100, 'a') + "\r\nnext\r\nlast");
  // The record length of 200 does not widen the reads: the buffer length of 80 in each read sets
  // the limit.
  ASSERT_EQ(Open(101, 1, mode::kInput, "LINES", 200).returnStatus, 0);
  Message cut = Run(101, 3, 1, 80);
  // Status 8 tells of the cut, and the 80 characters are delivered all the same. The other 20 are
  // passed over, so the next read starts at "next".
  EXPECT_EQ(cut.returnStatus, 8);
  EXPECT_EQ(ReplyData(cut), std::string(80, 'a'));
  Message next = Run(101, 3, 1, 80);
  EXPECT_EQ(next.returnStatus, 0);
  EXPECT_EQ(ReplyData(next), "next");
  // The last line ends at the end of the file.
  Message last = Run(101, 3, 1, 80);
  // A last line without a line end arrives together with status 7, so 7 does not mean that the
  // reply is empty.
  EXPECT_EQ(last.returnStatus, 7);
  EXPECT_EQ(ReplyData(last), "last");
}

TEST_F(DiskTest, UpdateRewritesAnExistingFileFromItsStart) {
  WriteText(Path("UPD"), "old line one\r\nold line two\r\n");
  ASSERT_EQ(Open(101, 3, mode::kUpdate, "UPD").returnStatus, 0);
  // The first command after an update open settles the direction. Writing first replaces the whole
  // content: both old lines are gone, not just their first bytes.
  EXPECT_EQ(Run(101, 4, 3, 0, "new").returnStatus, 0);
  // Once written to, the file refuses reads with 15; the case below shows the reverse, a read
  // first and then a write refused with 14.
  EXPECT_EQ(Run(101, 3, 3, 80).returnStatus, 15);
  ASSERT_EQ(Run(101, 1, 3, 0).returnStatus, 0);
  EXPECT_EQ(ReadText(Path("UPD")), "new\r\n");

  // Reading first forbids writing.
  ASSERT_EQ(Open(101, 3, mode::kUpdate, "UPD").returnStatus, 0);
  EXPECT_EQ(ReplyData(Run(101, 3, 3, 80)), "new");
  EXPECT_EQ(Run(101, 4, 3, 0, "x").returnStatus, 14);
  ASSERT_EQ(Run(101, 1, 3, 0).returnStatus, 0);

  // A new update file starts empty with the default record length.
  Message fresh = Open(100, 4, mode::kUpdate, "NEWUPD");
  ASSERT_EQ(fresh.returnStatus, 0);
  EXPECT_EQ(OpenRecLen(fresh), 80);
}

TEST_F(DiskTest, RawFilesStatusAndVerify) {
  // Holds a zero byte and 0xFF to show that raw records are stored byte for byte, neither cut nor
  // given a line end. The explicit length keeps the leading zero from ending the string.
  const std::string bytes("\x00\x01\xFFZ", 4);
  ASSERT_EQ(Open(100, 1, mode::kOutput, "RAW", 4).returnStatus, 0);
  EXPECT_EQ(Run(100, 4, 1, 0, bytes).returnStatus, 0);
  // Command 12 compares its data with the file, so like a read it is refused with 15 on a file
  // open for output.
  EXPECT_EQ(Run(100, 12, 1, 0, bytes).returnStatus, 15);
  ASSERT_EQ(Run(100, 1, 1, 0).returnStatus, 0);
  EXPECT_EQ(ReadText(Path("RAW")), bytes);

  ASSERT_EQ(Open(100, 1, mode::kInput, "RAW").returnStatus, 0);
  Message status = Run(100, 7, 1, 1);
  EXPECT_EQ(ReplyData(status), "\x13");
  // A status needs room for one byte; a buffer length of 0 is answered with 12.
  EXPECT_EQ(Run(100, 7, 1, 0).returnStatus, 12);
  // Asking for 100 bytes of a 4-byte file gives the 4 with status 0: a short raw read is no error.
  Message read = Run(100, 3, 1, 100);
  EXPECT_EQ(read.returnStatus, 0);
  EXPECT_EQ(ReplyData(read), bytes);
  // With the whole file read, 0x80 joins the earlier status byte: 0x13 becomes 0x93.
  EXPECT_EQ(ReplyData(Run(100, 7, 1, 1)), "\x93");
  Message again = Run(100, 3, 1, 100);
  EXPECT_EQ(again.returnStatus, 0);
  // At the end a raw file gives status 0 and no bytes, unlike a data file, which gives 7.
  // MiniDiskDevice answers 7 for both.
  EXPECT_EQ(again.returnData, 0);

  // The reads above have used up the file, yet the comparison matches, so it does not depend on
  // the read position.
  EXPECT_EQ(Run(100, 12, 1, 0, bytes).returnStatus, 0);
  EXPECT_EQ(Run(100, 12, 1, 0, std::string("\x00\x01\xFEZ", 4)).returnStatus, 24);
  // Data longer than the file gives 8. Data that differs gives 24, and so does a matching but
  // shorter piece, since the lengths must agree too.
  EXPECT_EQ(Run(100, 12, 1, 0, bytes + "more").returnStatus, 8);
  EXPECT_EQ(Run(100, 12, 1, 0, bytes.substr(0, 2)).returnStatus, 24);
  EXPECT_EQ(Run(101, 12, 1, 0, bytes).returnStatus, 13);
  EXPECT_EQ(Run(100, 12, 9, 0, bytes).returnStatus, 4);
}

TEST_F(DiskTest, StatusOfLunZeroDeleteAndOtherCommands) {
  Message none = Run(101, 7, 0, 1);
  EXPECT_EQ(none.returnStatus, 0);
  // LUN 0 needs no open file for a status, whereas LUN 4, which is not open, is answered with 4.
  EXPECT_EQ(ReplyData(none), "\x03");
  EXPECT_EQ(Run(101, 7, 4, 1).returnStatus, 4);

  WriteText(Path("GONE"), "x");
  EXPECT_EQ(Run(100, 6, 0, 0, Path("GONE")).returnStatus, 0);
  EXPECT_FALSE(std::filesystem::exists(Path("GONE")));
  // The name is gone after the first delete, so the second finds no file and gets 3.
  EXPECT_EQ(Run(100, 6, 0, 0, Path("GONE")).returnStatus, 3);

  EXPECT_EQ(Run(100, 10, 0, 0).returnStatus, 10);
  EXPECT_EQ(Run(100, 2, 0, 0).returnStatus, 13);
  EXPECT_EQ(Run(100, 254, 0, 0).returnStatus, kNoReplyStatus);
  ASSERT_EQ(Open(100, 1, mode::kOutput, "A").returnStatus, 0);
  // Command 255 sends no reply but closes the files: the flag clears, and the write after it finds
  // LUN 1 closed.
  EXPECT_EQ(Run(100, 255, 0, 0).returnStatus, kNoReplyStatus);
  EXPECT_EQ(flags_ & kFlagFilesOpen, 0);
  EXPECT_EQ(Run(100, 4, 1, 0, "x").returnStatus, 4);
}

TEST_F(DiskTest, ADeleteKeepsTheFileAsAVersionThatNoNameReaches) {
  WriteText(Path("GONE"), "kept");
  EXPECT_EQ(Run(100, 6, 0, 0, Path("GONE")).returnStatus, 0);
  const auto versions = ListVersions(Path("GONE"));
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(ReadText(versions[0].path), "kept");
  const std::string inside = versions[0].path.string();
  // Open() puts the folder in front of the name again, so the folder and the slash after it are
  // cut off here. The version then exists under exactly this name and is still refused.
  EXPECT_NE(Open(101, 1, mode::kInput, inside.substr(dir_.path().string().size() + 1)).returnStatus,
            0);
  // A version cannot be deleted by its name either, and the check below confirms that it is still
  // on disk.
  EXPECT_NE(Run(100, 6, 0, 0, inside).returnStatus, 0);
  EXPECT_TRUE(std::filesystem::exists(versions[0].path));
}

TEST_F(DiskTest, ReadNeverBuildsAReplyBeyondTheBuffer) {
  // Both the file and the requested 60000 bytes are larger than the buffer, so kDataBufSize alone
  // decides the length of the reply.
  WriteText(Path("BIG"), std::string(50000, 'b'));
  ASSERT_EQ(Open(100, 1, mode::kInput, "BIG").returnStatus, 0);
  Message m = Run(100, 3, 1, 60000);
  EXPECT_EQ(m.returnStatus, 0);
  EXPECT_EQ(m.returnData, kDataBufSize);
}

// Adds a MiniDiskDevice beside the inherited DiskDevice, on the same folder and flags, so that one
// test can put both through the same cases.
class MiniDiskTest : public DiskTest {
 protected:
  Message RunMini(uint8_t dc, uint8_t cc, uint8_t lun, uint16_t bl, const std::string& data = {}) {
    Message m = Msg(dc, cc, lun, bl, data);
    mini_.Handle(m);
    return m;
  }
  Message OpenMini(uint8_t dc, uint8_t lun, uint8_t mode, const std::string& file,
                   uint16_t recLen = 0) {
    return RunMini(dc, 0, lun, 4, OpenData(recLen, mode, Path(file)));
  }
  MiniDiskDevice mini_{flags_, Fence{dir_.path()}};
};

TEST_F(MiniDiskTest, AppendModeAndLineReads) {
  WriteText(Path("LOG"), "one\r\n");
  Message open = OpenMini(101, 1, 0, "LOG");
  ASSERT_EQ(open.returnStatus, 0);
  EXPECT_EQ(OpenRecLen(open), 80);
  EXPECT_EQ(RunMini(101, 4, 1, 0, "two").returnStatus, 0);
  EXPECT_EQ(RunMini(101, 3, 1, 80).returnStatus, 15);
  ASSERT_EQ(RunMini(101, 1, 1, 0).returnStatus, 0);
  EXPECT_EQ(ReadText(Path("LOG")), "one\r\ntwo\r\n");
  // Appending is for data files; on device 100 the same mode is refused with 2.
  EXPECT_EQ(OpenMini(100, 1, 0, "LOG").returnStatus, 2);

  // Reads stop after BL characters and leave the rest of the line.
  ASSERT_EQ(OpenMini(101, 1, mode::kInput, "LOG").returnStatus, 0);
  EXPECT_EQ(RunMini(101, 4, 1, 0, "x").returnStatus, 14);
  EXPECT_EQ(ReplyData(RunMini(101, 3, 1, 2)), "on");
  // The first read took "on" from "one" and the rest comes now, where DiskDevice would have
  // reported 8 and skipped it.
  EXPECT_EQ(ReplyData(RunMini(101, 3, 1, 80)), "e");
  EXPECT_EQ(ReplyData(RunMini(101, 3, 1, 80)), "two");
  EXPECT_EQ(RunMini(101, 3, 1, 80).returnStatus, 7);
}

TEST_F(MiniDiskTest, CommandsAndOpensThatDiffer) {
  EXPECT_EQ(OpenMini(100, 1, mode::kInput, "MISSING").returnStatus, 3);
  WriteText(Path("RAW"), std::string(10, 'r'));
  // RELATIVE and INTERNAL are ignored; the record length is at least the file's size.
  Message raw = OpenMini(100, 1, mode::kInput | mode::kRelative | mode::kInternal, "RAW", 4);
  ASSERT_EQ(raw.returnStatus, 0);
  // The request was for 4, but the file has 10 bytes, so the reply is raised to 10.
  EXPECT_EQ(OpenRecLen(raw), 10);
  // The same LUN may be opened again.
  ASSERT_EQ(OpenMini(100, 1, mode::kInput, "RAW").returnStatus, 0);
  // The second open replaced the first and starts again at the beginning, so all 10 bytes are
  // there to read.
  EXPECT_EQ(RunMini(100, 3, 1, 100).returnData, 10);
  EXPECT_EQ(RunMini(100, 3, 1, 100).returnStatus, 7);
  // LUN 1 is open at this point, so 13 speaks of the command and not of the file. DiskDevice gives
  // other answers to these four.
  for (int cc : {6, 10, 12, 254})
    EXPECT_EQ(RunMini(100, static_cast<uint8_t>(cc), 1, 0).returnStatus, 13);
  for (int cc : {1, 3, 4, 7})
    EXPECT_EQ(RunMini(100, static_cast<uint8_t>(cc), 9, 1).returnStatus, 4);
  EXPECT_EQ(RunMini(100, 255, 0, 0).returnStatus, kNoReplyStatus);
  // LUN 1 was still open before command 255; the 4 shows that the command closed it.
  EXPECT_EQ(RunMini(100, 3, 1, 100).returnStatus, 4);
}

// Runs the commands in a child process whose writes stop at limit bytes (the limit's signal
// ignored, as every server ignores it), so that the test program keeps its own limit; the reply
// statuses, in order.
std::string StatusesUnderLimit(uint64_t limit, const std::function<std::string()>& commands) {
  // The pipe is the way back for the statuses, since nothing the child changes in its memory is
  // seen by the parent.
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // By default this signal would end the child at the limit. Ignored, it lets the write fail
    // with an error that the device can turn into a status.
    std::signal(SIGXFSZ, SIG_IGN);
    const vexil::test::FileSizeLimit size(limit);
    const std::string statuses = commands();
    // The exit code reports whether all the statuses went into the pipe; a short write counts as
    // failure.
    const bool sent =
        ::write(fds[1], statuses.data(), statuses.size()) == static_cast<ssize_t>(statuses.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(fds[1]);
  std::string statuses;
  char buf[64];
  // Reading ends when no write end of the pipe is open any more. The parent therefore closes its
  // own copy first, or this loop would wait forever.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    statuses.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  // The added text makes the result differ from every expected string of three statuses, so a
  // crashed child fails the comparison.
  if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) statuses += "; the child failed";
  return statuses;
}

// A save that breaks off (here at a file-size limit) keeps the file it was to replace, and the
// handheld hears of it at the write and again at the close; a save that fits replaces it.
TEST_F(MiniDiskTest, ASaveThatBreaksOffLeavesTheOldFileInPlace) {
  const std::string old = "10 OLD PROGRAM\r\n";
  // At 300 bytes the record passes the limit of 100 used below, while "NEW" stays under it even
  // with a line end.
  const std::string big(300, 'N');
  struct Case {
    const char* what;
    bool mini;
    uint8_t dc;
    uint8_t mode;
    std::string record;
    std::string statuses;  // open, write, close
    std::string after;
  };
  // Each character is one reply status. The lists keep all three, where a string built from a
  // literal would end at the first zero.
  const std::string failed{'\0', '\6', '\6'}, saved{'\0', '\0', '\0'};
  const std::vector<Case> cases = {
      {"lbserv program output", false, 100, mode::kOutput, big, failed, old},
      {"lbserv data output", false, 101, mode::kOutput, big, failed, old},
      {"lbserv data update rewritten", false, 101, mode::kUpdate, big, failed, old},
      {"lbmini program output", true, 100, mode::kOutput, big, failed, old},
      {"lbmini data output", true, 101, mode::kOutput, big, failed, old},
      {"lbserv program that fits", false, 100, mode::kOutput, "NEW", saved, "NEW"},
      {"lbserv update that fits", false, 101, mode::kUpdate, "NEW", saved, "NEW\r\n"},
      {"lbmini program that fits", true, 100, mode::kOutput, "NEW", saved, "NEW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the old content, whatever the one before it left.
    WriteText(Path("PROG"), old);
    // The commands run in the child on its own copies of both devices, so the parent's devices
    // have no file open when the next case starts.
    const std::string statuses = StatusesUnderLimit(100, [&] {
      auto run = [&](uint8_t cc, uint16_t bl, const std::string& data) {
        Message m = Msg(c.dc, cc, 1, bl, data);
        c.mini ? mini_.Handle(m) : disk_.Handle(m);
        // Packs the status into one character, so that the three replies form a string to compare
        // with the table.
        return static_cast<char>(m.returnStatus);
      };
      std::string out;
      out += run(0, 4, OpenData(0, c.mode, Path("PROG")));
      // The failing cases are expected to answer 6 to this write, and 6 again to the close: a
      // client that missed the first still learns that the save failed.
      out += run(4, 512, c.record);
      out += run(1, 0, {});
      return out;
    });
    EXPECT_EQ(statuses, c.statuses);
    EXPECT_EQ(ReadText(Path("PROG")), c.after);
    // No half-written file is left; a save that went through kept the old file as a version.
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      // Apart from the versions folder, PROG must be the sole entry; a leftover temporary file
      // would show up here under its own name.
      if (e.path().filename() != kVersionsFolder) {
        EXPECT_EQ(e.path().filename(), "PROG");
      }
    }
    if (c.statuses == saved) {
      const auto versions = ListVersions(Path("PROG"));
      // Stops the test before versions[0] is used on an empty list.
      ASSERT_FALSE(versions.empty());
      EXPECT_EQ(ReadText(versions[0].path), old);
    }
    // Clears the versions, so that the next case finds none but its own.
    std::filesystem::remove_all(dir_.path() / kVersionsFolder);
  }
}

}  // namespace
}  // namespace vexil::lbserv
