// SPDX-License-Identifier: GPL-3.0-or-later
// The servers run as a user would run them, against the simulated Slotbus.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "dos/lbserv/config.h"
#include "tests/dos/lbserv_sim_util.h"
#include "tests/support/support.h"

namespace vexil::lbserv {
namespace {

using test::RunSim;
using test::SimRun;
using vexil::test::ReadText;
using vexil::test::TempDir;
using vexil::test::WriteText;

// The answer to an open with buffer length 4: the first data byte, hex 50, is 80, the record
// length granted when the message asks for 0.
const std::string kOpenReply80 = "status=0 len=4 data=50000000";
const std::string kOk = "status=0 len=0 data=";

// The simulator's protocol monitor found nothing wrong with the PC's side.
void ExpectClean(const SimRun& r) {
  // This looks only at the run's error output, so a test still has to check the replies and the
  // exit status itself.
  EXPECT_EQ(r.run.err.find("protocol monitor"), std::string::npos) << r.run.err;
}

// The ports a run wrote to.
std::set<uint16_t> PortsWritten(const SimRun& r) {
  // A set drops order and repeats, which lets a test state exactly which registers may be touched,
  // however many writes there were.
  std::set<uint16_t> ports;
  for (const auto& w : r.Writes())
    ports.insert(w.port);
  return ports;
}

TEST(LbservBus, DataFileWrittenAndReadBack) {
  TempDir dir;
  // A script line gives device, command, file number, record and buffer length, then the data
  // after a colon. In these scripts command 0 opens, 1 closes, 3 reads and 4 writes; the third
  // data byte of an open is 80 for writing and 40 for reading.
  SimRun r = RunSim(dir, "lbserv", {},
                    "101 0 1 0 4: 00 00 80 \"DATA\"\n"
                    "101 4 1 0 0: \"LINE ONE\"\n"
                    "101 1 1 0 0\n"
                    "101 0 1 0 4: 00 00 40 \"DATA\"\n"
                    "101 3 1 0 80\n"
                    "101 3 1 0 80\n"
                    "101 1 1 0 0\n");
  EXPECT_EQ(r.run.status, 0) << r.run.out << r.run.err;
  ExpectClean(r);
  // Device 101 adds CR LF to a record when writing and takes it off when reading, so the 8
  // characters come back as len=8 although the file holds 10 bytes. The second read finds the end
  // of the file and gets status 7.
  EXPECT_EQ(r.replies, (std::vector<std::string>{kOpenReply80, kOk, kOk, kOpenReply80,
                                                 "status=0 len=8 data=4C494E45204F4E45",
                                                 "status=7 len=0 data=", kOk}));
  EXPECT_EQ(ReadText(dir / "DATA"), "LINE ONE\r\n");
  // A search with rfind from position 0 can match only at the very start, so the banner must be
  // the first output.
  EXPECT_EQ(r.run.out.rfind(LbservBanner() + "\r\n", 0), 0u) << r.run.out;
}

// --dir serves that folder instead of the current one; a configuration file named on the
// command line is still read from where the server was started.
TEST(LbservBus, DirServesThatFolder) {
  TempDir dir;
  std::filesystem::create_directory(dir / "served");
  WriteText(dir / "IN.TXT", "NOT THIS\r\n");
  WriteText(dir / "served" / "IN.TXT", "SERVED\r\n");
  WriteText(dir / "setup.cfg", "PR510-REPLACE? = YES\n");
  const std::string script =
      "101 0 1 0 4: 00 00 40 \"IN.TXT\"\n"
      "101 3 1 0 80\n"
      "101 1 1 0 0\n"
      "101 0 2 0 4: 00 00 80 \"OUT.TXT\"\n"
      "101 4 2 0 0: \"NEW\"\n"
      "101 1 2 0 0\n";
  // The three programs take the folder as a separate word, after "=" and as a full path. setup.cfg
  // exists only in the starting folder; looked up in "served" it would be missing, and the exit
  // status would be 4 instead of 0.
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {"lbserv", {"--dir", "served", "setup.cfg"}},
      {"lbservqx", {"/b1", "--dir=served"}},
      {"lbmini", {"--dir", (dir / "served").string()}}};
  for (const auto& [program, args] : runs) {
    SCOPED_TRACE(program);
    // Without this, the OUT.TXT left by the program before would satisfy the check below.
    std::filesystem::remove(dir / "served" / "OUT.TXT");
    // IN.TXT exists in both folders with different contents, so the reply to the read tells which
    // folder is being served.
    SimRun r = RunSim(dir, program, args, script, program == "lbservqx" ? "linkbox=378" : "");
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.replies.size(), 6u);
    EXPECT_EQ(r.replies[1], "status=0 len=6 data=534552564544");  // SERVED
    EXPECT_EQ(ReadText(dir / "served" / "OUT.TXT"), "NEW\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "OUT.TXT"));
  }
  for (const char* program : {"lbserv", "lbservqx", "lbmini"}) {
    SimRun missing = RunSim(dir, program, {"--dir", "nowhere"}, script);
    EXPECT_EQ(missing.run.status, 1) << program;
    EXPECT_NE(missing.run.err.find("Cannot serve the folder nowhere: No such file or directory"),
              std::string::npos)
        << missing.run.err;
    // An empty trace means that the folder is checked before the first access to the bus.
    EXPECT_TRUE(missing.trace.empty()) << program;
    SimRun bare = RunSim(dir, program, {"--dir"}, script);
    EXPECT_EQ(bare.run.status, 1) << program;
    EXPECT_NE(bare.run.err.find("--dir needs a folder"), std::string::npos) << bare.run.err;
  }
}

TEST(LbservBus, RegisterValuesOfTheLink) {
  TempDir dir;
  SimRun r = RunSim(dir, "lbserv", {}, "45 0 1 0 4: 00 00 80 \"\"\n45 4 1 0 0: \"HI\"\n");
  // The checks below index into the trace, so a run that failed has to stop the test here.
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  ExpectClean(r);
  ASSERT_GE(r.trace.size(), 2u);
  std::vector<test::RegisterAccess> writes = r.Writes();
  // The bus set up first: data 0x10, control 9.
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[0].port, 0x378);
  EXPECT_EQ(writes[0].value, 0x10);
  EXPECT_EQ(writes[1].port, 0x37A);
  EXPECT_EQ(writes[1].value, 9);
  // Beyond the first two writes, control may take only the values 8, 9 and 12, and data only its
  // five low bits. The cast to int makes a failure print a number instead of a character.
  for (const auto& w : writes) {
    if (w.port == 0x37A) {
      EXPECT_TRUE(w.value == 8 || w.value == 9 || w.value == 12) << int(w.value);
    } else {
      EXPECT_EQ(w.port, 0x378);
      EXPECT_LE(w.value, 0x1F);
    }
  }
  EXPECT_EQ(r.replies, (std::vector<std::string>{kOpenReply80, kOk}));
  EXPECT_NE(r.run.out.find("HI\r\n"), std::string::npos);
}

