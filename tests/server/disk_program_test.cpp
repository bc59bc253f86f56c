// SPDX-License-Identifier: GPL-3.0-or-later
// Program files on device 100 through the simulated Slotbus: loading compiles the source when the
// program file is missing or older, saving re-creates the source, verify compares.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "disk_rig.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using mode::kInput, mode::kOutput;

// "10 print a" as a QX-60 program file.
const Bytes kProg = HexBytes("80 03 0B 00 0A 00 04 8A 20 00 FF 7F 03 86 00 21 01 C1 00");
// Same 19-byte length as kProg, but three bytes differ (offsets 8, 15 and 17). The size in an open
// reply cannot tell the two apart, so the tests compare the bytes: kMarker coming back means the
// stored file was sent, kProg means the source was compiled.
const Bytes kMarker = HexBytes("80 03 0B 00 0A 00 04 8A 21 00 FF 7F 03 86 00 22 01 C2 00");
// "12+5=" as a QX-80 program file (steps in reverse order).
const Bytes kKeys = HexBytes("10 85 14 82 81");

// Sets the write time to `by` before now, so a larger value makes the file older. Call it after
// the last write to the file, which would set the time to now again.
void Age(const fs::path& file, std::chrono::milliseconds by) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - by);
}

// Three exchanges, so out[0] is the open reply, out[1] the program bytes and out[2] the close. The
// read allows 4096 bytes, far more than the programs here need, so one read brings the whole file.
void QueueLoad(DiskRig& rig, const std::string& name) {
  rig.Queue(OpenMsg(100, 0, kInput, name));
  rig.Queue(Cmd(100, 3, 0, 0, 4096));
  rig.Queue(Cmd(100, 1, 0));
}

// Three exchanges again: out[0] is the open, out[1] the write and out[2] the close. The saved file
// takes its place with the close, so tests look at out[2] to learn whether a save succeeded.
void QueueSave(DiskRig& rig, const std::string& name, const Bytes& program) {
  rig.Queue(OpenMsg(100, 0, kOutput, name));
  rig.Queue(Cmd(100, 4, 0, 0, 256, program));
  rig.Queue(Cmd(100, 1, 0));
}

// Counts regular files at every depth and leaves folders out. The save tests use it to catch a
// temporary file left anywhere below the served folder, whatever its name.
int FileCount(const fs::path& dir) {
  int n = 0;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it)
    n += it->is_regular_file() ? 1 : 0;
  return n;
}

