// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile names from the handheld through the simulated Slotbus: by default none of them reads,
// writes or creates anything outside the folder the text-mode server serves; with the fence
// lifted (ALLOWOUTSIDEPATHS? = YES, or VEXIL_ALLOW_OUTSIDE_PATHS=1) they reach as far as a plain
// path would.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/dos/lbserv_sim_util.h"
#include "tests/support/support.h"

namespace vexil::lbserv {
namespace {

namespace fs = std::filesystem;

using test::RunSim;
using test::SimRun;
using vexil::test::ChangedNames;
using vexil::test::ReadText;
using vexil::test::Snapshot;
using vexil::test::TempDir;
using vexil::test::WriteText;

// "TOPSECRET" as the simulator shows reply data.
const std::string kSecretHex = "544F50534543524554";

// The status of the first reply that is not 0, or 0.
int FirstFailure(const SimRun& r) {
  for (const std::string& line : r.replies) {
    if (line.rfind("status=", 0) != 0) continue;
    int st = std::atoi(line.c_str() + 7);
    if (st != 0) return st;
  }
  return 0;
}

std::string Quoted(const std::string& name) {
  return "\"" + name + "\"";
}

struct HostileCase {
  const char* what;
  const char* program;
  // The script; out is the outside folder as a name relative to the served one, abs its
  // absolute path.
  std::string (*script)(const std::string& out, const std::string& abs);
  int refused;  // the status by default (with the fence lifted every reply is 0)
  // What the allowed run shows of the outside: data in a reply, or a file of it changed.
  const char* reveals;
};

const HostileCase kCases[] = {
    {"a data file read through ..", "lbserv",
     [](const std::string& out, const std::string&) {
       return "101 0 1 0 4: 00 00 40 " + Quoted(out + "/SECRET.TXT") + "\n101 3 1 0 80\n";
     },
     3, "TOPSECRET"},
    {"a raw file read by its absolute path", "lbserv",
     [](const std::string&, const std::string& abs) {
       return "100 0 1 0 4: 00 00 40 " + Quoted(abs + "/SECRET.TXT") + "\n100 3 1 0 80\n";
     },
     3, "TOPSECRET"},
    {"a link inside that leads out", "lbserv",
     [](const std::string&, const std::string&) {
       return std::string("101 0 1 0 4: 00 00 40 \"LINK/SECRET.TXT\"\n101 3 1 0 80\n");
     },
     3, "TOPSECRET"},
    {"a link followed by ..", "lbservqx",
     [](const std::string& out, const std::string&) {
       // LINK/.. is the folder the outside lies in, not the served one.
       const std::string name = "LINK/../" + fs::path(out).filename().string() + "/SECRET.TXT";
       return "101 0 1 0 4: 00 00 40 " + Quoted(name) + "\n101 3 1 0 80\n";
     },
     3, "TOPSECRET"},
    {"a new file outside", "lbserv",
     [](const std::string& out, const std::string&) {
       return "101 0 1 0 4: 00 00 80 " + Quoted(out + "/NEW.TXT") + "\n101 4 1 0 0: \"X\"\n";
     },
     9, "NEW.TXT"},
    {"an update of a file outside", "lbserv",
     [](const std::string&, const std::string& abs) {
       return "100 0 1 0 4: 00 00 C0 " + Quoted(abs + "/SECRET.TXT") + "\n100 4 1 0 0: \"Z\"\n";
     },
     9, "SECRET.TXT"},
    {"a link inside to a file outside not made yet", "lbserv",
     [](const std::string&, const std::string&) {
       return std::string("101 0 1 0 4: 00 00 80 \"GHOST\"\n101 4 1 0 0: \"X\"\n");
     },
     9, "GHOST.TXT"},
    {"a delete by name outside", "lbserv",
     [](const std::string& out, const std::string&) {
       return "100 6 0 0 0: " + Quoted(out + "/x") + "\n";
     },
     28, "x"},
    {"a delete through a link", "lbserv",
     [](const std::string&, const std::string&) {
       return std::string("101 6 0 0 0: \"LINK/x\"\n");
     },
     28, "x"},
    {"lbmini: a read through ..", "lbmini",
     [](const std::string& out, const std::string&) {
       return "101 0 1 0 4: 00 00 40 " + Quoted(out + "/SECRET.TXT") + "\n101 3 1 0 80\n";
     },
     3, "TOPSECRET"},
    {"lbmini: a new file by its absolute path", "lbmini",
     [](const std::string&, const std::string& abs) {
       return "100 0 1 0 4: 00 00 80 " + Quoted(abs + "/NEW.TXT") + "\n100 4 1 0 0: \"X\"\n";
     },
     6, "NEW.TXT"},
    {"lbmini: appending through a link", "lbmini",
     [](const std::string&, const std::string&) {
       return std::string("101 0 1 0 4: 00 00 00 \"LINK/x\"\n101 4 1 0 0: \"MORE\"\n");
     },
     6, "x"},
    {"lbmini: an update through a link not made yet", "lbmini",
     [](const std::string&, const std::string&) {
       return std::string("100 0 1 0 4: 00 00 C0 \"GHOST\"\n100 4 1 0 0: \"X\"\n");
     },
     6, "GHOST.TXT"},
};

// The served folder, with a link to the folder beside it that holds the secrets.
struct Folders {
  Folders() {
    WriteText(outside / "SECRET.TXT", "TOPSECRET\r\n");
    WriteText(outside / "x", "x\r\n");
    WriteText(served / "MINE.TXT", "mine\r\n");
    fs::create_directory_symlink(outside.path(), served / "LINK");
    fs::create_symlink(outside / "GHOST.TXT", served / "GHOST");
  }
  std::string OutsideFromServed() const { return "../" + outside.path().filename().string(); }

