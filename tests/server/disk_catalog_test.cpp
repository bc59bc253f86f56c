// SPDX-License-Identifier: GPL-3.0-or-later
// The catalog and the directory commands of the disk devices: the catalog program byte for byte,
// catalog lines, wildcards, the command channel and delete by name.

#include <gtest/gtest.h>

#include <filesystem>

#include "disk_rig.h"
#include "server/disk/disk_catalog.h"
#include "server/disk/disk_commands.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

using mode::kInput, mode::kOutput, mode::kUpdate;

// The bytes are copied through iterators, so control characters and a NUL inside the string
// survive. A plain literal still ends at its first NUL on the way into std::string, which is why
// the NUL case further down passes its length.
Bytes B(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

TEST(DiskCatalog, SizeFieldHasFiveCharacters) {
  // Up to 99999 the size stands in bytes, right-aligned. From 100000 on it counts units of 1024
  // with one decimal, cut and not rounded: 100000 / 1024 = 97.65 gives " 97.6", and 1023999 gives
  // "999.9". 1024000 would need "1000.0", six characters, so question marks fill the field.
  const std::pair<uint64_t, std::string> cases[] = {
      {5, "    5"},       {99999, "99999"},   {100000, " 97.6"},     {123456, "120.5"},
      {1023999, "999.9"}, {1024000, "?????"}, {1234567890, "?????"}, {0, "    0"},
  };
  for (const auto& [size, field] : cases)
    EXPECT_EQ(SizeField(size), field) << size;
}

TEST(DiskCatalog, WildcardsIgnoreCase) {
  // The pattern has to cover the whole name, so "*.B60" refuses "prog.b600" and "A*B*C" needs a C
  // at the end. The dot has two special cases: "*.*" also takes a name without a dot, and "*."
  // takes NOEXT but not A.TXT.
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"*.B60", "prog.b60", true}, {"*.B60", "prog.b600", false}, {"P?OG.*", "PROG.C60", true},
      {"*.*", "README", true},     {"*", "a.b.c", true},          {"*.", "NOEXT", true},
      {"*.", "A.TXT", false},      {"A*B*C", "AxxBxxC", true},    {"A*B*C", "AxxBxx", false},
  };
  for (const auto& [pattern, name, match] : cases)
    EXPECT_EQ(WildcardMatch(pattern, name), match) << pattern << " " << name;
}

TEST(DiskCatalog, TheCatalogProgramListsTheFolderAsRemarks) {
  DiskRig rig;
  fs::create_directories(rig / "cat" / "SUB");
  WriteText(rig / "cat" / "A.B60", "12345");
  WriteText(rig / "cat" / ".A.C60.saving-1-0", "x");  // a save in progress is not listed
  rig.Queue(OpenMsg(100, 0, kInput, "$CAT\\"));
  rig.Queue(Cmd(100, 3, 0, 0, 4096));
  rig.Queue(Cmd(100, 1, 0));
  const auto out = rig.Run();
  Bytes program = HexBytes("80 03 46 00");
  // Both texts below have 26 characters, so a line takes 6 + 26 + 1 = 33 bytes. With 4 bytes in
  // front and 7 behind, the program has 4 + 33 + 33 + 7 = 77 bytes, the length that the open reply
  // must announce.
  auto line = [&](uint8_t n, const std::string& text) {
    Bytes l = {n, 0, 0x1F, 0xA0, 0xCA, 0x1A};
    l.insert(l.end(), text.begin(), text.end());
    l.push_back(0);
    program.insert(program.end(), l.begin(), l.end());
  };
  // The quoted name and the blanks after it make 19 characters in both lines (7 + 12 and 5 + 14),
  // so the type letter stays in one column.
  line(1, "    5 \"A.B60\"" + std::string(12, ' ') + "F");
  line(2, "    0 \"SUB\"" + std::string(14, ' ') + "D");
  const Bytes end = HexBytes("FF 7F 03 86 00 20 00");
  program.insert(program.end(), end.begin(), end.end());
  ASSERT_EQ(program.size(), 77u);
  EXPECT_EQ(out[0], OpenReply(0, 77));
  EXPECT_EQ(out[1], Reply(0, program));
  EXPECT_EQ(out[2], Reply(0));

  // A buffer shorter than the program takes it in pieces of BL bytes, as a file.
  DiskRig small;
  fs::create_directories(small / "cat" / "SUB");
  WriteText(small / "cat" / "A.B60", "12345");
  small.Queue(OpenMsg(100, 0, kInput, "$CAT/"));
  // Nine reads against 77 bytes give seven full pieces, one of 7 bytes and an empty one. The read
  // past the end still answers status 0, unlike a catalog read by records, which answers 7.
  for (int i = 0; i < 9; ++i)
    small.Queue(Cmd(100, 3, 0, 0, 10));
  const auto pieces = small.Run();
  ASSERT_EQ(pieces.size(), 10u);
  for (size_t i = 0; i < 9; ++i) {
    // Both bounds are clamped: for i = 8 the piece would start at 80, behind the 77 bytes, and the
    // iterators would leave the vector.
    const size_t from = std::min<size_t>(i * 10, program.size());
    const size_t to = std::min<size_t>(from + 10, program.size());
    EXPECT_EQ(pieces[i + 1], Reply(0, Bytes(program.begin() + static_cast<long>(from),
                                            program.begin() + static_cast<long>(to))))
        << i;
  }
}

