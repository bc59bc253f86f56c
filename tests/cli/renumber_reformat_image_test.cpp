// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace vexil::test {
namespace {

TEST(VexilRenumber, RenumbersInPlaceAndReportsFaults) {
  TempDir dir;
  WriteText(dir / "P.P60", "10 PROGRAM X;\r\n20 BEGIN\r\n30 END.");
  auto r = RunProgram("vexil",
                      {"renumber", "P.P60", "--start", "500", "--step", "5", "--set", "HideLNP=0"},
                      dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "P.P60 - successfully renumbered\n");
  EXPECT_EQ(ReadText(dir / "P.P60"), "  500 PROGRAM x;\r\n  505 BEGIN\r\n  510 END.");

  WriteText(dir / "Q.P60", "10 X := (;");
  r = RunProgram("vexil", {"renumber", "Q.P60"}, dir.path());
  EXPECT_EQ(r.status, 1);
  // Column 11 is one past the ten characters of "10 X := (;", where the open parenthesis is found
  // unclosed.
  EXPECT_EQ(r.err,
            "Q.P60:1:11: Vexil-PASCAL-compressor: 10: parenthesis error\n"
            "Q.P60 - renumbering failed\n");

  for (auto bad : {std::vector<std::string>{"renumber", "P.P60", "--step", "0"},
                   {"renumber", "P.P60", "--start", "x"},
                   {"renumber", "MISSING.P60"},
                   {"renumber"}}) {
    EXPECT_EQ(RunProgram("vexil", bad, dir.path()).status, 2) << bad.back();
  }
  // None of the refused runs may have touched the file.
  EXPECT_EQ(ReadText(dir / "P.P60"), "  500 PROGRAM x;\r\n  505 BEGIN\r\n  510 END.");
}

TEST(VexilReformat, TakesTheListingOptions) {
  TempDir dir;
  WriteText(dir / "K.K80", "LBL AA STO A GTL AA");
  auto r = RunProgram("vexil", {"reformat", "K.K80", "--set", "ShowPC=1", "--set", "TabWidth=4"},
                      dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "K.K80 - successfully reformatted\n");
  // The next line starts at 0003 because LBL AA takes up three places. Its five spaces are one
  // separator plus the TabWidth of 4.
  EXPECT_EQ(ReadText(dir / "K.K80"), "0000 LBL AA\r\n0003     STO A GTL AA");
}

TEST(VexilImage, WithoutTheLibraryBothCommandsFail) {
  TempDir dir;
  WriteText(dir / "G.BIN", "image");
  WriteText(dir / "G.TXT", "text");
  // The input file exists, so status 1 stands for the conversion failing; the unknown action
  // "paint" below gives 2.
  auto c = RunProgram("vexil", {"image", "convert", "G.BIN"}, dir.path());
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.err, "Image conversion failed!\n");
  auto h = RunProgram("vexil", {"image", "headers", "G.TXT"}, dir.path());
  EXPECT_EQ(h.status, 1);
  EXPECT_EQ(h.err, "Creating HEADERS failed!\n");
  EXPECT_EQ(RunProgram("vexil", {"image", "paint", "G.BIN"}, dir.path()).status, 2);
}

}  // namespace
}  // namespace vexil::test