// Every row gets a fresh rig, so no program file compiled by one row can satisfy the next. The
// reply and the status text together tell a compile from a stored file being sent.
TEST(DiskProgramLoad, CompilesWhenTheProgramFileIsMissingOrOlder) {
  struct File {
    std::string name;
    std::string text;  // source text, or "MARKER" / "PROG" for program bytes
    // Zero keeps the time at which the file was written. Files are written in list order, so
    // without ages a program file listed after its source is not the older one.
    std::chrono::milliseconds age{0};
  };
  struct Case {
    std::string title;
    Model model;
    bool rebuild;
    std::vector<File> files;
    // The name as the handheld sends it. Without an extension the server looks for a source first;
    // with a program extension it sends that file even when rebuild is set.
    std::string asked;
    Bytes sent;              // empty: the open fails with 3
    std::string compiledTo;  // the program file written by a compile; empty: none
  };
  const std::string src = "10 print a\r\n";
  // The age limit in numbers: a program file 500 ms older than a source just written is under 864
  // ms, so kMarker goes out as stored. At 2 s it is over the limit, so the source is compiled,
  // kProg goes out and bin/PROG.C60 is overwritten. A compile writes an upper-case name even if
  // the source is src/prog.b60, and it follows the redirection of the program extension, not the
  // folder of the source.
  const Case cases[] = {
      {"only the source, redirected",
       Model::QX60,
       false,
       {{"src/PROG.B60", src}},
       "PROG",
       kProg,
       "bin/PROG.C60"},
      {"program file newer",
       Model::QX60,
       false,
       {{"src/PROG.B60", src, 100s}, {"bin/PROG.C60", "MARKER"}},
       "PROG",
       kMarker,
       ""},
      {"program file newer, RebuildPGM",
       Model::QX60,
       true,
       {{"src/PROG.B60", src, 100s}, {"bin/PROG.C60", "MARKER"}},
       "PROG",
       kProg,
       "bin/PROG.C60"},
      {"older by less than 0.864 s counts as current",
       Model::QX60,
       false,
       {{"src/PROG.B60", src}, {"bin/PROG.C60", "MARKER", 500ms}},
       "PROG",
       kMarker,
       ""},
      {"older by two seconds",
       Model::QX60,
       false,
       {{"src/PROG.B60", src}, {"bin/PROG.C60", "MARKER", 2s}},
       "PROG",
       kProg,
       "bin/PROG.C60"},
      {"names on disk in lower case",
       Model::QX60,
       false,
       {{"src/prog.b60", src}},
       "prog",
       kProg,
       "bin/PROG.C60"},
      {"a subprogram source",
       Model::QX60,
       false,
       {{"PROG.S60", src}},
       "PROG",
       kProg,
       "bin/PROG.C60"},
      {"explicit source extension",
       Model::QX60,
       false,
       {{"src/PROG.B60", src}},
       "PROG.B60",
       kProg,
       "bin/PROG.C60"},
      {"explicit program extension is sent as it is",
       Model::QX60,
       true,
       {{"bin/PROG.C60", "MARKER"}},
       "PROG.C60",
       kMarker,
       ""},
      {"no source: the program file",
       Model::QX60,
       false,
       {{"bin/PROG.C60", "MARKER"}},
       "PROG",
       kMarker,
       ""},
      {"no source: SUB", Model::QX60, false, {{"PROG.SUB", "MARKER"}}, "PROG", kMarker, ""},
      {"no source: PGM", Model::QX60, false, {{"PROG.PGM", "MARKER"}}, "PROG", kMarker, ""},
      {"nothing at all", Model::QX60, false, {}, "PROG", {}, ""},
      {"a source that does not compile",
       Model::QX60,
       false,
       {{"src/PROG.B60", "10 goto 99\r\n"}},
       "PROG",
       {},
       ""},
      {"QX-80 keystroke source",
       Model::QX80,
       false,
       {{"PROG.K80", "12+5=\r\n"}},
       "PROG",
       kKeys,
       "PROG.B80"},
      {"QX-80 support file",
       Model::QX80,
       false,
       {{"PCL80", "12+5=\r\n"}},
       "PCL80",
       kKeys,
       "PCL80.B80"},
      {"a missing support file tries no image",
       Model::QX80,
       false,
       {{"PCL80.B80", "MARKER"}},
       "PCL80",
       {},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    DiskRig rig;
    rig.options.model = c.model;
    rig.options.rebuildPgm = c.rebuild;
    rig.redirection = "*.B60 = src\r\n*.C60 = bin\r\n";
    // TargetPath picks a redirected folder for a bare name without creating it, so both folders
    // are made before the files are laid out and the server runs.
    fs::create_directories(rig / "src");
    fs::create_directories(rig / "bin");
    for (const File& f : c.files) {
      if (f.text == "MARKER") {
        WriteBytes(rig / f.name, kMarker);
      } else {
        WriteText(rig / f.name, f.text);
      }
      // Has to follow the write above, which would otherwise reset the time and make the aged file
      // current.
      if (f.age.count() > 0) Age(rig / f.name, f.age);
    }
    QueueLoad(rig, c.asked);
    const auto out = rig.Run();
    ASSERT_EQ(out.size(), 3u);
    // A failed open still carries the four-byte open data: status 3 with record length 256 gives
    // "status=3 len=4 data=00010000". The unit stays closed, so the read after it answers 4.
    if (c.sent.empty()) {
      EXPECT_EQ(out[0], OpenReply(3, 256));
      EXPECT_EQ(out[1], Reply(4));
    } else {
      // For a program opened for input the record length is the program size: the 19 bytes of
      // kProg give 13 00, low byte first, then a zero record count.
      EXPECT_EQ(out[0], OpenReply(0, static_cast<uint16_t>(c.sent.size())));
      EXPECT_EQ(out[1], Reply(0, c.sent));
      EXPECT_EQ(out[2], Reply(0));
    }
    // A compile must leave on disk exactly the bytes it sent. In the other rows the missing
    // message is the proof that nothing was compiled, which the reply alone would not show when
    // the open fails.
    if (!c.compiledTo.empty()) {
      EXPECT_EQ(ReadBytes(rig / c.compiledTo), c.sent);
      EXPECT_NE(rig.status.str().find("successfully compressed!"), std::string::npos);
    } else {
      EXPECT_EQ(rig.status.str().find("successfully compressed!"), std::string::npos)
          << rig.status.str();
    }
    EXPECT_EQ(rig.host.SaveRequests(), 1);  // the edited page goes to disk before a compile
  }
}

TEST(DiskProgramLoad, ACompileFailureIsReportedWithItsPlace) {
  DiskRig rig;
  WriteText(rig / "PROG.B60", "10 print a\r\n20 goto 99\r\n");
  QueueLoad(rig, "PROG");
  rig.Run();
  const std::string status = rig.status.str();
  EXPECT_NE(status.find("error: " + (rig / "PROG.B60").string() + ":2:"), std::string::npos)
      << status;
  EXPECT_NE(status.find("status: PROG.B60 - compression failed"), std::string::npos) << status;
  // A failed compile must not leave a program file, since the next load could take it for a
  // current one.
  EXPECT_FALSE(fs::exists(rig / "PROG.C60"));
}

// The name "loaded", in either case, stands for the file of the active editor page instead of a
// file of that name.
TEST(DiskProgramLoad, LoadedNamesTheActiveEditorPage) {
  {
    DiskRig rig;
    fs::create_directories(rig / "edit");
    WriteText(rig / "edit" / "GAME.B60", "10 print a\r\n");
    // The page is given by its full path in a folder that neither the request nor a redirection
    // mentions, so getting kProg back shows that the host's page name was used.
    rig.host.SetActivePageFileName((rig / "edit" / "GAME.B60").string());
    QueueLoad(rig, "loaded");
    const auto out = rig.Run();
    EXPECT_EQ(out[1], Reply(0, kProg));
  }
  {
    DiskRig rig;  // a page without a file is saved first; still none: nothing to open
    QueueLoad(rig, "LOADED");
    EXPECT_EQ(rig.Run()[0], OpenReply(3, 256));
    EXPECT_EQ(rig.host.SaveRequests(), 1);
  }
}

// Saves a program, then opens and verifies it in the same run. Exchanges 0 to 2 are the save, 3 to
// 5 the open, verify and close. Both settings must store the same program; they differ in the
// source, the page reload and the file count.
TEST(DiskProgramSave, SavingRecreatesTheSourceWhenAsked) {
  for (bool createB60 : {true, false}) {
    SCOPED_TRACE(createB60);
    DiskRig rig;
    rig.options.createB60 = createB60;
    rig.redirection = "*.B60 = src\r\n*.C60 = bin\r\n";
    fs::create_directories(rig / "src");
    fs::create_directories(rig / "bin");
    // The active page is the very source that the save re-creates, so the editor's text becomes
    // stale and one reload is requested. Without createB60 the source is not written and no reload
    // may follow.
    rig.host.SetActivePageFileName((rig / "src" / "PROG.B60").string());
    QueueSave(rig, "prog", kProg);
    // Loading it again right away neither recompiles nor differs.
    rig.Queue(OpenMsg(100, 0, kInput, "PROG"));
    // Command 12 compares the data sent with the open file. Status 0 means equal, where a size or
    // byte difference would give 12 or 24.
    rig.Queue(Cmd(100, 12, 0, 0, 256, kProg));
    rig.Queue(Cmd(100, 1, 0));
    const auto out = rig.Run();
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0], OpenReply(0, 256));
    EXPECT_EQ(out[1], Reply(0));
    EXPECT_EQ(out[2], Reply(0));
    // An open for output answered with length 256 above; this one is for input and gives the 19
    // bytes just saved.
    EXPECT_EQ(out[3], OpenReply(0, 19));
    EXPECT_EQ(out[4], Reply(0));
    EXPECT_EQ(ReadBytes(rig / "bin" / "PROG.C60"), kProg);
    EXPECT_EQ(fs::exists(rig / "src" / "PROG.B60"), createB60);
    if (createB60) {
      EXPECT_NE(ReadText(rig / "src" / "PROG.B60").find("10 PRINT A"), std::string::npos);
      EXPECT_NE(rig.status.str().find("status: PROG.B60 successfully decompressed!"),
                std::string::npos);
    }
    EXPECT_EQ(rig.host.ReloadRequests(), createB60 ? 1 : 0);
    // The source written by the save must not make the program file count as outdated, or the open
    // for verify would compile it again and print this message.
    EXPECT_EQ(rig.status.str().find("successfully compressed!"), std::string::npos);
    EXPECT_EQ(FileCount(rig.dir.path()), createB60 ? 2 : 1);  // nothing left behind
  }
}