TEST(LbservBus, UnservedDevicesStaySilentCloseAllClosesEverythingShutdownEndsTheRun) {
  // Thirteen exchanges are scripted but only twelve get an entry in replies, since the shutdown
  // through device 253 ends the run before the last open. The two writes after the close-all get
  // status 4 because their files are no longer open.
  const std::string script =
      "12 0 1 0 4: 00 00 80 \"\"\n"  // PR-510: silent unless redirected to the screen
      "70 0 1 0 4: 00 00 80 \"\"\n"  // not served
      "45 255 0 0 0\n"               // close-all of a device: no reply
      "45 0 1 0 4: 00 00 80 \"\"\n"
      "45 4 1 0 0: \"ABC\"\n"
      "45 4 1 0 0\n"  // DL 0: an empty record
      "101 0 2 0 4: 00 00 80 \"KEEP\"\n"
      "0 255 0 0 0\n"  // closes everything, silently
      "45 4 1 0 0: \"X\"\n"
      "101 4 2 0 0: \"X\"\n"
      "0 17 0 0 0\n"
      "253 0 0 0 0\n"  // remote shutdown
      "45 0 1 0 4: 00 00 80 \"\"\n";
  TempDir dir;
  SimRun plain = RunSim(dir, "lbserv", {}, script);
  EXPECT_EQ(plain.run.status, 0) << plain.run.err;
  ExpectClean(plain);
  // The program ends with the exchange of device 253; nothing is served after it.
  EXPECT_EQ(plain.replies,
            (std::vector<std::string>{
                "silent", "silent", "silent", kOpenReply80, kOk, kOk, kOpenReply80, "silent",
                "status=4 len=0 data=", "status=4 len=0 data=", "silent", "silent"}));
  // The empty record is an empty line, not the previous record again.
  EXPECT_EQ(plain.run.out, LbservBanner() + "\r\nABC\r\n\r\n");
  // Nothing was written to KEEP; opening it for writing is enough to create it.
  EXPECT_TRUE(std::filesystem::exists(dir / "KEEP"));

  // With /r, device 12 goes to the screen and is therefore answered, where the plain run stayed
  // silent.
  SimRun redirected = RunSim(dir, "lbserv", {"/r"}, script);
  ASSERT_GE(redirected.replies.size(), 4u);
  EXPECT_EQ(redirected.replies[0], kOpenReply80);
  // After the close-all the screen opens again.
  EXPECT_EQ(redirected.replies[3], kOpenReply80);
}

