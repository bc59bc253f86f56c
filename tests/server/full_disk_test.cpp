// SPDX-License-Identifier: GPL-3.0-or-later
// Saves and writes that run out of room (a file-size limit stands in for a full disk): what was
// there before stays intact, and nothing stale is compiled or read later.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/vexil/save_files.h"
#include "disk_rig.h"
#include "server/versions.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

constexpr uint8_t kInput = 0x40, kOutput = 0x80, kAppend = 0x00;

// 26 bytes whose source is 65 bytes long: the program fits a 40-byte limit, its source does not.
const char* kRandomize =
    "80 03 14 00 0A 00 0D 90 00 90 00 90 00 90 00 90 00 90 00 FF 7F 03 86 00 20 00";
// A program the decompressor refuses (token FE).
const char* kIllegal = "80 03 0A 00 0A 00 03 FE 00 FF 7F 03 86 00 20 00";

struct Limited {
  Limited() { IgnoreFileSizeSignal(); }  // as every program of ours does at its start
};

// A saved program whose source cannot be made keeps the program, and the older source beside it
// is moved aside, so that a later load (RebuildPGM on) does not compile it over the program.
TEST(FullDisk, AStaleSourceGoesIntoItsVersionsWhenTheSavedProgramGetsNone) {
  const Limited limited;
  for (bool limit : {false, true}) {
    for (int keep : {10, 0}) {
      SCOPED_TRACE(limit ? "source too big for the limit" : "program the decompressor refuses");
      SCOPED_TRACE(keep ? "versions kept" : "versions turned off");
      DiskRig rig;
      rig.options.rebuildPgm = true;
      rig.options.keepVersions = keep;
      WriteText(rig / "PROG.B60", "10 PRINT 1\r\n");
      WriteBytes(rig / "PROG.C60", HexBytes("80 03 05 00 FF 7F 03 86 00 20 00"));
      const Bytes program = HexBytes(limit ? kRandomize : kIllegal);
      rig.Queue(OpenMsg(100, 0, kOutput, "PROG"));
      rig.Queue(Cmd(100, 4, 0, 0, 256, program));
      rig.Queue(Cmd(100, 1, 0));
      std::vector<std::string> out;
      {
        std::optional<FileSizeLimit> size;
        if (limit) size.emplace(40);
        out = rig.Run();
      }
      // The load afterwards, by a fresh server on the same folder.
      DiskRig load;
      load.served = rig.dir.path();
      load.options.rebuildPgm = true;
      load.Queue(OpenMsg(100, 0, kInput, "PROG"));
      load.Queue(Cmd(100, 3, 0, 0, 256));
      const auto loaded = load.Run();
      EXPECT_EQ(out, (std::vector<std::string>{OpenReply(0, 256), Reply(0), Reply(0)}));
      EXPECT_EQ(ReadBytes(rig / "PROG.C60"), program);
      EXPECT_FALSE(fs::exists(rig / "PROG.B60"));
      if (keep) {
        const auto versions = ListVersions(rig / "PROG.B60");
        ASSERT_FALSE(versions.empty());
        EXPECT_EQ(ReadText(versions[0].path), "10 PRINT 1\r\n");
        EXPECT_FALSE(fs::exists(rig / "PROG.B60~"));
        EXPECT_NE(rig.status.str().find("PROG.B60 moved to its versions"), std::string::npos)
            << rig.status.str();
      } else {
        EXPECT_EQ(ReadText(rig / "PROG.B60~"), "10 PRINT 1\r\n");
        EXPECT_NE(rig.status.str().find("PROG.B60 moved aside as PROG.B60~"), std::string::npos)
            << rig.status.str();
      }
      ASSERT_EQ(loaded.size(), 2u);
      EXPECT_EQ(loaded[1], Reply(0, program));
      for (const auto& e : fs::directory_iterator(rig.dir.path()))
        EXPECT_FALSE(IsSaveInProgress(e.path().filename().string())) << e.path();
    }
  }
}

// A record that does not fit is taken back: the file keeps its earlier records and length, and
// the failure ends the exchange as any file-system failure does.
TEST(FullDisk, ARecordThatDoesNotFitIsRolledBack) {
  const Limited limited;
  DiskRig rig;
  WriteText(rig / "DATA.TXT", "FIRST\r\n");
  rig.Queue(OpenMsg(101, 1, kAppend, "DATA"));
  rig.Queue(Cmd(101, 4, 1, 0, 256, Bytes(200, 'X')));
  rig.Queue(OpenMsg(101, 2, kInput, "DATA"));
  rig.Queue(Cmd(101, 3, 2, 0, 256));
  rig.Queue(Cmd(101, 3, 2, 0, 256));
  std::vector<std::string> out;
  {
    FileSizeLimit size(100);
    out = rig.Run();
  }
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0], OpenReply(0, 256));
  EXPECT_NE(out[1], Reply(0));  // the write failed
  EXPECT_EQ(out[3], Reply(0, Bytes{'F', 'I', 'R', 'S', 'T'}));
  EXPECT_EQ(out[4], Reply(7));
  EXPECT_EQ(ReadText(rig / "DATA.TXT"), "FIRST\r\n");
}

// A save over the limit fails at its close with the earlier program intact and no temporary file
// left; temporary files of dead processes are cleared away when a server starts.
TEST(FullDisk, ASaveOverTheLimitLeavesNoTemporaryFile) {
  const Limited limited;
  DiskRig rig;
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  waitpid(dead, nullptr, 0);
  const std::string deadSave = ".saving-" + std::to_string(dead) + "-0";
  const std::string oldStyle = ".PROG.C60.saving-" + std::to_string(dead) + "-3";
  const std::string liveSave = ".saving-1-0";  // init runs as long as the machine does
  for (const std::string& name : {deadSave, oldStyle, liveSave})
    WriteText(rig / name, "left");
  const Bytes earlier = HexBytes("80 03 05 00 FF 7F 03 86 00 20 00");
  WriteBytes(rig / "PROG.C60", earlier);
  rig.options.createB60 = false;
  rig.Queue(OpenMsg(100, 0, kOutput, "PROG"));
  rig.Queue(Cmd(100, 4, 0, 0, 256, HexBytes(kRandomize)));
  rig.Queue(Cmd(100, 1, 0));
  std::vector<std::string> out;
  {
    FileSizeLimit size(20);
    out = rig.Run();
  }
  ASSERT_EQ(out.size(), 3u);
  EXPECT_NE(out[1], Reply(0));
  EXPECT_EQ(ReadBytes(rig / "PROG.C60"), earlier);
  EXPECT_FALSE(fs::exists(rig / deadSave));
  EXPECT_FALSE(fs::exists(rig / oldStyle));
  EXPECT_TRUE(fs::exists(rig / liveSave));
  int left = 0;
  for (const auto& e : fs::directory_iterator(rig.dir.path()))
    left += IsSaveInProgress(e.path().filename().string());
  EXPECT_EQ(left, 1);
}

}  // namespace
}  // namespace vexil::test
