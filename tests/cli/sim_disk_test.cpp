// SPDX-License-Identifier: GPL-3.0-or-later
// vexil sim serving the disk device: a save and a load of a program in the folder --dir names,
// with settings from --set and folders from --red.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/support/support.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// Runs vexil in a temporary folder on a scripted bus session, then checks the printed outcomes
// against the files left in the served folder. A script line gives device, command, LUN, RN, BL
// and data, and an exchange prints one outcome line. The save tests follow an image to its
// recreated source, the load tests a source to its compiled image. Each case gets a new TempDir,
// so it cannot find an image left by an earlier one. SentData and Packed bring the sim's output
// and a file's bytes to the same unbroken hex.
const char* kSession =
    "# SAVE \"PROG\", then OLD \"PROG\"\n"
    "100 0 0 0 256 : 00 00 80 \"PROG\"\n"
    "100 4 0 0 256 : 80 03 0B 00 0A 00 04 8A 20 00 FF 7F 03 86 00 21 01 C1 00\n"
    "100 1 0 0 0\n"
    "100 0 0 0 256 : 00 00 40 \"PROG\"\n"
    "100 3 0 0 4096\n"
    "100 1 0 0 0\n";

// Six exchanges give six lines; the comment line of the script prints none. The fourth line
// answers the open for loading with the size of the saved program, low byte first: 13 00 is 0x0013
// = 19, the number of bytes in the fifth line.
const char* kOutcomes =
    "status=0 len=4 data=00010000\n"
    "status=0 len=0 data=\n"
    "status=0 len=0 data=\n"
    "status=0 len=4 data=13000000\n"
    "status=0 len=19 data=80030B000A00048A2000FF7F0386002101C100\n"
    "status=0 len=0 data=\n";

TEST(VexilSim, ServesTheDiskWithSettingsAndRedirection) {
  for (bool createB60 : {true, false}) {
    SCOPED_TRACE(createB60);
    TempDir dir;
    fs::create_directories(dir / "disk" / "bin");
    WriteText(dir / "session.txt", kSession);
    // The handheld says plain PROG, but the pattern is matched against the image's name PROG.C60.
    // The folder bin is taken relative to the served folder, so the image lands in disk/bin, while
    // the listing PROG.B60 matches no pattern and stays in disk.
    WriteText(dir / "my.red", "*.C60 = bin\r\n");
    std::vector<std::string> args = {"sim", "--dir", "disk", "--red", "my.red"};
    if (!createB60) args.insert(args.end(), {"--set", "CreateB60=0"});
    args.push_back("session.txt");
    const RunResult r = RunProgram("vexil", args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kOutcomes);
    EXPECT_EQ(ReadBytes(dir / "disk" / "bin" / "PROG.C60").size(), 19u);
    EXPECT_EQ(fs::exists(dir / "disk" / "PROG.B60"), createB60);
    EXPECT_EQ(r.err.find("successfully decompressed!") != std::string::npos, createB60) << r.err;
  }
}

// The whole-file read's data, from the sim's output line of an exchange.
std::string SentData(const std::string& out, int exchange) {
  std::istringstream lines(out);
  std::string line;
  for (int i = 0; i <= exchange; ++i)
    std::getline(lines, line);
  const size_t at = line.find("data=");
  // The 5 skips the letters of data= itself. A line without that mark, such as silent, comes back
  // whole, so a failed comparison shows what was printed instead.
  return at == std::string::npos ? line : line.substr(at + 5);
}

std::string Packed(const Bytes& bytes) {
  std::string hex = Hex(bytes);
  hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
  return hex;
}

