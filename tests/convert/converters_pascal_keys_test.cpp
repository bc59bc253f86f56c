// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/converters.h"
#include "tests/support/support.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

// Both entry points pick the PASCAL and keystroke converters by extension and kind.
TEST(ConverterDispatch, PascalAndKeystrokeFilesGoThereAndBack) {
  test::TempDir dir;
  struct Case {
    std::string source, program, text;
  };
  const Case cases[] = {
      {"DEMO.P60", "DEMO.C60", "PROGRAM demo;\r\nBEGIN\r\n  WRITELN('hi')\r\nEND."},
      {"DEMO.P20", "DEMO.C20", "PROGRAM x;\r\nEND."},
      {"DEMO.K80", "DEMO.B80", "LBL AA\r\n  STO A GTL AA"},
  };
  for (const auto& c : cases) {
    ConversionEnv env;
    std::vector<std::string> reports;
    env.reportError = [&](const ErrorRec& r) { reports.push_back(r.msg); };
    test::WriteText(dir / c.source, c.text);
    ASSERT_TRUE(CompressSourceFile((dir / c.source).string(), (dir / c.program).string(), env));
    // With the source gone, the text read back below can only come from the decompressor.
    fs::remove(dir / c.source);
    DecompressResult r = DecompressProgramFile((dir / c.program).string(), env);
    ASSERT_TRUE(r.ok) << c.source;
    EXPECT_EQ(fs::path(r.sourcePath).filename(), c.source);
    EXPECT_EQ(test::ReadText(r.sourcePath), c.text);
    EXPECT_TRUE(reports.empty());
  }
}

TEST(ConverterDispatch, FaultIsReportedAndWritesNothing) {
  test::TempDir dir;
  test::WriteText(dir / "BAD.K80", "STO 1X");
  ConversionEnv env;
  ErrorRec got;
  env.reportError = [&](const ErrorRec& r) { got = r; };
  // The call returns false and does not throw. No program file may be left behind, since it could
  // be mistaken for a finished result.
  EXPECT_FALSE(CompressSourceFile((dir / "BAD.K80").string(), (dir / "BAD.B80").string(), env));
  EXPECT_EQ(got.msg, "Vexil-80-compressor: 1: 1X invalid char in numeric expression");
  EXPECT_FALSE(fs::exists(dir / "BAD.B80"));
}

}  // namespace
}  // namespace vexil
