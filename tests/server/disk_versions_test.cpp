// SPDX-License-Identifier: GPL-3.0-or-later
// What the handheld replaces, truncates or deletes stays as a version in the folder's hidden
// .versions/, which no catalog shows and no name of the handheld reaches.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "common/vexil/save_files.h"
#include "disk_rig.h"
#include "server/versions.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

constexpr uint8_t kInput = 0x40, kOutput = 0x80;
constexpr uint8_t kDeleteByName = 6;

// "10 PRINT 1" and "20 PRINT 2" as programs.
const char* kOld = "80 03 0B 00 0A 00 04 8A 20 00 FF 7F 03 86 00 21 01 C1 00";
const char* kNew = "80 03 0B 00 14 00 04 8A 20 00 FF 7F 03 86 00 21 01 C1 00";

std::vector<std::string> VersionTexts(const fs::path& file) {
  std::vector<std::string> out;
  for (const VersionEntry& v : ListVersions(file))
    out.push_back(ReadText(v.path));
  return out;
}

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// The bytes of a text as a reply line shows them: hex digits without blanks.
std::string ReplyHex(const std::string& s) {
  std::string hex = Hex(Text(s));
  hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
  return hex;
}

TEST(DiskVersions, EachWayTheHandheldReplacesAFileKeepsWhatItHeld) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<SimExchange> exchanges;
  } cases[] = {
      {"a program saved over another",
       "PROG.C60",
       {OpenMsg(100, 0, kOutput, "PROG"), Cmd(100, 4, 0, 0, 256, HexBytes(kNew)), Cmd(100, 1, 0)}},
      {"a data file opened for output",
       "DATA.DAT",
       {OpenMsg(101, 1, kOutput, "DATA.DAT"), Cmd(101, 4, 1, 0, 256, Text("NEW")), Cmd(101, 1, 1)}},
      {"a DEL of the command channel", "DATA.DAT", {OpenMsg(101, 255, kInput, "DEL DATA.DAT")}},
      {"a delete by name", "DATA.DAT", {Cmd(101, kDeleteByName, 0, 0, 256, Text("DATA.DAT"))}},
      {"a delete of an open file",
       "DATA.DAT",
       {OpenMsg(101, 1, kInput, "DATA.DAT"), Cmd(101, 2, 1)}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiskRig rig;
    rig.options.createB60 = false;
    const std::string before = c.file == "PROG.C60" ? std::string() : "OLD RECORDS\r\n";
    if (c.file == "PROG.C60")
      WriteBytes(rig / c.file, HexBytes(kOld));
    else
      WriteText(rig / c.file, before);
    const Bytes old = ReadBytes(rig / c.file);
    for (SimExchange& e : c.exchanges)
      rig.Queue(std::move(e));
    const auto out = rig.Run();
    for (const std::string& o : out)
      EXPECT_EQ(o.substr(0, 8), "status=0") << o;
    const auto versions = ListVersions(rig / c.file);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(ReadBytes(versions[0].path), old);
  }
}

TEST(DiskVersions, ASavedProgramsRecreatedSourceKeepsTheSourceItReplaces) {
  DiskRig rig;
  WriteText(rig / "PROG.B60", "10 PRINT 1 ' my comment\r\n");
  WriteBytes(rig / "PROG.C60", HexBytes(kOld));
  rig.Queue(OpenMsg(100, 0, kOutput, "PROG"));
  rig.Queue(Cmd(100, 4, 0, 0, 256, HexBytes(kNew)));
  rig.Queue(Cmd(100, 1, 0));
  rig.Run();
  EXPECT_EQ(VersionTexts(rig / "PROG.B60"),
            (std::vector<std::string>{"10 PRINT 1 ' my comment\r\n"}));
  EXPECT_NE(ReadText(rig / "PROG.B60").find("20 PRINT"), std::string::npos);
}