// The program itself is saved in every row; the answer decides only about the source. The rig's
// constructor argument is the answer the host gives to a question.
TEST(DiskProgramSave, AKeystrokeSourceWithCommentsIsOverwrittenOnlyWhenTheUserAgrees) {
  struct Case {
    std::string title;
    bool existing;
    bool createK80;
    bool answer;
    bool asked;
    // Checked as "the comment is gone", so it is also true in the last row, where a new source is
    // written and never held the comment.
    bool overwritten;
  };
  const Case cases[] = {
      {"asked, No", true, false, false, true, false},
      {"asked, Yes", true, false, true, true, true},
      {"CreateK80 overwrites without asking", true, true, false, false, true},
      {"a new source needs no question", false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    DiskRig rig(c.answer);
    rig.options.model = Model::QX80;
    rig.options.createK80 = c.createK80;
    // The lower-case name must be found for the request PROG. The question then quotes the name as
    // it stands on disk, and the listing goes into that file instead of a second PROG.K80.
    if (c.existing) WriteText(rig / "prog.k80", "; my comments\r\n1");
    QueueSave(rig, "PROG", kKeys);
    const auto out = rig.Run();
    EXPECT_EQ(out[2], Reply(0));
    EXPECT_EQ(ReadBytes(rig / "PROG.B80"), kKeys);
    const std::string question =
        "confirm: File prog.k80 exists and may contain comments.\n\rOverwrite anyway?";
    EXPECT_EQ(rig.status.str().find(question) != std::string::npos, c.asked) << rig.status.str();
    const fs::path source = c.existing ? rig / "prog.k80" : rig / "PROG.K80";
    const std::string text = ReadText(source);
    EXPECT_EQ(text.find("my comments") == std::string::npos, c.overwritten) << text;
  }
}

// The default options ask for a source, and these bytes cannot be listed. The close still answers
// 0 because the program bytes are stored as received; the failed listing shows up in the status
// text and leaves no partial source.
TEST(DiskProgramSave, AProgramThatDoesNotDecompressIsStillSaved) {
  const Bytes cut = HexBytes("80 03 0B 00 0A 00 04 8A");  // the line area runs past the end
  DiskRig rig;
  QueueSave(rig, "PROG", cut);
  const auto out = rig.Run();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[2], Reply(0));
  EXPECT_EQ(ReadBytes(rig / "PROG.C60"), cut);
  EXPECT_NE(rig.status.str().find("status: PROG.B60 - decompression failed"), std::string::npos)
      << rig.status.str();
  EXPECT_FALSE(fs::exists(rig / "PROG.B60"));
}

