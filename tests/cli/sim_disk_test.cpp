// vexil sim serving the disk device: a save and a load of a program in the folder --dir names,
// with settings from --set and folders from --red.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/support.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

const char* kSession =
    "# SAVE \"PROG\", then OLD \"PROG\"\n"
    "100 0 0 0 256 : 00 00 80 \"PROG\"\n"
    "100 4 0 0 256 : 80 03 0B 00 0A 00 04 8A 20 00 FF 7F 03 86 00 21 01 C1 00\n"
    "100 1 0 0 0\n"
    "100 0 0 0 256 : 00 00 40 \"PROG\"\n"
    "100 3 0 0 4096\n"
    "100 1 0 0 0\n";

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

}  // namespace
}  // namespace vexil::test
