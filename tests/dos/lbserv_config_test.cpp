// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dos/lbserv/config.h"
#include "tests/support/support.h"

namespace vexil::lbserv {
namespace {

using vexil::test::TempDir;
using vexil::test::WriteText;

// An empty code means that the settings are complete and the server may start; otherwise it is the
// exit status, and the tests do not look at the settings.
struct Outcome {
  std::optional<int> code;
  std::string out;
  ServerSettings settings;
};

// Each call begins with fresh default settings, so one case cannot influence the next.
Outcome Lbserv(const std::vector<std::string>& args) {
  Outcome o;
  std::ostringstream out;
  o.code = ConfigureLbserv(args, o.settings, out);
  o.out = out.str();
  return o;
}

Outcome LbservQx(const std::vector<std::string>& args) {
  Outcome o;
  std::ostringstream out;
  o.code = ConfigureLbservQx(args, o.settings, out);
  o.out = out.str();
  return o;
}

constexpr const char* kLinkTwice = "LBSERV: Linkport already selected.\n";
constexpr const char* kPrintTwice = "LBSERV: Print port already selected.\n";
constexpr const char* kIdentical = "LBSERV: Printer port and Link Port are identical.\n";

TEST(LbservOptions, CommandLineCases) {
  // In flags, 0x08 is the page skip that is on by default, /r adds 0x10 and C after /p adds 0x20,
  // while /s clears 0x08. So "/1P2rS" gives 0x08 + 0x10 - 0x08 = 0x10. A prn of 255 means no
  // printer chosen. Letters may be in either case, except that C must be a capital.
  struct Case {
    std::vector<std::string> args;
    std::optional<int> code;
    std::string out;
    uint16_t port;
    uint8_t prn;
    uint8_t flags;
  } cases[] = {
      {{}, std::nullopt, "", 0x378, 255, 0x08},
      {{"/1", "/2"}, 1, kLinkTwice, 0, 0, 0},
      {{"/12"}, 1, kLinkTwice, 0, 0, 0},
      {{"-1"}, std::nullopt, "", 0x278, 255, 0x08},
      {{"/2"}, std::nullopt, "", 0x3BC, 255, 0x08},
      {{"/p1", "/p2"}, 1, kPrintTwice, 0, 0, 0},
      {{"/p"}, 1, kIdentical, 0, 0, 0},
      {{"/1", "/p"}, std::nullopt, "", 0x278, 0, 0x08},
      {{"/1P2rS"}, std::nullopt, "", 0x278, 2, 0x10},
      {{"/x"}, 1, "LBSERV: Illegal option: x\n", 0, 0, 0},
      {{"/X"}, 1, "LBSERV: Illegal option: X\n", 0, 0, 0},
      {{"/1", "/pc"}, 1, "LBSERV: Illegal option: c\n", 0, 0, 0},
      {{"/pC"}, 1, kIdentical, 0, 0, 0},
      {{"/1", "/pC"}, std::nullopt, "", 0x278, 0, 0x28},
      {{"/1", "/p", "/"}, std::nullopt, "", 0x278, 0, 0x08},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& a : c.args)
      name += a + " ";
    SCOPED_TRACE(name);
    Outcome o = Lbserv(c.args);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, c.out);
    // The zeros in the rows with an exit code are only fillers, so the settings are compared only
    // when there is no code.
    if (!c.code) {
      EXPECT_EQ(o.settings.dataLatch, c.port);
      EXPECT_EQ(o.settings.prnNum, c.prn);
      EXPECT_EQ(o.settings.flags, c.flags);
    }
  }
}

