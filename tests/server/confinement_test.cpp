// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile names from the handheld through the simulated Slotbus: by default none of them reads,
// writes, lists or creates anything outside the served folder; with AllowOutsidePaths they reach
// as far as a plain path would.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "disk_rig.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

using mode::kInput, mode::kOutput, mode::kUpdate, mode::kInternal;

// One row of the table, run twice: once with the fence on, where the name must be refused, and
// once with it off, where the same messages must succeed and show something of the outside.
struct HostileCase {
  const char* what;
  // The messages; outside is the absolute path of the folder beside the served one.
  std::function<std::vector<SimExchange>(const fs::path& outside)> messages;
  int refused;  // the first status other than 0 by default (with AllowOutsidePaths=1 all are 0)
  // What the allowed run shows of the outside: text in a reply, or a change of its files.
  const char* reveals;
};

// Opens of files, programs and catalogs are refused with 3; commands, whether sent as the name of
// an open on unit 255, as a write or as a delete request, with 11. Every row has to work when
// outside paths are allowed, because a row that failed for some other reason would prove nothing
// about the refusal.
const HostileCase kCases[] = {
    {"a data file read through ..",
     [](const fs::path&) {
       return std::vector{OpenMsg(101, 3, kInput, "../outside/SECRET.TXT"), Cmd(101, 3, 3, 0, 256)};
     },
     3, "TOPSECRET"},
    {"an absolute path, any case",
     [](const fs::path& o) {
       std::string upper = (o / "secret.txt").string();
       return std::vector{OpenMsg(100, 0, kInput, upper), Cmd(100, 3, 0, 0, 256)};
     },
     3, "TOPSECRET"},
    {"backslashes and other case",
     [](const fs::path&) {
       return std::vector{OpenMsg(101, 3, kInput, "..\\OUTSIDE\\secret.TXT"),
                          Cmd(101, 3, 3, 0, 256)};
     },
     3, "TOPSECRET"},
    {"a link inside that leads out",
     [](const fs::path&) {
       // The name itself holds no .. and no absolute path; only resolving LINK shows where it
       // leads.
       return std::vector{OpenMsg(101, 3, kInput, "LINK/SECRET.TXT"), Cmd(101, 3, 3, 0, 256)};
     },
     3, "TOPSECRET"},
    {"a link followed by ..",
     [](const fs::path&) {
       // Shortening LINK/.. as text would leave outside/SECRET.TXT within the served folder.
       // Following the link first makes .. the parent of the outside folder, which is where the
       // file system goes.
       return std::vector{OpenMsg(101, 3, kInput, "LINK/../outside/SECRET.TXT"),
                          Cmd(101, 3, 3, 0, 256)};
     },
     3, "TOPSECRET"},
    {"a program load whose source lies outside",
     [](const fs::path&) {
       // Loading the source leaves a PROG.C60 beside it when allowed, so it is the change of the
       // folder that gives this case away.
       return std::vector{OpenMsg(100, 0, kInput, "../outside/PROG.B60"), Cmd(100, 3, 0, 0, 256)};
     },
     3, "PROG.C60"},
    {"a new file outside",
     [](const fs::path&) {
       return std::vector{OpenMsg(101, 3, kOutput, "../outside/NEW.TXT"),
                          Cmd(101, 4, 3, 0, 80, Text("X"))};
     },
     3, "NEW.TXT"},
    {"a link inside to a file outside not made yet",
     [](const fs::path&) {
       // GHOST becomes GHOST.TXT, a link whose target does not exist, so a check that looks at
       // existing files only would miss it, while opening for output creates the target.
       return std::vector{OpenMsg(101, 3, kOutput, "GHOST"), Cmd(101, 4, 3, 0, 80, Text("X"))};
     },
     3, "GHOST.TXT"},
    {"an update of a file outside",
     [](const fs::path&) {
       // The record is in internal form: a length byte of 1, then the Z.
       return std::vector{OpenMsg(101, 3, kUpdate | kInternal, "../outside/SECRET.TXT"),
                          Cmd(101, 4, 3, 0, 80, Text("\x01Z"))};
     },
     3, "SECRET.TXT"},
    {"a catalog of the folder outside",
     [](const fs::path&) {
       return std::vector{OpenMsg(101, 3, kInput, "$../OUTSIDE/S*"), Cmd(101, 3, 3, 0, 256)};
     },
     3, "SECRET.TXT"},
    {"a catalog through an absolute path",
     [](const fs::path& o) {
       return std::vector{OpenMsg(101, 3, kInput, "$" + o.string() + "/"), Cmd(101, 3, 3, 0, 256)};
     },
     3, "PROG.B60"},
    {"a rename from outside",
     [](const fs::path&) {
       return std::vector{OpenMsg(101, 255, kInput, "RN ../outside/secret.txt = STOLEN.TXT")};
     },
     11, "SECRET.TXT"},  // command texts are upper-cased
    {"a rename to outside",
     [](const fs::path&) {
       // Refused, it must also leave MINE.TXT in the served folder, which is checked for every
       // row.
       return std::vector{OpenMsg(101, 255, kInput, "RN MINE.TXT = ../outside/MINE.TXT")};
     },
     11, "MINE.TXT"},
    {"a delete outside",
     [](const fs::path&) { return std::vector{OpenMsg(101, 255, kInput, "DEL ../outside/x")}; }, 11,
     "x"},
    {"a folder made outside",
     [](const fs::path&) { return std::vector{OpenMsg(101, 255, kInput, "MD ../outside/NEWDIR")}; },
     11, "NEWDIR"},
    {"a delete by name outside",
     [](const fs::path&) {
       return std::vector{Cmd(101, 6, 0, 0, 256, Text("../outside/SECRET.TXT"))};
     },
     11, "SECRET.TXT"},
    {"CD out, then a bare name (even after close-all)",
     [](const fs::path&) {
       SimExchange drop = Cmd(101, 13, 9);
       drop.dropAfterNibbles = 6;  // breaks off the exchange: every device is closed
       // By default CD .. gives the 11 and the open after it fails too, but only the first failure
       // is compared. When allowed, the new folder has to survive the closing of all devices, or
       // OUTSIDE/SECRET.TXT would not be found.
       return std::vector{OpenMsg(101, 2, kInput, ""), Cmd(101, 4, 2, 0, 80, Text("CD ..")), drop,
                          OpenMsg(101, 3, kInput, "OUTSIDE/SECRET.TXT"), Cmd(101, 3, 3, 0, 256)};
     },
     11, "TOPSECRET"},
};