  TempDir served;
  TempDir outside;
};

class TextModeConfinement : public ::testing::TestWithParam<bool> {};

TEST_P(TextModeConfinement, HostileNamesStayInsideUnlessAllowed) {
  const bool allow = GetParam();
  for (const HostileCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Folders f;
    const std::string program = c.program;
    // lbservqx on a standard port, as the simulated Linkbox is one.
    std::vector<std::string> args;
    if (program == "lbservqx") args.push_back("/b1");
    std::vector<std::string> env;
    if (allow && program == "lbmini") {
      env.push_back("VEXIL_ALLOW_OUTSIDE_PATHS=1");
    } else if (allow) {
      WriteText(f.served / "open.CFG", "allowoutsidepaths? = yes\n");
      args.push_back("open");
    }
    const auto before = Snapshot(f.outside.path());
    SimRun r = RunSim(f.served, program, args,
                      c.script(f.OutsideFromServed(), f.outside.path().string()), {}, env);
    ASSERT_EQ(r.run.status, 0) << r.run.out << r.run.err;
    std::string replies;
    for (const std::string& line : r.replies)
      replies += line + "\n";
    const std::string changed = ChangedNames(before, Snapshot(f.outside.path()));
    const std::string revealHex = c.reveals == std::string("TOPSECRET") ? kSecretHex : "-";
    if (allow) {
      EXPECT_EQ(FirstFailure(r), 0) << replies;
      EXPECT_TRUE(replies.find(revealHex) != std::string::npos ||
                  (" " + changed).find(" " + std::string(c.reveals) + " ") != std::string::npos)
          << "replies: " << replies << " changed: " << changed;
    } else {
      EXPECT_EQ(FirstFailure(r), c.refused) << replies;
      EXPECT_EQ(changed, "");
      EXPECT_EQ(replies.find(kSecretHex), std::string::npos) << replies;
      EXPECT_EQ(ReadText(f.served / "MINE.TXT"), "mine\r\n");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ByDefaultAndAllowed, TextModeConfinement, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Allowed" : "ByDefault"; });

// The fence keeps the inside usable: subfolders, an absolute name inside, a link that stays
// inside, and deleting a link that leads out removes the link, not what it leads to.
TEST(TextModeConfinement, NamesInsideStillWork) {
  Folders f;
  fs::create_directory(f.served / "SUB");
  fs::create_directory_symlink(f.served / "SUB", f.served / "INLINK");
  std::string script;
  for (const std::string& line : {
           std::string("101 0 1 0 4: 00 00 80 \"SUB/A.TXT\""),
           std::string("101 4 1 0 0: \"ONE\""),
           std::string("101 1 1 0 0"),
           std::string("101 0 1 0 4: 00 00 40 \"INLINK/../SUB/./A.TXT\""),
           std::string("101 3 1 0 80"),
           std::string("101 1 1 0 0"),
           "100 0 2 0 4: 00 00 40 " + Quoted((f.served / "MINE.TXT").string()),
           std::string("100 3 2 0 80"),
           std::string("100 1 2 0 0"),
           std::string("100 6 0 0 0: \"LINK\""),
       })
    script += line + "\n";
  for (const char* program : {"lbserv", "lbmini"}) {
    SCOPED_TRACE(program);
    SimRun r = RunSim(f.served, program, {}, script);
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_GE(r.replies.size(), 9u);
    EXPECT_EQ(r.replies[4], "status=0 len=3 data=4F4E45");        // ONE
    EXPECT_EQ(r.replies[7], "status=0 len=6 data=6D696E650D0A");  // mine CR LF
    EXPECT_EQ(ReadText(f.served / "SUB" / "A.TXT"), "ONE\r\n");
    EXPECT_EQ(ReadText(f.outside / "SECRET.TXT"), "TOPSECRET\r\n");
  }
  // lbserv deleted the link itself (lbmini has no delete), and what it led to is still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(f.served / "LINK")));
  EXPECT_TRUE(fs::exists(f.outside / "x"));
}

}  // namespace
}  // namespace vexil::lbserv