TEST(LbservBus, AnUnservedDeviceIsNotReadBeyondItsFirstByte) {
  // Every byte that crosses the bus, either way, writes control 8 twice: a received one selects
  // pair 0 for each nibble, a sent one ends the PC's hold of HSK for each.
  auto bytesCrossed = [](const SimRun& r) {
    size_t eights = 0;
    for (const auto& w : r.Writes())
      eights += w.port == 0x37A && w.value == 8;
    return eights / 2;
  };
  TempDir dir;
  SimRun unserved = RunSim(dir, "lbserv", {}, "70 0 1 0 4: 00 00 80 \"COM1\"\n");
  ExpectClean(unserved);
  EXPECT_EQ(unserved.replies, std::vector<std::string>{"silent"});
  // Only the device number is taken from the bus. The server then lets the rest of the message
  // pass without reading it.
  EXPECT_EQ(bytesCrossed(unserved), 1u);
  // The same message to the disk is read whole (the header and seven data bytes) and answered.
  SimRun served = RunSim(dir, "lbserv", {}, "100 6 1 0 0: 00 00 80 \"COM1\"\n");
  ExpectClean(served);
  EXPECT_EQ(served.replies, std::vector<std::string>{"status=3 len=0 data="});
  // Nine header bytes and seven data bytes come in (00 00 80 and the four letters). Three go out:
  // two for the length and one for the status, as the reply has no data.
  EXPECT_EQ(bytesCrossed(served), 9u + 7u + 3u);
}

TEST(LbservBus, OversizedMessageIsRefusedAndTheNextOneServed) {
  TempDir dir;
  // The message carries 40000 data bytes, more than the server takes. File 1 stays open across the
  // refusal, so the next write lands in it, and none of the oversized data may reach the file.
  std::string big = "100 4 1 0 0:";
  for (int i = 0; i < 40000; ++i)
    big += " 41";
  SimRun r =
      RunSim(dir, "lbserv", {},
             "100 0 1 0 4: 00 00 80 \"RAW\"\n" + big + "\n100 4 1 0 0: 42 43\n100 1 1 0 0\n");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  ExpectClean(r);
  ASSERT_EQ(r.replies.size(), 4u);
  EXPECT_EQ(r.replies[0], kOpenReply80);
  // Either outcome is accepted, as it depends on how far the handheld got before the server gave
  // up.
  EXPECT_TRUE(r.replies[1] == "silent" || r.replies[1] == "broken") << r.replies[1];
  EXPECT_EQ(r.replies[2], kOk);
  EXPECT_EQ(r.replies[3], kOk);
  // Device 100 writes the bytes as they come, without the CR LF that device 101 adds.
  EXPECT_EQ(ReadText(dir / "RAW"), "BC");
}