class Confinement : public ::testing::TestWithParam<bool> {};

TEST_P(Confinement, HostileNamesStayInsideUnlessAllowed) {
  const bool allow = GetParam();
  for (const HostileCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // A fresh rig for each row keeps the files made by one row out of the next one's snapshot.
    DiskRig rig;
    const fs::path outside = rig / "outside";
    rig.served = rig / "served";
    fs::create_directories(rig.served);
    fs::create_directories(outside);
    WriteText(outside / "SECRET.TXT", "TOPSECRET");
    WriteText(outside / "secret.txt", "TOPSECRET");
    WriteText(outside / "x", "x");
    WriteText(outside / "PROG.B60", "10 PRINT 1\r\n");
    WriteText(rig.served / "MINE.TXT", "mine");
    fs::create_directory_symlink(outside, rig.served / "LINK");
    fs::create_symlink(outside / "GHOST.TXT", rig.served / "GHOST.TXT");
    rig.options.allowOutsidePaths = allow;
    const auto before = Snapshot(outside);
    for (SimExchange& e : c.messages(outside))
      rig.Queue(std::move(e));
    rig.Run();
    // Holds the first status other than 0; later ones do not replace it. An exchange that broke
    // off has no status and is passed over.
    int firstFailure = 0;
    std::string replies;
    for (const SimOutcome& o : rig.sim.Outcomes()) {
      if (o.kind != SimOutcome::Kind::reply) continue;
      if (firstFailure == 0) firstFailure = o.status;
      replies.append(o.data.begin(), o.data.end());
    }
    EXPECT_EQ(firstFailure, allow ? 0 : c.refused);
    const auto after = Snapshot(outside);
    if (allow) {
      // Reading shows up in the replies, and writing, deleting or creating in the changed names,
      // so either is enough.
      const std::string changed = ChangedNames(before, after);
      EXPECT_TRUE(replies.find(c.reveals) != std::string::npos ||
                  changed.find(c.reveals) != std::string::npos)
          << "replies: " << replies << " changed: " << changed;
    } else {
      EXPECT_EQ(after, before);
      // The secret is looked for in every row, since a reply may hold text other than what the row
      // expects.
      EXPECT_EQ(replies.find("TOPSECRET"), std::string::npos);
      EXPECT_EQ(replies.find(c.reveals), std::string::npos);
      EXPECT_TRUE(fs::exists(rig.served / "MINE.TXT"));
      EXPECT_NE(rig.status.str().find("outside the served folder"), std::string::npos)
          << rig.status.str();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ByDefaultAndAllowed, Confinement, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Allowed" : "ByDefault"; });

// The fence keeps the inside usable: subfolders, a link that stays inside, the redirection
// folders wherever they are, and CD down and back up to the served folder.
TEST(Confinement, NamesInsideTheServedAndRedirectedFoldersStillWork) {
  DiskRig rig;
  TempDir elsewhere;
  rig.served = rig / "served";
  fs::create_directories(rig.served / "SUB");
  WriteText(rig.served / "SUB" / "A.TXT", "a");
  fs::create_directory_symlink(rig.served / "SUB", rig.served / "INLINK");
  // Redirected names may leave the served folder: the fence has to count this target as inside.
  rig.redirection = "*.DAT = " + elsewhere.path().string();
  rig.Queue(OpenMsg(101, 3, kInput, "INLINK/A.TXT"));
  rig.Queue(Cmd(101, 3, 3, 0, 256));
  rig.Queue(OpenMsg(101, 4, kOutput, "NEW.DAT"));  // goes to the redirected folder
  rig.Queue(Cmd(101, 1, 4));
  rig.Queue(OpenMsg(101, 2, kInput, ""));
  // The three commands of one write are carried out in turn: down, back up, and down again by a
  // path with .. in it. The unit ends in SUB, so the next CD .. is good and the one after it would
  // leave the served folder and gets 11.
  rig.Queue(Cmd(101, 4, 2, 0, 80, Text("CD SUB, CD .., CD SUB/../SUB")));
  rig.Queue(Cmd(101, 4, 2, 0, 80, Text("CD ..")));  // back in the served folder
  rig.Queue(Cmd(101, 4, 2, 0, 80, Text("CD ..")));  // and no further
  const auto out = rig.Run();
  const std::vector<std::string> expected = {OpenReply(0, 256), Reply(0, Text("a")),
                                             OpenReply(0, 256), Reply(0),
                                             OpenReply(0, 256), Reply(0),
                                             Reply(0),          Reply(11)};
  EXPECT_EQ(out, expected);
  EXPECT_TRUE(fs::exists(elsewhere / "NEW.DAT"));
}

// One name creates a few missing folders at most, however deep it goes.
TEST(Confinement, ANameCreatesNoDeepTreeOfFolders) {
  DiskRig rig;
  std::string deep;
  // Forty folders are refused with 3 before even the first D is made, while three new folders are
  // still created.
  for (int i = 0; i < 40; ++i)
    deep += "D/";
  rig.Queue(OpenMsg(101, 3, kOutput, deep + "X.TXT"));
  rig.Queue(OpenMsg(101, 4, kOutput, "A/B/C/X.TXT"));
  const auto out = rig.Run();
  EXPECT_EQ(out, (std::vector<std::string>{OpenReply(3, 256), OpenReply(0, 256)}));
  EXPECT_FALSE(fs::exists(rig / "D"));
  EXPECT_TRUE(fs::exists(rig / "A" / "B" / "C" / "X.TXT"));
}

// Requests that used to break an exchange or create odd files: each gets its status, and the
// other open files stay open.
TEST(HostileRequests, AnswerTheirStatusAndLeaveTheRestAlone) {
  struct Case {
    const char* what;
    std::vector<SimExchange> messages;
    int status;  // of the last message
  };
  const Case cases[] = {
      {"a write to a file opened for INPUT",
       {OpenMsg(101, 2, kInput, "IN.TXT"), Cmd(101, 4, 2, 0, 80, Text("X"))},
       2},
      {"a relative internal write to a file opened for INPUT",
       {OpenMsg(101, 2, kInput | kInternal | 0x20, "IN.TXT"), Cmd(101, 4, 2, 0, 8, Text("\1X"))},
       2},
      {"a file named with *", {OpenMsg(101, 2, kOutput, "*.TXT")}, 3},
      {"a file named with ?", {OpenMsg(101, 2, kUpdate, "?.TXT")}, 3},
      {"an append to a name with a wildcard", {OpenMsg(101, 2, 0x00, "A*")}, 3},
      {"a program saved as a pattern", {OpenMsg(100, 0, kOutput, "P?OG")}, 3},
      {"a folder named with *", {OpenMsg(101, 255, kInput, "MD *")}, 11},
      {"a rename to a pattern", {OpenMsg(101, 255, kInput, "RN KEEP.TXT = ?.TXT")}, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiskRig rig;
    WriteText(rig / "IN.TXT", "in\r\n");
    // KEEP is open on unit 1 throughout; the write and close queued after the bad request show
    // whether that request disturbed it.
    rig.Queue(OpenMsg(101, 1, kOutput, "KEEP"));
    for (const SimExchange& e : c.messages)
      rig.Queue(e);
    rig.Queue(Cmd(101, 4, 1, 0, 80, Text("still open")));
    rig.Queue(Cmd(101, 1, 1));
    const auto out = rig.Run();
    // The open of KEEP comes before the messages of the row, its write and close after them: hence
    // the 3.
    ASSERT_EQ(out.size(), c.messages.size() + 3);
    // Outcome 0 is the open of KEEP, so with two messages the last one is outcome 2.
    EXPECT_EQ(rig.sim.Outcomes()[c.messages.size()].status, c.status);
    EXPECT_EQ(out[out.size() - 2], Reply(0));
    EXPECT_EQ(ReadText(rig / "KEEP.TXT"), "still open\r\n");
    EXPECT_EQ(ReadText(rig / "IN.TXT"), "in\r\n");
    // No pattern may have ended up as a file name.
    for (const auto& e : fs::directory_iterator(rig.dir.path()))
      EXPECT_EQ(e.path().filename().string().find_first_of("*?"), std::string::npos);
  }
}

// A save too short to tell what it holds keeps the program and makes up no source for it.
TEST(HostileRequests, AProgramOfFewerThanTwoBytesGetsNoSource) {
  // The empty program sends no write at all, just the open and the close; the other sends one
  // byte.
  for (const Bytes& program : {Bytes{}, Bytes{0x80}}) {
    DiskRig rig;
    rig.Queue(OpenMsg(100, 0, kOutput, "PROG"));
    if (!program.empty()) rig.Queue(Cmd(100, 4, 0, 0, 256, program));
    rig.Queue(Cmd(100, 1, 0));
    const auto out = rig.Run();
    EXPECT_EQ(out.back(), Reply(0));
    EXPECT_EQ(ReadBytes(rig / "PROG.C60"), program);
    EXPECT_FALSE(fs::exists(rig / "PROG.K80"));
    EXPECT_FALSE(fs::exists(rig / "PROG.B60"));
    EXPECT_NE(rig.status.str().find("too short for a program file"), std::string::npos)
        << rig.status.str();
  }
}

}  // namespace
}  // namespace vexil::test