TEST(VexilSim, LoadingCompilesEachSourceKindOfEachModel) {
  struct Case {
    std::string model, source, text, asked, image;
  };
  const std::string basic = "10 print a\r\n", pascal = "PROGRAM X;\r\nBEGIN\r\nEND.\r\n",
                    keys = "12+5=\r\n";
  // The letter B changes its meaning with the model: .B60 and .B20 are BASIC sources, while .B80
  // is the image made from keystrokes. A source without an extension, such as PCL80, has .B80
  // appended to its whole name.
  const Case cases[] = {
      {"qx60", "PROG.B60", basic, "PROG", "PROG.C60"},
      {"qx60", "PROG.S60", basic, "PROG", "PROG.C60"},
      {"qx60", "PROG.P60", pascal, "PROG", "PROG.C60"},
      {"qx60", "PROG.P60", pascal, "PROG.P60", "PROG.C60"},
      {"rz20", "PROG.B20", basic, "PROG", "PROG.C20"},
      {"rz20", "PROG.S20", basic, "PROG", "PROG.C20"},
      {"rz20", "PROG.P20", pascal, "PROG", "PROG.C20"},
      {"rz20", "PROG.B20", basic, "PROG.B20", "PROG.C20"},
      {"qx80", "PROG.K80", keys, "PROG", "PROG.B80"},
      {"qx80", "PROG.K80", keys, "PROG.K80", "PROG.B80"},
      {"qx80", "PCL80", keys, "PCL80", "PCL80.B80"},
      {"qx80", "PCS80", keys, "PCS80", "PCS80.B80"},
      {"qx80", "EFL80", keys, "EFL80", "EFL80.B80"},
      {"qx80", "QFL80", keys, "QFL80", "QFL80.B80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model + " " + c.source + " as " + c.asked);
    TempDir dir;
    fs::create_directories(dir / "disk");
    WriteText(dir / "disk" / c.source, c.text);
    // Open, read, close: the image must fit in the single read of 4096 bytes for the comparison
    // below to hold.
    const std::string session =
        "100 0 0 0 256 : 00 00 40 \"" + c.asked + "\"\n100 3 0 0 4096\n100 1 0 0 0\n";
    const RunResult r =
        RunProgram("vexil", {"sim", "--model", c.model, "--dir", "disk", "-"}, dir.path(), session);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(dir / "disk" / c.image)) << r.out << r.err;
    const Bytes image = ReadBytes(dir / "disk" / c.image);
    EXPECT_FALSE(image.empty());
    // Exchange 1 is the read, counted from the open at 0. The expected bytes come from the image
    // on disk, so this checks that file and reply agree, not that they have a fixed content.
    EXPECT_EQ(SentData(r.out, 1), Packed(image)) << r.out;
    EXPECT_NE(r.err.find(c.source + " successfully compressed!"), std::string::npos) << r.err;
  }
}