TEST(DiskCatalog, CatalogLinesOneRecordEach) {
  DiskRig rig;
  fs::create_directories(rig / "cat" / "sub");
  // In byte order B.TXT would come before a.b60; the expected records have a.b60 first, so the
  // order ignores case. Folders sort among the files by name, as cat before top.b60 shows.
  WriteText(rig / "cat" / "a.b60", "12345");
  WriteText(rig / "cat" / "B.TXT", "1");
  WriteText(rig / "top.b60", "");
  rig.Queue(OpenMsg(101, 1, kInput, "$cat/"));
  rig.Queue(Cmd(101, 3, 1));
  // Asking for the status does not use up a record. The answer is 0x11 while records remain and
  // 0x91, the same with the top bit set, once the third has been read; the read after that gives
  // 7.
  rig.Queue(Cmd(101, 7, 1));
  rig.Queue(Cmd(101, 3, 1));
  rig.Queue(Cmd(101, 3, 1));
  rig.Queue(Cmd(101, 7, 1));
  rig.Queue(Cmd(101, 3, 1));
  rig.Queue(OpenMsg(101, 2, kInput, "$CAT/*.B60"));
  rig.Queue(Cmd(101, 3, 2));
  rig.Queue(Cmd(101, 3, 2));
  rig.Queue(OpenMsg(101, 3, kInput, "$"));  // the current folder
  rig.Queue(Cmd(101, 3, 3));
  rig.Queue(Cmd(101, 3, 3));
  // A catalog cannot be opened for output, and the refusal is status 2.
  rig.Queue(OpenMsg(101, 4, kOutput, "$"));
  rig.Queue(Cmd(101, 1, 3));
  rig.Queue(Cmd(101, 7, 0));
  const auto out = rig.Run();
  const std::vector<std::string> expected = {OpenReply(0, 256),
                                             Reply(0, B("5,a.b60,F")),
                                             Reply(0, {0x11}),
                                             Reply(0, B("1,B.TXT,F")),
                                             Reply(0, B("0,sub,D")),
                                             Reply(0, {0x91}),
                                             Reply(7),
                                             OpenReply(0, 256),
                                             Reply(0, B("5,a.b60,F")),
                                             Reply(7),
                                             OpenReply(0, 256),
                                             Reply(0, B("0,cat,D")),
                                             Reply(0, B("0,top.b60,F")),
                                             OpenReply(2, 256),
                                             Reply(0),
                                             Reply(0, {0x17})};
  EXPECT_EQ(out, expected);
}

TEST(DiskCommands, ParsingTheCommandText) {
  auto parsed = [](const std::string& text) {
    std::string s;
    for (const DirectoryCommand& c : ParseDirectoryCommands(text))
      s += "[" + c.verb + "|" + c.argument + "]";
    return s;
  };
  EXPECT_EQ(parsed("MD NEW, CD NEW"), "[MD|NEW][CD|NEW]");
  EXPECT_EQ(parsed("RN  A.TXT = B.TXT "), "[RN|A.TXT = B.TXT]");
  EXPECT_EQ(parsed("NOBLANK"), "");
  // The verb runs to the first blank even across a comma, but the command still ends at that
  // comma. So "NOBLANK,CD" comes out as a verb with an empty argument, and parsing resumes behind
  // the comma, where CD is read again.
  EXPECT_EQ(parsed("CD A,NOBLANK,CD B"), "[CD|A][NOBLANK,CD|][CD|B]");
  EXPECT_EQ(parsed("X,CD A"), "[X,CD|][CD|A]");
}