TEST(LbservBus, HandheldDroppingBavMidMessageOrMidReply) {
  TempDir dir;
  WriteText(dir / "SRC", std::string(100, 'z'));
  // A "drop" line breaks off the exchange that follows it and has no reply of its own, so the nine
  // lines give seven replies. The two closes at the end succeed, which shows that a broken
  // exchange does not close the files.
  SimRun r = RunSim(dir, "lbserv", {},
                    "100 0 1 0 4: 00 00 40 \"SRC\"\n"
                    "drop 30\n"
                    "100 3 1 0 200\n"  // the reply breaks off
                    "100 0 2 0 4: 00 00 80 \"DST\"\n"
                    "100 4 2 0 0: \"ONE\"\n"
                    "drop 11\n"
                    "100 4 2 0 0: \"TWO\"\n"  // the message breaks off: nothing written
                    "100 1 2 0 0\n"
                    "100 1 1 0 0\n");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  ExpectClean(r);
  EXPECT_EQ(r.replies, (std::vector<std::string>{"status=0 len=4 data=64000000", "broken",
                                                 kOpenReply80, kOk, "broken", kOk, kOk}));
  EXPECT_EQ(ReadText(dir / "DST"), "ONE");
}

TEST(LbservBus, PortChoiceFromOptionsAndConfigurationFile) {
  TempDir dir;
  // A name without an extension gets .CFG added, so "setup" finds this file, while "mda.txt" is
  // used as it stands.
  WriteText(dir / "setup.CFG", "* second port\nlinkport = 1\n");
  WriteText(dir / "mda.txt", "LINKPORT = 2\n");
  const std::string script = "45 10 0 0 0\n";
  // The base is the data register the Linkbox is simulated at: port 0 is 0x378, 1 is 0x278 and 2
  // is 0x3BC. A server that chose another port would get no exchange.
  struct Case {
    std::vector<std::string> args;
    uint16_t base;
  } cases[] = {{{}, 0x378},
               {{"/1", "/p"}, 0x278},
               {{"/2"}, 0x3BC},
               {{"setup"}, 0x278},
               {{"mda.txt"}, 0x3BC}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    char linkbox[32];
    std::snprintf(linkbox, sizeof linkbox, "linkbox=%X", c.base);
    SimRun r = RunSim(dir, "lbserv", c.args, script, linkbox);
    EXPECT_EQ(r.run.status, 0) << r.run.out;
    ExpectClean(r);
    // Data is at the base and control at base + 2, for example 0x278 and 0x27A; no other register
    // may be written. The sum is an int, so the cast is needed inside the braces.
    EXPECT_EQ(PortsWritten(r), (std::set<uint16_t>{c.base, static_cast<uint16_t>(c.base + 2)}));
    EXPECT_EQ(r.replies, (std::vector<std::string>{"status=10 len=0 data="}));
  }
  // Both the option and the file choose the link port. That is refused even though they name the
  // same one.
  SimRun twice = RunSim(dir, "lbserv", {"/1", "setup"}, script);
  EXPECT_EQ(twice.run.status, 1);
  EXPECT_EQ(twice.run.err, "LBSERV: Linkport already selected.\n");
  // Nothing touches the bus before the settings are complete.
  EXPECT_TRUE(twice.trace.empty());
  // /x is unknown. /p alone means printer port 0, which is also the default link port, so the two
  // clash.
  for (const char* bad : {"/x", "/p"}) {
    SimRun r = RunSim(dir, "lbserv", {bad}, script);
    EXPECT_EQ(r.run.status, 1) << bad;
    EXPECT_TRUE(r.trace.empty()) << bad;
  }
  // A configuration file that cannot be opened has its own exit status, 4, and asking for the
  // usage text counts as success.
  EXPECT_EQ(RunSim(dir, "lbserv", {"missing"}, script).run.status, 4);
  EXPECT_EQ(RunSim(dir, "lbserv", {"-?"}, script).run.status, 0);
}

