// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/support.h"

namespace vexil::test {
namespace {

// The disk, the screen and the clock, a code nobody serves, and an exchange that breaks off.
const char* kSession =
    "101 0 1 0 256 : 00 00 80 \"NOTES\"\n"
    "101 4 1 0 256 : \"first record\"\n"
    "101 1 1 0 0\n"
    "101 0 2 0 256 : 00 00 40 \"NOTES\"\n"
    "101 3 2 0 256\n"
    "101 3 2 0 256\n"
    "101 1 2 0 0\n"
    "45 0 1 0 256 : 00 00 80 \"\"\n"
    "45 12 1 0 0\n"
    "45 4 1 0 256 : \"HELLO\"\n"
    "45 99 1 0 0\n"
    "99 0 1 0 10 : 00 00 40 \"X\"\n"
    "drop 11\n"
    "45 4 1 0 256 : \"CUT OFF\"\n"
    "230 0 1 0 256 : 00 00 40 \"\"\n"
    "230 3 255 0 255\n";

// getline removes only the newline, so a CRLF line keeps its carriage return, as the CSV row
// checked below shows. A final newline adds no empty line, which the line counts in the tests rely
// on.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

// A round trip: play the session with a log, turn the log into a script, play that and compare the
// replies. The same log then serves the checks of the text form and its filters.
TEST(VexilTraceDecode, ABusTraceDecodedAsASimScriptReplaysToTheSameReplies) {
  TempDir dir;
  WriteText(dir / "session.sim", kSession);
  const RunResult played =
      RunProgram("vexil", {"sim", "--log", "bus.log", "session.sim"}, dir.path());
  ASSERT_EQ(played.status, 0) << played.err;

  const RunResult sim =
      RunProgram("vexil", {"trace", "decode", "bus.log", "--format", "sim"}, dir.path());
  ASSERT_EQ(sim.status, 0) << sim.err;
  WriteText(dir / "replay.sim", sim.out);
  // The first run saved NOTES as NOTES.TXT in this folder, which the replay serves too; removing
  // it lets both runs start from the same state.
  std::filesystem::remove(dir / "NOTES.TXT");
  const RunResult replayed = RunProgram("vexil", {"sim", "replay.sim"}, dir.path());
  EXPECT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(replayed.out, played.out) << sim.out;

  const RunResult text = RunProgram("vexil", {"trace", "decode", "bus.log"}, dir.path());
  ASSERT_EQ(text.status, 0) << text.err;
  const auto lines = Lines(text.out);
  // The session has 15 exchanges, the drop line not being one, and lines[i] holds exchange number
  // i + 1.
  ASSERT_EQ(lines.size(), 15u) << text.out;
  // DL 8 is the three bytes 00 00 80 plus the five letters of NOTES.
  EXPECT_EQ(lines[0],
            "#1  data disk 101  open  LUN 1 RN 0 BL 256 DL 8  OUTPUT DISPLAY SEQUENTIAL reclen 0 "
            "\"NOTES\"  -> 00 01 00 00  status 0 success");
  EXPECT_EQ(
      lines[4],
      "#5  data disk 101  read  LUN 2 RN 0 BL 256 DL 0  -> \"first record\"  status 0 success");
  // Only one record was written, so the second read on LUN 2 meets the end of the file.
  EXPECT_EQ(lines[5], "#6  data disk 101  read  LUN 2 RN 0 BL 256 DL 0  -> status 7 end of file");
  // This command returns its value in the status: 80 is the number of columns, not an error.
  EXPECT_EQ(lines[8], "#9  screen 45  columns  LUN 1 RN 0 BL 0 DL 0  -> status 80 value 80");
  EXPECT_EQ(lines[10],
            "#11  screen 45  command 99  LUN 1 RN 0 BL 0 DL 0  -> status 13 not supported");
  // The trace cannot tell an unserved code from one that broke off after its command message.
  EXPECT_EQ(lines[11], "#12  device 99  open  LUN 1 RN 0 BL 10 DL 4  -> silent");
  // drop 11 lets through the nine bytes of the command message and two of the data, so only CU of
  // CUT OFF arrives.
  EXPECT_EQ(
      lines[12],
      "#13  screen 45  write  LUN 1 RN 0 BL 256 DL 7  data \"CU\"  -> broken in the data after "
      "2 of 7 bytes");
  // The match stops at the opening quote and leaves the clock's reading open.
  EXPECT_EQ(lines[14].rfind("#15  clock 230  read  LUN 255 RN 0 BL 255 DL 0  -> \"", 0), 0u);

  const RunResult screen =
      RunProgram("vexil", {"trace", "decode", "bus.log", "--device", "45"}, dir.path());
  EXPECT_EQ(Lines(screen.out).size(), 5u) << screen.out;
  const RunResult failing =
      RunProgram("vexil", {"trace", "decode", "bus.log", "--status", "13"}, dir.path());
  // A filter keeps the numbers of the full trace: the single match is still #11, not #1.
  EXPECT_EQ(failing.out, lines[10] + "\n");
}

TEST(VexilTraceDecode, ARecordingDecodesToCsvAndJsonWithAColumnForEachItem) {
  TempDir dir;
  WriteText(dir / "session.sim", kSession);
  const RunResult served = RunProgram("vexil", {"serve", "--record", "rec.txt"}, dir.path(), "",
                                      {"VEXIL_PORT=sim,convention=desktop:session.sim"});
  ASSERT_EQ(served.status, 0) << served.err;
  EXPECT_NE(served.err.find("status: device 99 is not served here"), std::string::npos)
      << served.err;

  const RunResult csv =
      RunProgram("vexil", {"trace", "decode", "rec.txt", "--format", "csv"}, dir.path());
  ASSERT_EQ(csv.status, 0) << csv.err;
  const auto rows = Lines(csv.out);
  ASSERT_EQ(rows.size(), 16u) << csv.out;
  EXPECT_EQ(rows[0].substr(0, 40), "number,time,duration_us,device,device_na");
  // The data of the open appears decoded, as hex, and as text with a dot for each of the bytes 00
  // 00 80. The row ends in a carriage return because Lines strips only the newline.
  EXPECT_EQ(rows[1],
            "1,,,101,data disk,0,open,1,0,256,8,128,OUTPUT DISPLAY SEQUENTIAL,0,NOTES,"
            "00 00 80 4E 4F 54 45 53,...NOTES,4,00 01 00 00,....,0,success,replied,,no,\r");
  // A recording keeps the failure's message.
  EXPECT_EQ(rows[13].rfind("13,,,45,screen,4,write,1,0,256,7,,,,,43 55,CU,,,,,,broken,in the data "
                           "after 2 of 7 bytes,no,BAV lost! (",
                           0),
            0u)
      << csv.out;

  const RunResult json = RunProgram(
      "vexil", {"trace", "decode", "rec.txt", "--format", "json", "--device", "230"}, dir.path());
  ASSERT_EQ(json.status, 0) << json.err;
  const auto objects = Lines(json.out);
  // Two clock exchanges, one object to a line, stand between the two bracket lines, so objects[2]
  // is the second of them, the read on LUN 255.
  ASSERT_EQ(objects.size(), 4u) << json.out;
  EXPECT_EQ(objects[0], "[");
  EXPECT_EQ(objects[3], "]");
  EXPECT_NE(objects[2].find("\"lun\":255,"), std::string::npos) << objects[2];
  EXPECT_NE(objects[2].find("\"outcome\":\"replied\""), std::string::npos) << objects[2];
}

// The file is read twice, the second time an exchange at a time; a pipe, which cannot be read
// twice, is read whole and decodes the same.
TEST(VexilTraceDecode, ATraceFromAPipeDecodesAsTheFileDoes) {
  TempDir dir;
  WriteText(dir / "session.sim", kSession);
  ASSERT_EQ(RunProgram("vexil", {"sim", "--log", "bus.log", "session.sim"}, dir.path()).status, 0);
  const RunResult file = RunProgram("vexil", {"trace", "decode", "bus.log"}, dir.path());
  ASSERT_EQ(file.status, 0) << file.err;
  // Fixing the count first keeps the comparison below from passing on two equally empty outputs.
  ASSERT_EQ(Lines(file.out).size(), 15u) << file.out;
  const RunResult piped =
      RunProgram("vexil", {"trace", "decode", "/dev/stdin"}, dir.path(), ReadText(dir / "bus.log"));
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, file.out);
}

TEST(VexilTraceDecode, UsageErrorsExitWith2) {
  TempDir dir;
  WriteText(dir / "empty.log", "");
  // The folder . exists but is no trace file, and 256 is one more than a device code of one byte
  // can hold.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"trace"},
        {"trace", "encode", "empty.log"},
        {"trace", "decode", "missing.log"},
        {"trace", "decode", "."},
        {"trace", "decode", "empty.log", "--format", "xml"},
        {"trace", "decode", "empty.log", "--device", "256"}}) {
    const RunResult r = RunProgram("vexil", args, dir.path());
    EXPECT_EQ(r.status, 2) << args.back();
  }
  // A trace without exchanges is valid input, unlike the cases above: the status is 0 and the JSON
  // is an empty array on a single line.
  const RunResult empty =
      RunProgram("vexil", {"trace", "decode", "empty.log", "--format", "json"}, dir.path());
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "[]\n");
}

}  // namespace
}  // namespace vexil::test