// A save counts once the unit itself is closed with command 1, and none of these rows gets that
// far. The earlier program must survive in each, without a temporary file or a new source beside
// it.
TEST(DiskProgramSave, ASaveThatBreaksOffKeepsTheEarlierFile) {
  struct Case {
    std::string title;
    std::vector<SimExchange> after;  // what follows the open
  };
  SimExchange dropped = Cmd(100, 4, 0, 0, 256, kProg);
  // 28 nibbles are 14 bytes, fewer than the 19 of kProg alone, so the program cannot have arrived
  // whole when the line drops.
  dropped.dropAfterNibbles = 18 + 10;
  const Case cases[] = {
      {"BAV dropped in the data", {dropped}},
      {"close-all by device 253", {Cmd(100, 4, 0, 0, 256, kProg), Cmd(253, 0)}},
      {"close-all by device 0", {Cmd(100, 4, 0, 0, 256, kProg), Cmd(0, 255)}},
      {"the handheld goes away before the close", {Cmd(100, 4, 0, 0, 256, kProg)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    DiskRig rig;
    WriteBytes(rig / "PROG.C60", kMarker);
    rig.Queue(OpenMsg(100, 0, kOutput, "PROG"));
    for (const SimExchange& e : c.after)
      rig.Queue(e);
    rig.Run();
    rig.server.reset();  // a server that goes away closes its files
    // Still the old bytes, so the write had not touched the file under its final name.
    EXPECT_EQ(ReadBytes(rig / "PROG.C60"), kMarker);
    EXPECT_EQ(FileCount(rig.dir.path()), 1);
  }
}

// The save goes through a temporary file, yet it may change only what a rewrite in place could.
TEST(DiskProgramSave, ASaveReplacesOnlyWhatARewriteCouldChange) {
  {
    DiskRig rig;
    // A folder stands where the program file should go. It must not be removed or filled to make
    // room, even though it is empty.
    fs::create_directories(rig / "PROG.C60");
    QueueSave(rig, "PROG", kProg);
    const auto out = rig.Run();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2], "silent");  // the close fails: the service loop reports it
    EXPECT_NE(rig.status.str().find("Cannot save"), std::string::npos) << rig.status.str();
    EXPECT_TRUE(fs::is_empty(rig / "PROG.C60"));
    EXPECT_EQ(FileCount(rig.dir.path()), 0);  // no temporary file left behind
  }
  {
    DiskRig rig;
    WriteBytes(rig / "PROG.C60", kMarker);
    // Octal 640. A temporary file gets permissions of its own when created, so they must be
    // carried over from the file it replaces.
    const auto kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(rig / "PROG.C60", kept);
    QueueSave(rig, "PROG", kProg);
    EXPECT_EQ(rig.Run()[2], Reply(0));
    EXPECT_EQ(ReadBytes(rig / "PROG.C60"), kProg);
    EXPECT_EQ(fs::status(rig / "PROG.C60").permissions() & fs::perms::all, kept);
  }
  // Renaming a file over another needs write permission for the folder, not for the file replaced.
  // The save must therefore refuse a read-only target by itself, and it does so at the open with
  // status 3, before any data is sent.
  if (::geteuid() != 0) {  // the superuser writes protected files too, as a rewrite would
    DiskRig rig;
    WriteBytes(rig / "PROG.C60", kMarker);
    fs::permissions(rig / "PROG.C60", fs::perms::owner_read);
    QueueSave(rig, "PROG", kProg);
    EXPECT_EQ(rig.Run()[0], OpenReply(3, 256));
    fs::permissions(rig / "PROG.C60", fs::perms::owner_all);
    EXPECT_EQ(ReadBytes(rig / "PROG.C60"), kMarker);
  }
}