TEST(LbservBus, FastBuildServesTheSame) {
  TempDir dir;
  // This asks lbservf for the same replies as lbserv, with the page skip turned off and a name
  // given in the open of the screen.
  SimRun r = RunSim(dir, "lbservf", {"/s"}, "45 0 1 0 4: 00 00 80 \"R=N\"\n45 4 1 0 0: \"A\"\n");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  ExpectClean(r);
  EXPECT_EQ(r.replies, (std::vector<std::string>{kOpenReply80, kOk}));
}

TEST(LbservBus, PrinterLinesAndFormFeeds) {
  TempDir dir;
  std::string script = "14 0 1 0 4: 00 00 80 \"\"\n";
  for (int i = 0; i < 61; ++i)
    script += "14 4 1 0 0: \"P\"\n";
  script += "14 1 1 0 0\n";
  SimRun r = RunSim(dir, "lbserv", {"/1", "/p"}, script, "linkbox=278,ports=378+278",
                    {"VEXIL_PRN0=" + (dir / "printout").string()});
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  ExpectClean(r);
  ASSERT_EQ(r.replies.size(), 63u);
  EXPECT_EQ(r.replies[0], kOpenReply80);
  std::string expected;
  for (int i = 0; i < 60; ++i)
    expected += "P\r\n";
  expected += "\fP\r\n\f";
  EXPECT_EQ(ReadText(dir / "printout"), expected);

  // lbservqx has no printer: not served at all.
  SimRun qx = RunSim(dir, "lbservqx", {"/b1"}, "14 0 1 0 4: 00 00 80 \"\"\n45 10 0 0 0\n");
  EXPECT_EQ(qx.replies, (std::vector<std::string>{"silent", "status=10 len=0 data="}));
}

TEST(LbservBus, PrinterOnTheLinkPortUnlessPC) {
  TempDir dir;
  const std::string script = "14 0 1 0 4: 00 00 80 \"\"\n";
  const std::vector<std::string> env = {"VEXIL_PRN0=" + (dir / "p0").string(),
                                        "VEXIL_PRN1=" + (dir / "p1").string()};
  // The only port listed is the Linkbox's, so printer 0 is on the link port.
  SimRun same = RunSim(dir, "lbserv", {"/1", "/p"}, script, "linkbox=278,ports=278", env);
  EXPECT_EQ(same.replies, (std::vector<std::string>{"status=80 len=0 data="}));
  // The capital C turns that check off, and the same open succeeds.
  SimRun unchecked = RunSim(dir, "lbserv", {"/1", "/pC"}, script, "linkbox=278,ports=278", env);
  EXPECT_EQ(unchecked.replies, (std::vector<std::string>{kOpenReply80}));
  // The file's own link port (0 without LINKPORT) passes printer 1, which is the link port here.
  WriteText(dir / "p1.cfg", "PRINTERPORT = 1\n");
  // Printer 1 is the second port listed, 278, which /1 has already given to the link. The check of
  // the file lets it through, so the refusal comes with the open.
  SimRun viaFile =
      RunSim(dir, "lbserv", {"/1", "p1.cfg"}, script, "linkbox=278,ports=378+278", env);
  EXPECT_EQ(viaFile.replies, (std::vector<std::string>{"status=80 len=0 data="}));
}