TEST(VexilSim, SavingRecreatesTheSourceOfEachModel) {
  struct Case {
    std::string model, program, image, source, listing;
    std::vector<std::string> extra;
  };
  const std::string basic = "80 03 0B 00 0A 00 04 8A 20 00 FF 7F 03 86 00 21 01 C1 00";
  const std::string pascal =
      "0F 01 03 17 00 64 00 06 01 A1 04 AC 00 6E 00 04 01 81 00 78 00 04 01 AE 00 FF 7F 00 05 01 "
      "D8 08 4B 45 59 42 4F 41 52 C4 06 4F 55 54 50 55 D4 05 49 4E 50 55 D4 00";
  // The session names only PROG in every case, so the model and the bytes of the program decide
  // which kind of source is recreated.
  const Case cases[] = {
      {"qx60", basic, "PROG.C60", "PROG.B60", "   10 PRINT A", {}},
      {"rz20", basic, "PROG.C20", "PROG.B20", "   10 PRINT A", {}},
      {"qx60", pascal, "PROG.C60", "PROG.P60", "PROGRAM x;", {}},
      {"rz20", pascal, "PROG.C20", "PROG.P20", "PROGRAM x;", {}},
      {"qx80", "10 85 14 82 81", "PROG.B80", "PROG.K80", "12+5=", {}},
      // An existing keystroke source is kept on No, replaced on Yes or with CreateK80.
      {"qx80", "10 85 14 82 81", "PROG.B80", "PROG.K80", "OLD", {"--confirm", "no"}},
      {"qx80", "10 85 14 82 81", "PROG.B80", "PROG.K80", "12+5=", {"--confirm", "yes"}},
      {"qx80", "10 85 14 82 81", "PROG.B80", "PROG.K80", "12+5=", {"--set", "CreateK80=1"}},
  };
  for (const Case& c : cases) {
    // extra is either empty or an option followed by its value; extra[1] relies on that.
    SCOPED_TRACE(c.model + " " + c.source + " " + (c.extra.empty() ? "" : c.extra[1]));
    TempDir dir;
    fs::create_directories(dir / "disk");
    if (!c.extra.empty()) WriteText(dir / "disk" / c.source, "OLD\r\n");
    const std::string session =
        "100 0 0 0 256 : 00 00 80 \"PROG\"\n100 4 0 0 256 : " + c.program + "\n100 1 0 0 0\n";
    std::vector<std::string> args = {"sim", "--model", c.model, "--dir", "disk"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back("-");
    const RunResult r = RunProgram("vexil", args, dir.path(), session);
    ASSERT_EQ(r.status, 0) << r.err;
    // Keeping the old source on No does not fail the save: that case expects the same three
    // successes, and the new image, as the others.
    EXPECT_EQ(r.out, "status=0 len=4 data=00010000\nstatus=0 len=0 data=\nstatus=0 len=0 data=\n");
    EXPECT_EQ(Packed(ReadBytes(dir / "disk" / c.image)), Packed(HexBytes(c.program)));
    EXPECT_TRUE(ReadText(dir / "disk" / c.source).starts_with(c.listing))
        << ReadText(dir / "disk" / c.source);
  }
}

// Under a file-size limit a save that does not fit fails; the server goes on (it is not killed)
// and the earlier program stays as it was, with no temporary file beside it.
TEST(VexilSim, ASaveOverTheFileSizeLimitFailsWithoutKillingTheServer) {
  TempDir dir;
  fs::create_directories(dir / "disk");
  WriteText(dir / "disk" / "PROG.C60", "earlier");
  WriteText(dir / "session.txt", kSession);
  RunResult r;
  {
    // Set after the input files are written, since the session text is itself longer than 10
    // bytes. The 7 bytes of the earlier program fit under the limit, the 19 of the new one do not.
    // The block ends the life of limit before the checks.
    FileSizeLimit limit(10);
    r = RunProgram("vexil", {"sim", "--dir", "disk", "session.txt"}, dir.path());
  }
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(dir / "disk" / "PROG.C60"), "earlier");
  for (const auto& e : fs::directory_iterator(dir / "disk"))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// The served folder fences the handheld's names in; the flag (or the setting) opens the fence.
TEST(VexilSim, ReachesOutsideTheServedFolderOnlyWhenAllowed) {
  const std::vector<std::vector<std::string>> ways = {
      {}, {"--allow-outside-paths"}, {"--set", "AllowOutsidePaths=1"}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.empty() ? "default" : way.back());
    TempDir dir;
    fs::create_directories(dir / "disk");
    WriteText(dir / "SECRET.TXT", "HI");
    WriteText(dir / "session.txt", "101 0 3 0 256 : 00 00 40 \"../SECRET.TXT\"\n101 3 3 0 256\n");
    std::vector<std::string> args = {"sim", "--dir", "disk"};
    args.insert(args.end(), way.begin(), way.end());
    args.push_back("session.txt");
    const RunResult r = RunProgram("vexil", args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    if (way.empty()) {
      // The refused open has status 3 yet still carries four bytes; the read after it finds
      // nothing open on LUN 3 and gets status 4.
      EXPECT_EQ(r.out, "status=3 len=4 data=00010000\nstatus=4 len=0 data=\n");
      EXPECT_NE(r.err.find("outside the served folder"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.out, "status=0 len=4 data=00010000\nstatus=0 len=2 data=4849\n");
    }
  }
}

}  // namespace
}  // namespace vexil::test