TEST(DiskVersions, TheCountLimitAndTurningThemOffHoldThroughTheBus) {
  for (int keep : {2, 0}) {
    DiskRig rig;
    rig.options.keepVersions = keep;
    WriteText(rig / "LOG.DAT", "0");
    for (const char* text : {"1", "2", "3", "4"}) {
      rig.Queue(OpenMsg(101, 1, kOutput, "LOG.DAT"));
      rig.Queue(Cmd(101, 4, 1, 0, 256, Text(text)));
      rig.Queue(Cmd(101, 1, 1));
    }
    rig.Run();
    const auto texts = VersionTexts(rig / "LOG.DAT");
    if (keep) {
      ASSERT_EQ(texts.size(), 2u);
      EXPECT_EQ(texts[0].substr(0, 1), "3");
      EXPECT_EQ(texts[1].substr(0, 1), "2");
    } else {
      EXPECT_TRUE(texts.empty());
      EXPECT_FALSE(fs::exists(rig / ".versions"));
    }
  }
}

TEST(DiskVersions, NoCatalogShowsThemAndNoNameOfTheHandheldReachesThem) {
  DiskRig rig;
  WriteText(rig / "A.DAT", "one");
  KeepVersion(rig / "A.DAT", Replacement::kInPlace, {});
  const fs::path version = ListVersions(rig / "A.DAT").at(0).path;
  const std::string inside = ".VERSIONS\\A.DAT\\" + version.filename().string();
  rig.Queue(OpenMsg(100, 0, kInput, "$"));
  rig.Queue(Cmd(100, 3, 0, 0, 4096));
  rig.Queue(Cmd(100, 1, 0));
  for (const std::string& name :
       {inside, std::string(".versions/A.DAT/") + version.filename().string(),
        std::string("SUB\\..\\.Versions\\A.DAT\\") + version.filename().string()}) {
    rig.Queue(OpenMsg(101, 1, kInput, name));
  }
  rig.Queue(OpenMsg(101, 2, kOutput, ".VERSIONS\\NEW.DAT"));
  rig.Queue(OpenMsg(101, 255, kInput, "CD .VERSIONS"));
  rig.Queue(OpenMsg(101, 255, kInput, "DEL .VERSIONS\\A.DAT\\" + version.filename().string()));
  rig.Queue(Cmd(101, kDeleteByName, 0, 0, 256, Text(inside)));
  const auto out = rig.Run();
  ASSERT_EQ(out.size(), 10u);
  std::string catalog = out[1];
  std::transform(catalog.begin(), catalog.end(), catalog.begin(), ::toupper);
  EXPECT_EQ(catalog.find(ReplyHex(".VERSIONS")), std::string::npos) << out[1];
  EXPECT_NE(catalog.find(ReplyHex("A.DAT")), std::string::npos) << out[1];
  for (size_t i = 3; i < out.size(); ++i)
    EXPECT_NE(out[i].substr(0, 8), "status=0") << i;
  EXPECT_TRUE(fs::exists(version));
  EXPECT_FALSE(fs::exists(rig / ".versions" / "NEW.DAT"));
}

TEST(DiskVersions, AVersionThatDoesNotFitDoesNotStopTheSaveAndIsReported) {
  IgnoreFileSizeSignal();
  DiskRig rig;
  WriteText(rig / "BIG.DAT", std::string(8000, 'x'));
  rig.Queue(OpenMsg(101, 1, kOutput, "BIG.DAT"));
  rig.Queue(Cmd(101, 4, 1, 0, 256, Text("SMALL")));
  rig.Queue(Cmd(101, 1, 1));
  std::vector<std::string> out;
  {
    const FileSizeLimit limit(4000);  // the copy of 8000 bytes cannot be made; the save can
    out = rig.Run();
  }
  for (const std::string& o : out)
    EXPECT_EQ(o.substr(0, 8), "status=0") << o;
  EXPECT_EQ(ReadText(rig / "BIG.DAT").substr(0, 5), "SMALL");
  EXPECT_TRUE(ListVersions(rig / "BIG.DAT").empty());
  EXPECT_NE(rig.status.str().find("no version of BIG.DAT was kept: File too large"),
            std::string::npos)
      << rig.status.str();
}

}  // namespace
}  // namespace vexil::test
