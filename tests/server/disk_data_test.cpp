// SPDX-License-Identifier: GPL-3.0-or-later
// Data files on devices 100 and 101 through the simulated Slotbus: the record layouts in the PC
// file, reading them back, positions, file status and the open-file table.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "disk_rig.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

using mode::kAppend, mode::kInput, mode::kOutput, mode::kUpdate, mode::kRelative, mode::kInternal;

// Going through std::string keeps bytes such as 0x1A and a bare CR unchanged, which the separator
// tests rely on.
Bytes B(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

TEST(DiskDataFiles, RelativeDisplayRecordsFillTheirLengthWithGreaterThanSigns) {
  DiskRig rig;
  // Opening for update creates the file. Each record takes exactly 20 bytes: "AB", CR LF and 16
  // fillers, or "CDE", CR LF and 15 fillers. The fillers are not returned on reading.
  rig.Queue(OpenMsg(101, 1, kUpdate | kRelative, "data", 20));
  rig.Queue(Cmd(101, 4, 1, 0, 20, B("AB")));
  rig.Queue(Cmd(101, 4, 1, 1, 20, B("CDE")));
  rig.Queue(Cmd(101, 1, 1));
  rig.Queue(OpenMsg(101, 1, kUpdate | kRelative, "DATA"));  // the length measured: 20
  rig.Queue(Cmd(101, 3, 1, 1, 20));
  rig.Queue(Cmd(101, 3, 1, 0, 20));
  rig.Queue(Cmd(101, 4, 1, 2, 20, B("F")));  // three records now
  // Records can be added only directly behind the last one, which leaves no gaps. With records 0
  // to 2 present, 5 is refused and 3 is accepted. The final size of 80 bytes, four records, shows
  // that the refused write left nothing behind.
  rig.Queue(Cmd(101, 4, 1, 5, 20, B("X")));  // not directly after the last: 7
  rig.Queue(Cmd(101, 4, 1, 3, 20, B("G")));  // directly after it
  rig.Queue(Cmd(101, 3, 1, 7, 20));          // beyond the end
  const auto out = rig.Run();
  const std::vector<std::string> expected = {
      OpenReply(0, 20),  Reply(0), Reply(0), Reply(0), OpenReply(0, 20), Reply(0, B("CDE")),
      Reply(0, B("AB")), Reply(0), Reply(7), Reply(0), Reply(7)};
  EXPECT_EQ(out, expected);
  const std::string text = ReadText(rig / "DATA.TXT");
  EXPECT_EQ(text.substr(0, 40), "AB\r\n" + std::string(16, '>') + "CDE\r\n" + std::string(15, '>'));
  EXPECT_EQ(text.size(), 80u);
}

TEST(DiskDataFiles, SequentialDisplayLinesKeepQuotedSeparators) {
  DiskRig rig;
  // The four lines end in four ways: 0x1A, CR LF, a bare LF and the end of the file. The 0x1A
  // between quotes is data and stays in the third line.
  WriteBytes(rig / "RAW.TXT", B("ONE\x1ATWO\r\n\"3\x1A\"\nfour"));
  rig.Queue(OpenMsg(101, 1, kOutput, "LINES"));
  // The quotes protect the CR in the same way, so this comes back as one record and not two.
  rig.Queue(Cmd(101, 4, 1, 0, 80, B("\"A,B\rC\"")));
  rig.Queue(Cmd(101, 4, 1, 0, 80, B("X")));
  rig.Queue(Cmd(101, 5, 1));  // restore: read from the start
  rig.Queue(Cmd(101, 3, 1, 0, 80));
  rig.Queue(Cmd(101, 3, 1, 0, 80));
  rig.Queue(Cmd(101, 3, 1, 0, 80));
  rig.Queue(OpenMsg(101, 2, kInput, "RAW"));
  for (int i = 0; i < 4; ++i)
    rig.Queue(Cmd(101, 3, 2, 0, 80));
  rig.Queue(Cmd(101, 5, 2));
  // After the restore the next line is "ONE", three bytes for a buffer of two, so the read gives
  // 12 and no shortened text.
  rig.Queue(Cmd(101, 3, 2, 0, 2));  // longer than the buffer
  const auto out = rig.Run();
  const std::vector<std::string> expected = {OpenReply(0, 256),
                                             Reply(0),
                                             Reply(0),
                                             Reply(0),
                                             Reply(0, B("\"A,B\rC\"")),
                                             Reply(0, B("X")),
                                             Reply(7),
                                             OpenReply(0, 256),
                                             Reply(0, B("ONE")),
                                             Reply(0, B("TWO")),
                                             Reply(0, B("\"3\x1A\"")),
                                             Reply(0, B("four")),
                                             Reply(0),
                                             Reply(12)};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(ReadText(rig / "LINES.TXT"), "\"A,B\rC\"\r\nX\r\n");
}

TEST(DiskDataFiles, InternalRecordsComeBackItemByItem) {
  DiskRig rig;
  // An item is a length byte and that many bytes, so this one write holds "ABC" and "XY".
  // Sequential reads return one item each with its length byte, and the third read finds the end.
  const Bytes two = HexBytes("03 41 42 43 02 58 59");
  rig.Queue(OpenMsg(101, 1, kOutput | kInternal, "ITEMS"));
  rig.Queue(Cmd(101, 4, 1, 0, 256, two));
  rig.Queue(Cmd(101, 5, 1));
  rig.Queue(Cmd(101, 3, 1));
  rig.Queue(Cmd(101, 3, 1));
  rig.Queue(Cmd(101, 3, 1));
  rig.Queue(OpenMsg(101, 2, kUpdate | kRelative | kInternal, "REL", 10));
  // This record is filled up with seven zero bytes in the file, but the read returns just the
  // three bytes sent. The next one, 1 + 9 bytes, fills the length of 10 by itself.
  rig.Queue(Cmd(101, 4, 2, 0, 10, HexBytes("02 48 49")));
  rig.Queue(Cmd(101, 4, 2, 1, 10, HexBytes("09 41 42 43 44 45 46 47 48 49")));  // no filler
  rig.Queue(Cmd(101, 1, 2));
  rig.Queue(OpenMsg(101, 2, kInput | kRelative | kInternal, "REL"));  // measured: 10
  rig.Queue(Cmd(101, 3, 2, 0, 10));
  const auto out = rig.Run();
  const std::vector<std::string> expected = {OpenReply(0, 256),
                                             Reply(0),
                                             Reply(0),
                                             Reply(0, HexBytes("03 41 42 43")),
                                             Reply(0, HexBytes("02 58 59")),
                                             Reply(7),
                                             OpenReply(0, 10),
                                             Reply(0),
                                             Reply(0),
                                             Reply(0),
                                             OpenReply(0, 10),
                                             Reply(0, HexBytes("02 48 49"))};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(ReadBytes(rig / "ITEMS.INT"), two);  // as sent, nothing added
  EXPECT_EQ(Hex(ReadBytes(rig / "REL.INT")),
            "02 48 49 00 00 00 00 00 00 00 09 41 42 43 44 45 46 47 48 49");
}

// The handheld's buffer holds BL bytes: a record that does not fit is refused with 12 and
// skipped, like a DISPLAY line that is too long.
TEST(DiskDataFiles, RecordsLongerThanTheBufferGiveStatus12) {
  DiskRig rig;
  // The first item takes 1 + 5 = 6 bytes and does not fit into 4. The second read gets "01 5A",
  // which shows that the refused item was skipped whole and the next read starts on a length byte.
  WriteBytes(rig / "SEQ.INT", HexBytes("05 41 42 43 44 45 01 5A"));
  WriteBytes(rig / "REL.INT", HexBytes("03 41 42 43 03 44 45 46"));  // the second item crosses BL
  fs::create_directories(rig / "cat");
  WriteText(rig / "cat" / "LONGNAME.TXT", "1");
  rig.Queue(OpenMsg(101, 1, kInput | kInternal, "SEQ"));
  rig.Queue(Cmd(101, 3, 1, 0, 4));
  rig.Queue(Cmd(101, 3, 1, 0, 4));
  // With a record length of 6, the first item ends at byte 4 and the second would end at byte 8,
  // so the record is refused instead of being cut to its first item.
  rig.Queue(OpenMsg(101, 2, kInput | kInternal | kRelative, "REL", 6));
  rig.Queue(Cmd(101, 3, 2, 0, 6));
  rig.Queue(OpenMsg(101, 3, kInput, "$CAT/"));
  // The catalog record "1,LONGNAME.TXT,F" has 16 characters and does not fit into 10. It was the
  // folder's single entry, so the retry with a larger buffer finds the end and gives 7.
  rig.Queue(Cmd(101, 3, 3, 0, 10));
  rig.Queue(Cmd(101, 3, 3, 0, 80));
  const auto out = rig.Run();
  const std::vector<std::string> expected = {
      OpenReply(0, 256), Reply(12), Reply(0, HexBytes("01 5A")),
      OpenReply(0, 6),   Reply(12), OpenReply(0, 256),
      Reply(12),         Reply(7)};
  EXPECT_EQ(out, expected);
}

// A DISPLAY line is looked for in the next 40000 bytes only: a huge file without line ends costs
// neither memory nor time, and has no record length to measure.
TEST(DiskDataFiles, DisplayLinesAreScannedFor40000BytesAtMost) {
  DiskRig rig;
  { std::ofstream(rig / "HUGE.TXT"); }
  fs::resize_file(rig / "HUGE.TXT", uint64_t{300} << 20);  // sparse: zero bytes, no line end
  // The 40000 letters fill the scan exactly, so the CR LF lies just behind it. The first read
  // gives 12 and moves on by those 40000 bytes, the second finds the line end at once and returns
  // an empty record, and the third returns "OK".
  WriteText(rig / "LONG.TXT", std::string(40000, 'A') + "\r\nOK\r\n");
  // No length is given and none can be measured, so the open reply falls back to 256.
  rig.Queue(OpenMsg(101, 1, kInput | kRelative, "HUGE"));
  rig.Queue(Cmd(101, 3, 1, 0, 80));
  rig.Queue(OpenMsg(101, 2, kInput, "LONG"));
  rig.Queue(Cmd(101, 3, 2, 0, 80));  // not ended within the scan
  rig.Queue(Cmd(101, 3, 2, 0, 80));  // the line end behind it
  rig.Queue(Cmd(101, 3, 2, 0, 80));
  const auto out = rig.Run();
  const std::vector<std::string> expected = {OpenReply(0, 256), Reply(12), OpenReply(0, 256),
                                             Reply(12),         Reply(0),  Reply(0, B("OK"))};
  EXPECT_EQ(out, expected);
}

TEST(DiskDataFiles, FileStatusFlags) {
  DiskRig rig;
  // Two records of 4 + 16 = 20 bytes, so record 1 is the last one and record 2 is the first
  // position behind it. That makes the difference between 0x51 and 0xD1 below.
  WriteText(rig / "TWO.TXT", "AB\r\n" + std::string(16, '>') + "CD\r\n" + std::string(16, '>'));
  rig.Queue(Cmd(101, 7, 0));  // nothing open
  rig.Queue(Cmd(101, 7, 4));  // a closed unit
  rig.Queue(OpenMsg(101, 2, kUpdate | kRelative, "TWO"));
  rig.Queue(Cmd(101, 7, 2, 1));
  rig.Queue(Cmd(101, 7, 2, 2));
  rig.Queue(OpenMsg(100, 3, kOutput, "NEW"));
  rig.Queue(Cmd(100, 7, 3));
  rig.Queue(OpenMsg(101, 5, kOutput, ""));  // a command channel
  rig.Queue(Cmd(101, 7, 5));
  // LUN 0 asks about the device as a whole: 0x07 with nothing open, 0x17 now that files are open.
  // LUN 5, the command channel, answers 0x47 just like the closed unit 4.
  rig.Queue(Cmd(101, 7, 0));
  const auto out = rig.Run();
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(out[0], Reply(0, {0x07}));
  EXPECT_EQ(out[1], Reply(0, {0x47}));
  EXPECT_EQ(out[3], Reply(0, {0x51}));
  EXPECT_EQ(out[4], Reply(0, {0xD1}));  // at the end
  EXPECT_EQ(out[6], Reply(0, {0x97}));  // device 100 works as INTERNAL; OUTPUT; empty
  EXPECT_EQ(out[8], Reply(0, {0x47}));
  EXPECT_EQ(out[9], Reply(0, {0x17}));
  EXPECT_TRUE(fs::exists(rig / "NEW.C60"));
}

TEST(DiskDataFiles, TheOpenFileTable) {
  DiskRig rig;
  WriteText(rig / "old.txt", std::string(40, 'x'));
  // The file has no line end, so all 40 bytes form one line. The read further down returns it,
  // which proves that the two opens in between did not replace the file on LUN 3.
  rig.Queue(OpenMsg(101, 3, kInput, "OLD"));       // found without regard to case
  rig.Queue(OpenMsg(101, 3, kInput, "OTHER", 7));  // already open: 5, the file stays
  rig.Queue(OpenMsg(101, 3, kInput, ""));          // no name: 0
  rig.Queue(Cmd(101, 3, 3, 0, 80));
  rig.Queue(Cmd(101, 1, 3));
  rig.Queue(Cmd(101, 1, 3));                       // closed now
  // 40 bytes at 20 per record are two records, and the reply carries that count. An append to a
  // relative position therefore starts behind them.
  rig.Queue(OpenMsg(101, 4, kAppend, "OLD", 20));  // two whole records
  rig.Queue(Cmd(101, 4, 4, 0, 20, B("y")));
  rig.Queue(Cmd(101, 255, 4));  // restore, then silent
  // Deleting also closes the unit: the restore that follows gets 4, as does the write to LUN 9,
  // which was not opened.
  rig.Queue(Cmd(101, 2, 4));    // delete
  rig.Queue(Cmd(101, 5, 4));
  rig.Queue(Cmd(101, 4, 9, 0, 20, B("z")));
  // Command 13 is accepted even on a unit that is not open, while the unknown command 99 gives 13.
  rig.Queue(Cmd(101, 13, 9));
  rig.Queue(Cmd(101, 99, 9, 0, 20, B("q")));
  rig.Queue(OpenMsg(101, 6, kOutput, "new"));
  // These three opens fail with 3: a NUL in the name, a folder without a file name, and a missing
  // file for input. They share LUN 7 because a failed open must leave the unit free; otherwise the
  // next one would get 5.
  rig.Queue(OpenMsg(101, 7, kOutput, std::string("A\0B", 3)));
  rig.Queue(OpenMsg(101, 7, kOutput, "SUB/"));
  rig.Queue(OpenMsg(101, 7, kInput, "MISSING"));
  const auto out = rig.Run();
  const std::vector<std::string> expected = {OpenReply(0, 256),
                                             Reply(5, {7, 0}),
                                             Reply(0, {0, 1}),
                                             Reply(0, B(std::string(40, 'x'))),
                                             Reply(0),
                                             Reply(4),
                                             OpenReply(0, 20, 2),
                                             Reply(0),
                                             Reply(0),
                                             Reply(0),
                                             Reply(4),
                                             Reply(4),
                                             Reply(0),
                                             Reply(13),
                                             OpenReply(0, 256),
                                             OpenReply(3, 256),
                                             OpenReply(3, 256),
                                             OpenReply(3, 256)};
  EXPECT_EQ(out, expected);
  EXPECT_FALSE(fs::exists(rig / "old.txt"));
  EXPECT_TRUE(fs::exists(rig / "NEW.TXT"));
  EXPECT_FALSE(fs::exists(rig / "MISSING.TXT"));
}

TEST(DiskDataFiles, AFailureInTheMiddleOfAWriteClosesAllDiskFiles) {
  DiskRig rig;
  rig.Queue(OpenMsg(101, 1, kOutput, "A"));
  rig.Queue(OpenMsg(101, 2, kOutput, "B"));
  SimExchange broken = Cmd(101, 4, 1, 0, 80, B("HELLO"));
  // The exchange breaks off inside the write and leaves "broken" in its place in the results. LUN
  // 2 had no part in it but is closed as well, so both later writes give 4 and the device status
  // returns to 0x07, nothing open.
  broken.dropAfterNibbles = 18 + 4;
  rig.Queue(broken);
  rig.Queue(Cmd(101, 4, 1, 0, 80, B("again")));
  rig.Queue(Cmd(101, 4, 2, 0, 80, B("again")));
  rig.Queue(Cmd(101, 7, 0));
  const auto out = rig.Run();
  const std::vector<std::string> expected = {
      OpenReply(0, 256), OpenReply(0, 256), "broken", Reply(4), Reply(4), Reply(0, {0x07})};
  EXPECT_EQ(out, expected);
}

TEST(DiskDataFiles, ReadersShareAFileAWriterHasItAlone) {
  DiskRig rig;
  WriteText(rig / "SHARED.TXT", "x\r\n");
  rig.Queue(OpenMsg(101, 1, kInput, "SHARED"));
  rig.Queue(OpenMsg(101, 2, kInput, "SHARED"));
  // The update is refused with 3 while the two readers hold the file, and the same open succeeds
  // once both are closed. The writer then shuts out a new reader in turn. Opening for update keeps
  // the contents, as the last check shows.
  rig.Queue(OpenMsg(101, 3, kUpdate, "SHARED"));
  rig.Queue(Cmd(101, 1, 1));
  rig.Queue(Cmd(101, 1, 2));
  rig.Queue(OpenMsg(101, 3, kUpdate, "SHARED"));
  rig.Queue(OpenMsg(101, 4, kInput, "SHARED"));
  const auto out = rig.Run();
  const std::vector<std::string> expected = {
      OpenReply(0, 256), OpenReply(0, 256), OpenReply(3, 256), Reply(0),
      Reply(0),          OpenReply(0, 256), OpenReply(3, 256)};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(ReadText(rig / "SHARED.TXT"), "x\r\n");
}

}  // namespace
}  // namespace vexil::test