TEST(DiskCommands, TheCommandChannelWorksInTheDevicesOwnFolder) {
  const fs::path processFolder = fs::current_path();
  DiskRig rig;
  WriteText(rig / "a.txt", "a");
  fs::create_directories(rig / "full");
  WriteText(rig / "full" / "x", "x");
  struct Step {
    std::string text;
    int status;
  };
  // The steps depend on each other. The first leaves the device in NEW and "CD .." returns it, so
  // the renames see a.txt. Text without a blank and unknown verbs pass with 0. A failing command
  // stops the rest of its line: after "CD MISSING" the folder LOST must not appear. The last
  // rename is refused because C.TXT exists by then.
  const Step steps[] = {
      {"MD NEW,CD NEW", 0},
      {"RN A.TXT", 11},
      {"MD ..", 11},
      {"CD ..", 0},
      {"RN A.TXT=B.TXT", 0},
      {"MOVE B.TXT = NEW/C.TXT", 0},
      {"NOBLANK", 0},
      {"FROB X", 0},
      {"DEL FULL", 11},
      {"CD MISSING,MD LOST", 11},
      {"RENAME FULL/X = NEW/C.TXT", 11},
      {std::string("MD LOST\0X", 9), 11},  // the NUL would cut the name short
  };
  rig.Queue(OpenMsg(100, 1, kUpdate, ""));
  for (const Step& s : steps)
    rig.Queue(Cmd(100, 4, 1, 0, 256, B(s.text)));
  // The folder is changed through device 101, yet the delete on device 100 finds c.txt in NEW:
  // both devices share one current folder.
  rig.Queue(OpenMsg(101, 255, kUpdate, "CD NEW"));  // LUN 255 runs its name at once
  rig.Queue(OpenMsg(101, 2, kOutput, "HERE"));
  rig.Queue(Cmd(101, 1, 2));
  rig.Queue(Cmd(100, 6, 0, 0, 256, B("c.txt")));  // delete by name
  rig.Queue(Cmd(100, 6, 0, 0, 256, B("c.txt")));
  rig.Queue(Cmd(100, 1, 1));
  const auto out = rig.Run();
  ASSERT_EQ(out.size(), std::size(steps) + 7);
  EXPECT_EQ(out[0], OpenReply(0, 256));
  for (size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(out[i + 1], Reply(steps[i].status)) << steps[i].text;
  // The index k is the reply to the open on LUN 255. The two replies for HERE follow it and are
  // not compared; the check for HERE.TXT below covers them.
  const size_t k = std::size(steps) + 1;
  EXPECT_EQ(out[k], OpenReply(0, 256));
  EXPECT_EQ(out[k + 3], Reply(0));
  EXPECT_EQ(out[k + 4], Reply(11));
  EXPECT_EQ(out[k + 5], Reply(0));
  EXPECT_TRUE(fs::exists(rig / "NEW" / "HERE.TXT"));
  EXPECT_FALSE(fs::exists(rig / "NEW" / "C.TXT"));
  EXPECT_FALSE(fs::exists(rig / "a.txt"));
  EXPECT_FALSE(fs::exists(rig / "LOST"));
  EXPECT_TRUE(fs::exists(rig / "full" / "x"));
  EXPECT_EQ(fs::current_path(), processFolder);
}

TEST(DiskCommands, DeleteByNameTakesFilesAndEmptyFolders) {
  DiskRig rig;
  rig.redirection = "*.C60 = bin\r\n";
  fs::create_directories(rig / "bin" / "old");
  // The file lies in a folder below the one that the redirection names, so the delete has to
  // search there too. Afterwards bin still holds old, which is why deleting BIN is refused.
  WriteText(rig / "bin" / "old" / "prog.c60", "x");
  fs::create_directories(rig / "empty");
  rig.Queue(Cmd(100, 6, 0, 0, 256, B(" PROG.C60 ")));  // found through the redirection
  rig.Queue(Cmd(100, 6, 0, 0, 256, B("EMPTY")));
  rig.Queue(Cmd(100, 6, 0, 0, 256, B("BIN")));  // not empty
  rig.Queue(Cmd(100, 6, 0, 0, 256, B("")));
  const auto out = rig.Run();
  EXPECT_EQ(out, (std::vector<std::string>{Reply(0), Reply(0), Reply(11), Reply(11)}));
  EXPECT_FALSE(fs::exists(rig / "bin" / "old" / "prog.c60"));
  EXPECT_FALSE(fs::exists(rig / "empty"));
}

}  // namespace
}  // namespace vexil::test