TEST(LbservOptions, UsageText) {
  // Arguments are handled from left to right: /? ends the work with exit status 0 before the
  // illegal /x is reached.
  Outcome o = Lbserv({"/1", "/?", "/x"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "\n" + LbservBanner() +
                       "\n\n"
                       "Usage: lbserv [/0][/1][/2][/r][/s][/p#][/?]    or\n"
                       "       lbserv configfile[.cfg]\n"
                       "\n"
                       "  [/0] parallel port used is primary port (x378) [default].\n"
                       "  [/1] parallel port used is secondary port (x278)\n"
                       "  [/2] parallel port used is on Monochrome Display Adapter.\n"
                       "  [/p#] PC printer connected to port # (0,1,2).\n"
                       "  [/r] PR-510 redirected to Video Display.\n"
                       "  [/s] Disable Top-of-form skip on printer device.\n"
                       "  [/?] Display this screen.\n"
                       "\n\n");
  EXPECT_NE(LbservBanner().find("1.0"), std::string::npos);
}

// Configuration names are relative to the current folder: an argument starting with "/" is an
// option.
class ConfigFileTest : public ::testing::Test {
 protected:
  ConfigFileTest() : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  // The body runs before the members are destroyed, so the process has left the temporary folder
  // by the time that is removed.
  ~ConfigFileTest() override { std::filesystem::current_path(saved_); }

  // Returns the name so that a file can be created right inside the argument list of the call that
  // reads it.
  std::string File(const std::string& name, const std::string& content) {
    WriteText(dir_ / name, content);
    return name;
  }
  TempDir dir_;
  std::filesystem::path saved_;
};

TEST_F(ConfigFileTest, SettingsComeFromTheFileNamedWithOrWithoutCfg) {
  File("setup.CFG",
       "* the Linkbox on the second port\nLINKPORT = 1\nPRINTERPORT = 0\n"
       "PR510-REPLACE? = YES\nSKIPTOTOPOFFORM? = NO\n");
  Outcome o = Lbserv({"setup"});
  EXPECT_EQ(o.code, std::nullopt) << o.out;
  EXPECT_EQ(o.settings.dataLatch, 0x278);
  EXPECT_EQ(o.settings.prnNum, 0);
  // The defaults are 0x08; YES adds 0x10 and NO for the page skip takes 0x08 away, leaving 0x10.
  EXPECT_EQ(o.settings.flags, 0x10);

  File("setup.txt", "LINKPORT = 2\n");
  // The name has an extension, so it is not turned into setup.CFG, which also exists. Arguments
  // after the file are not looked at; otherwise /1 would clash with the LINKPORT line.
  EXPECT_EQ(Lbserv({"setup.txt", "/1"}).settings.dataLatch, 0x3BC);

  Outcome missing = Lbserv({"nothere"});
  EXPECT_EQ(missing.code, 4);
  EXPECT_EQ(missing.out, "Error: Cannot open configuration file: nothere.CFG\n");
  // The name is cut to 80 characters before .CFG is added.
  EXPECT_EQ(Lbserv({std::string(90, 'n')}).out,
            "Error: Cannot open configuration file: " + std::string(80, 'n') + ".CFG\n");
}

// A folder or a device named as the configuration file cannot be opened as one: exit 4, not a
// crash or a read that never ends.
TEST_F(ConfigFileTest, AFolderOrADeviceIsNoConfigurationFile) {
  std::filesystem::create_directory(dir_ / "dir.CFG");
  std::filesystem::create_symlink("/dev/zero", dir_ / "zero.CFG");
  // The second value is the name in the message: .CFG is added only where the argument has no
  // extension.
  const std::pair<std::string, std::string> cases[] = {
      {"dir", "dir.CFG"}, {"dir.CFG", "dir.CFG"}, {"zero", "zero.CFG"}};
  for (const auto& [arg, shown] : cases) {
    const std::string expected = "Error: Cannot open configuration file: " + shown + "\n";
    const Outcome server = Lbserv({arg});
    EXPECT_EQ(server.code, 4) << arg;
    EXPECT_EQ(server.out, expected);
    const Outcome qx = LbservQx({arg});
    EXPECT_EQ(qx.code, 4) << arg;
    EXPECT_EQ(qx.out, expected);
  }
}

TEST_F(ConfigFileTest, LinesAreCapitalisedCutAndNeedTheirEnd) {
  // A line counts only if its end is there, so "LINKPORT = 1" without a line feed changes nothing.
  // A NUL ends a line as well; that row passes its length, 34, because the string would otherwise
  // stop at the first NUL. Unknown keywords, words after the value and lines without a value are
  // ignored, but a second LINKPORT is an error.
  struct Case {
    std::string content;
    std::optional<int> code;
    uint16_t port;
    uint8_t flags;
  } cases[] = {
      {"linkport = 1\n", std::nullopt, 0x278, 0x08},
      {"pr510-replace? = yes\n", std::nullopt, 0x378, 0x18},
      {"PR510-REPLACE? = Y\n", std::nullopt, 0x378, 0x08},
      {"SKIPTOTOPOFFORM? = no\r\n", std::nullopt, 0x378, 0x00},
      {"LINKPORT = 1", std::nullopt, 0x378, 0x08},
      {"LINKPORT\t=\t1\r\nLINKPORT = 2\n", 1, 0, 0},
      {"UNKNOWN = 1\n*LINKPORT = 1\n\n   \nLINKPORT\n", std::nullopt, 0x378, 0x08},
      {"LINKPORT = 1 extra words\nLINKPORTS = 2\n", std::nullopt, 0x278, 0x08},
      {std::string("LINKPORT = 1\0PR510-REPLACE? = YES\0", 34), std::nullopt, 0x278, 0x18},
      {"\xff\xfe\x01\x02 = \x80\n\x1b LINKPORT\n", std::nullopt, 0x378, 0x08},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Outcome o = Lbserv({File("c.cfg", c.content)});
    EXPECT_EQ(o.code, c.code) << o.out;
    if (!c.code) {
      EXPECT_EQ(o.settings.dataLatch, c.port);
      EXPECT_EQ(o.settings.flags, c.flags);
    }
  }
  // The 81 characters kept of a long line still hold its words; the rest is skipped.
  std::string longLine = "SKIPTOTOPOFFORM? = NO" + std::string(60, ' ') + "LINKPORT = 1\n";
  Outcome cut = Lbserv({File("long.cfg", longLine + std::string(5000, 'x') + "\nLINKPORT = 2\n")});
  EXPECT_EQ(cut.code, std::nullopt) << cut.out;
  EXPECT_EQ(cut.settings.flags, 0x00);
  EXPECT_EQ(cut.settings.dataLatch, 0x3BC);
}

TEST_F(ConfigFileTest, ChecksAgainstTheCommandLineAndTheFilesLinkPort) {
  // The port being the same does not matter; choosing it twice is the error.
  Outcome twice = Lbserv({"/1", File("a.cfg", "LINKPORT = 1\n")});
  EXPECT_EQ(twice.code, 1);
  EXPECT_EQ(twice.out, kLinkTwice);

  Outcome print = Lbserv({"/p1", File("b.cfg", "PRINTERPORT = 2\n")});
  EXPECT_EQ(print.out, kPrintTwice);
  // A value that is no printer number means printer 0, without marking the printer chosen.
  Outcome odd = Lbserv({File("c.cfg", "LINKPORT = 1\nPRINTERPORT = 9\nPRINTERPORT = 2\n")});
  EXPECT_EQ(odd.code, std::nullopt) << odd.out;
  EXPECT_EQ(odd.settings.prnNum, 2);

  // Without LINKPORT the file's link port is 0, whatever the command line chose.
  Outcome same = Lbserv({"/1", File("d.cfg", "PRINTERPORT = 0\n")});
  EXPECT_EQ(same.out, kIdentical);
  // Printer 1 passes the same comparison because 1 differs from 0, although /1 has put the link on
  // port 1.
  Outcome differs = Lbserv({"/1", File("e.cfg", "PRINTERPORT = 1\n")});
  EXPECT_EQ(differs.code, std::nullopt) << differs.out;
  EXPECT_EQ(differs.settings.dataLatch, 0x278);
  EXPECT_EQ(differs.settings.prnNum, 1);
  // /p alone is no conflict when a file follows.
  EXPECT_EQ(Lbserv({"/p", File("f.cfg", "LINKPORT = 1\n")}).code, std::nullopt);
}

// Only YES lifts the fence on the handheld's names; it stays up without a file.
TEST_F(ConfigFileTest, OnlyYesLetsNamesLeaveTheFolder) {
  EXPECT_FALSE(Lbserv({}).settings.allowOutsidePaths);
  EXPECT_FALSE(LbservQx({}).settings.allowOutsidePaths);
  // Case does not matter, but the "=" and the end of the line do: the last row says YES, and
  // without its line feed it is not read.
  for (auto [line, allowed] :
       {std::pair{"allowoutsidepaths? = yes\n", true},
        std::pair{"ALLOWOUTSIDEPATHS? = NO\n", false}, std::pair{"ALLOWOUTSIDEPATHS? = Y\n", false},
        std::pair{"ALLOWOUTSIDEPATHS? YES\n", false},
        std::pair{"ALLOWOUTSIDEPATHS? = YES", false}}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Lbserv({File("f.cfg", line)}).settings.allowOutsidePaths, allowed);
    EXPECT_EQ(LbservQx({File("f.cfg", line)}).settings.allowOutsidePaths, allowed);
  }
}