TEST(LbminiBus, LinksThroughTheLastPortAndPrintsThroughTheFirst) {
  TempDir dir;
  const std::string script = "14 0 1 0 4: 00 00 80 \"\"\n14 4 1 0 0: \"OUT\"\n14 1 1 0 0\n";
  // lbmini takes no port option here: the last port in the list must become the link, whether two
  // or three are listed.
  struct Case {
    const char* options;
    uint16_t link;
  } cases[] = {{"linkbox=278,ports=378+278", 0x278}, {"linkbox=3BC,ports=378+278+3BC", 0x3BC}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::filesystem::remove(dir / "printout");
    SimRun r =
        RunSim(dir, "lbmini", {}, script, c.options, {"VEXIL_PRN0=" + (dir / "printout").string()});
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    ExpectClean(r);
    // The printer's output goes to the file in VEXIL_PRN0, so only the registers of the link may
    // appear among the writes.
    EXPECT_EQ(PortsWritten(r), (std::set<uint16_t>{c.link, static_cast<uint16_t>(c.link + 2)}));
    EXPECT_EQ(r.replies, (std::vector<std::string>{kOpenReply80, kOk, kOk}));
    EXPECT_EQ(ReadText(dir / "printout"), "OUT\r\n\f");
  }
  // Device 12 is not redirected, and the disk has no delete.
  SimRun r = RunSim(dir, "lbmini", {}, "12 0 1 0 4: 00 00 80 \"\"\n100 6 0 0 0: \"X\"\n");
  EXPECT_EQ(r.replies, (std::vector<std::string>{"silent", "status=13 len=0 data="}));
  ExpectClean(r);
}

TEST(LbservQxBus, MakersPortByDefault) {
  TempDir dir;
  // Without /b the link uses the maker's port, registers 2 and 3 in the simulator's "maker" map,
  // instead of a standard parallel port.
  SimRun r =
      RunSim(dir, "lbservqx", {"/r"}, "12 0 1 0 4: 00 00 80 \"\"\n45 10 0 0 0\n", "map=maker");
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  ExpectClean(r);
  EXPECT_EQ(PortsWritten(r), (std::set<uint16_t>{2, 3}));
  EXPECT_EQ(r.replies, (std::vector<std::string>{kOpenReply80, "status=10 len=0 data="}));

  SimRun release = RunSim(dir, "lbreleaseqx", {}, "", "map=maker");
  EXPECT_EQ(release.run.status, 0);
  // LastWrites keeps the final value for each port, which is the state the hardware is left in
  // when the tool has ended. lbholdqx takes the unknown argument below without complaint.
  EXPECT_EQ(release.LastWrites(), (std::map<uint16_t, uint8_t>{{2, 0}, {3, 0}}));
  SimRun hold = RunSim(dir, "lbholdqx", {"/ignored"}, "", "map=maker");
  EXPECT_EQ(hold.run.status, 0);
  EXPECT_EQ(hold.LastWrites(), (std::map<uint16_t, uint8_t>{{2, 0xFF}, {3, 0x40}}));
}

TEST(LbservQxBus, StandardPortsAfterB) {
  TempDir dir;
  WriteText(dir / "qx.cfg", "LINKPORT = 2\n");
  // The two ways of choosing count differently: /b1 and LINKPORT = 2 both mean 0x378 here, whereas
  // lbserv takes LINKPORT = 2 as 0x3BC.
  for (const auto& args : {std::vector<std::string>{"/b1"}, std::vector<std::string>{"qx.cfg"}}) {
    SimRun r = RunSim(dir, "lbservqx", args, "45 10 0 0 0\n");
    EXPECT_EQ(r.run.status, 0) << r.run.out;
    ExpectClean(r);
    EXPECT_EQ(PortsWritten(r), (std::set<uint16_t>{0x378, 0x37A}));
    EXPECT_EQ(r.replies, (std::vector<std::string>{"status=10 len=0 data="}));
  }
  SimRun illegal = RunSim(dir, "lbservqx", {"/1"}, "45 10 0 0 0\n");
  EXPECT_EQ(illegal.run.status, 1);
  EXPECT_EQ(illegal.run.err, "LBSERVQX: Illegal option: 1\n");
}