// Size is compared before bytes: 18 against 19 gives the size error and no byte count. With equal
// sizes the differing bytes are counted, here the two changed at offsets 5 and 9.
TEST(DiskProgramSave, VerifyComparesSizeAndBytes) {
  Bytes shorter(kProg.begin(), kProg.end() - 1);
  Bytes differing = kProg;
  differing[5] ^= 1;
  differing[9] ^= 1;
  struct Case {
    Bytes sent;
    int status;
    std::string text;
  };
  const Case cases[] = {
      {kProg, 0, "status: Verify ok!"},
      {shorter, 12, "status: Size Error!"},
      {differing, 24, "status: 2 Byte Errors!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DiskRig rig;
    WriteBytes(rig / "PROG.C60", kProg);
    rig.Queue(OpenMsg(100, 0, kInput, "PROG"));
    rig.Queue(Cmd(100, 12, 0, 0, 256, c.sent));
    // Unit 1 was never opened, so the answer is 4. The exact comparison of the status text below
    // also shows that this second verify prints nothing.
    rig.Queue(Cmd(100, 12, 1, 0, 256, c.sent));  // a free unit
    const auto out = rig.Run();
    EXPECT_EQ(out[1], Reply(c.status));
    EXPECT_EQ(out[2], Reply(4));
    EXPECT_EQ(rig.status.str(), "status: Verifying...\n" + c.text + "\n");
  }
}

// Renaming a temporary file onto PROG.C60 itself would replace the link and leave the old program
// in store. The link has to be resolved first, so that the file behind it changes and the link
// stays.
TEST(DiskProgramSave, ASaveThroughASymbolicLinkWritesTheFileItNames) {
  DiskRig rig;
  fs::create_directories(rig / "store");
  WriteBytes(rig / "store" / "REAL.C60", kMarker);
  fs::create_symlink("store/REAL.C60", rig / "PROG.C60");
  QueueSave(rig, "PROG", kProg);
  EXPECT_EQ(rig.Run()[2], Reply(0));
  EXPECT_TRUE(fs::is_symlink(rig / "PROG.C60"));
  EXPECT_EQ(ReadBytes(rig / "store" / "REAL.C60"), kProg);
  EXPECT_TRUE(fs::exists(rig / "PROG.B60"));  // the source is named as the handheld named it
}

// A name as long as the system allows is saved like any other: the temporary file beside it has
// a short name of its own.
TEST(DiskProgramSave, ANameOfTheLongestLengthIsSaved) {
  DiskRig rig;
  rig.options.createB60 = false;
  // 251 characters. A temporary name made by adding five or more characters to it would pass the
  // 255 that common file systems allow, and the save would fail.
  const std::string name = std::string(247, 'L') + ".C60";
  QueueSave(rig, name, kProg);
  EXPECT_EQ(rig.Run()[2], Reply(0));
  EXPECT_EQ(ReadBytes(rig / name), kProg);
}

// The data file device takes program bytes under a source name. At the close the file already
// exists, because it was just written, so the question is asked for both answers. Yes turns the
// bytes into a listing; No leaves them as sent, and the close answers 0 either way.
TEST(DiskProgramSave, ASourceNamedDataFileIsListedOnlyWhenTheUserAgrees) {
  for (bool answer : {false, true}) {
    SCOPED_TRACE(answer);
    DiskRig rig(answer);
    rig.Queue(OpenMsg(101, 1, kOutput | 0x08, "PROG.B60"));
    rig.Queue(Cmd(101, 4, 1, 0, 256, kProg));
    rig.Queue(Cmd(101, 1, 1));
    EXPECT_EQ(rig.Run()[2], Reply(0));
    EXPECT_NE(rig.status.str().find(
                  "confirm: File PROG.B60 exists and may contain comments.\n\rOverwrite anyway?"),
              std::string::npos)
        << rig.status.str();
    if (answer) {
      EXPECT_NE(ReadText(rig / "PROG.B60").find("10 PRINT A"), std::string::npos);
    } else {
      EXPECT_EQ(ReadBytes(rig / "PROG.B60"), kProg);
    }
  }
}

// Devices 100 and 103 share one position in the file. The first read takes bytes 0 to 9, the read
// through 103 the remaining nine, and the third finds the end: status 0 with no data. Command 5
// goes back to the start, so the last read returns all 19 bytes.
TEST(DiskProgramLoad, WholeFileReadsGoOnFromThePositionAlsoOnDevice103) {
  DiskRig rig;
  WriteBytes(rig / "PROG.C60", kProg);
  rig.Queue(OpenMsg(100, 0, kInput, "PROG"));
  rig.Queue(Cmd(100, 3, 0, 0, 10));
  rig.Queue(Cmd(103, 9, 0, 0, 4096));  // any command to 103 reads device 100
  rig.Queue(Cmd(100, 3, 0, 0, 4096));
  rig.Queue(Cmd(100, 5, 0));
  rig.Queue(Cmd(103, 0, 0, 0, 4096));
  const auto out = rig.Run();
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[1], Reply(0, Bytes(kProg.begin(), kProg.begin() + 10)));
  EXPECT_EQ(out[2], Reply(0, Bytes(kProg.begin() + 10, kProg.end())));
  EXPECT_EQ(out[3], Reply(0));
  EXPECT_EQ(out[5], Reply(0, kProg));
}

}  // namespace
}  // namespace vexil::test