TEST_F(ConfigFileTest, LbservQxOptionsAndKeywords) {
  Outcome def = LbservQx({});
  EXPECT_EQ(def.code, std::nullopt);
  EXPECT_EQ(def.settings.kind, LinkKind::maker);

  Outcome b1 = LbservQx({"/b1"});
  EXPECT_EQ(b1.settings.kind, LinkKind::standard);
  EXPECT_EQ(b1.settings.dataLatch, 0x378);
  EXPECT_EQ(LbservQx({"/B3r"}).settings.dataLatch, 0x3BC);
  EXPECT_EQ(LbservQx({"/B3r"}).settings.flags, 0x18);
  // A later port option replaces an earlier one here, where lbserv would report the port as
  // already selected.
  EXPECT_EQ(LbservQx({"/b2", "/0"}).settings.kind, LinkKind::maker);

  // The digits that choose a port in lbserv are valid here only after b, and there is no printer
  // option.
  Outcome one = LbservQx({"/1"});
  EXPECT_EQ(one.code, 1);
  EXPECT_EQ(one.out, "LBSERVQX: Illegal option: 1\n");
  EXPECT_EQ(LbservQx({"/p"}).out, "LBSERVQX: Illegal option: p\n");

  Outcome usage = LbservQx({"/?"});
  EXPECT_EQ(usage.code, 0);
  EXPECT_NE(usage.out.find("Usage: lbservqx [/0][/r]\n       lbservqx configfile[.cfg]\n\n"
                           "  [/0] parallel port used is QX PC parallel port.\n"
                           "  [/r] PR-510 messages redirected to video display.\n"
                           "  [/?] Display this screen.\n\n\n"),
            std::string::npos);

  // In a file for lbservqx, LINKPORT 0 is the maker's port, 1 is 0x278 and 2 is 0x378. A repeated
  // LINKPORT is no error and the last one counts, also over the /b1 given before the file. The
  // printer keywords have no effect: in the last row 0x08 stays set and only 0x10 is added.
  struct Case {
    const char* content;
    LinkKind kind;
    uint16_t port;
    uint8_t flags;
  } cases[] = {
      {"LINKPORT = 2\n", LinkKind::standard, 0x378, 0x08},
      {"LINKPORT = 1\n", LinkKind::standard, 0x278, 0x08},
      {"LINKPORT = 1\nLINKPORT = 0\n", LinkKind::maker, 0, 0x08},
      {"PRINTERPORT = 0\nSKIPTOTOPOFFORM? = NO\npr510-replace? = yes\n", LinkKind::standard, 0x378,
       0x18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Outcome o = LbservQx({"/b1", File("qx.cfg", c.content)});
    EXPECT_EQ(o.code, std::nullopt) << o.out;
    EXPECT_EQ(o.settings.kind, c.kind);
    // The maker's port has fixed registers of its own, so dataLatch is compared only for a
    // standard port.
    if (c.kind == LinkKind::standard) {
      EXPECT_EQ(o.settings.dataLatch, c.port);
    }
    EXPECT_EQ(o.settings.flags, c.flags);
  }
}

}  // namespace
}  // namespace vexil::lbserv