TEST(ResetTools, RegisterStatesLeftBehind) {
  TempDir dir;
  SimRun release = RunSim(dir, "lbrelease", {"/1"}, "");
  EXPECT_EQ(release.run.status, 0);
  EXPECT_EQ(release.run.out, "");
  ASSERT_FALSE(release.Writes().empty());
  EXPECT_EQ(release.Writes()[0].port, 0x278);
  EXPECT_EQ(release.Writes()[0].value, 0x10);
  // Release ends with data 0 and control 8, whatever was written on the way there; hold below ends
  // with data 0xFF and control 12.
  EXPECT_EQ(release.LastWrites(), (std::map<uint16_t, uint8_t>{{0x278, 0}, {0x27A, 8}}));

  SimRun plain = RunSim(dir, "lbrelease", {}, "");
  EXPECT_EQ(plain.LastWrites(), (std::map<uint16_t, uint8_t>{{0x378, 0}, {0x37A, 8}}));

  SimRun bad = RunSim(dir, "lbrelease", {"/x"}, "");
  EXPECT_EQ(bad.run.status, 1);
  EXPECT_TRUE(bad.trace.empty());

  SimRun hold = RunSim(dir, "lbhold", {"/2"}, "");
  EXPECT_EQ(hold.run.status, 0);
  EXPECT_EQ(hold.LastWrites(), (std::map<uint16_t, uint8_t>{{0x3BC, 0xFF}, {0x3BE, 12}}));
  // Unlike lbholdqx, lbhold refuses an option it does not know.
  EXPECT_EQ(RunSim(dir, "lbhold", {"-q"}, "").run.status, 1);
}

// Every served device of every variant answers within the handheld's buffer length: opens,
// status queries and reads with small buffer lengths, watched by the protocol monitor.
TEST(LbservBus, EveryReplyFitsTheBufferLength) {
  TempDir dir;
  WriteText(dir / "RAW", "LINE ONE\r\nLINE TWO\r\n");
  std::string script;
  // Runs parallel to the script: entry i is the buffer length of exchange i, so each line added to
  // the script needs its entry here in the same order.
  std::vector<int> lengths;
  // These lengths are all shorter than the four bytes of a full open reply, so the servers have to
  // shorten it or refuse.
  for (int bl : {0, 1, 2, 3}) {
    const std::string b = " " + std::to_string(bl);
    for (const char* dc : {"100", "101"}) {
      const std::string d = dc;
      script += d + " 0 1 0" + b + ": 00 00 40 \"RAW\"\n" + d + " 7 1 0" + b + "\n" + d + " 3 1 0" +
                b + "\n" + d + " 7 0 0" + b + "\n" + d + " 1 1 0 0\n";
      lengths.insert(lengths.end(), {bl, bl, bl, bl, 0});
    }
    for (const char* dc : {"45", "14"}) {
      script += std::string(dc) + " 0 1 0" + b + ": 00 00 80 \"\"\n" + dc + " 1 1 0 0\n";
      lengths.insert(lengths.end(), {bl, 0});
    }
  }
  // Both printers write to one file, so the test does not depend on which of them a program uses.
  const std::vector<std::string> env = {"VEXIL_PRN0=" + (dir / "printout").string(),
                                        "VEXIL_PRN1=" + (dir / "printout").string()};
  for (const char* program : {"lbserv", "lbservqx", "lbmini"}) {
    SCOPED_TRACE(program);
    const std::string options = std::string(program) == "lbservqx" ? "map=maker" : "";
    SimRun r = RunSim(dir, program, {}, script, options, env);
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    ExpectClean(r);
    // The loop below uses one index for both lists, so they must have the same length.
    ASSERT_EQ(r.replies.size(), lengths.size()) << r.run.err;
    for (size_t i = 0; i < lengths.size(); ++i) {
      const size_t at = r.replies[i].find(" len=");
      if (at == std::string::npos) continue;  // a device this variant does not serve
      // The offset 5 skips " len=", and stoi stops at the blank before "data=".
      EXPECT_LE(std::stoi(r.replies[i].substr(at + 5)), lengths[i])
          << "exchange " << i << ": " << r.replies[i];
    }
  }
}

}  // namespace
}  // namespace vexil::lbserv
