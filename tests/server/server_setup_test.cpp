// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/server_setup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "server/file_names.h"
#include "tests/support/support.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteText;

// The folders are only named, not created, so each test decides which of them exist. They are all
// distinct, so a path in a result tells which place it came from.
UserPlaces PlacesIn(const TempDir& dir) {
  UserPlaces p;
  p.home = dir / "home";
  p.configHome = dir / "config";
  p.stateHome = dir / "state";
  p.systemConfig = dir / "etc";
  p.programFolder = dir / "bin";
  return p;
}

// Each of the two files comes from the first folder that holds it, independently of the other;
// none found leaves the table empty and the token list built-in.
TEST(DefaultServerSetup, TakesEachFileFromTheFirstFolderHoldingIt) {
  TempDir dir;
  UserPlaces places = PlacesIn(dir);
  // Folders that do not exist are passed over without an error, and both names stay empty.
  EXPECT_EQ(DefaultServerSetup(places).redirectionFile, "");
  EXPECT_EQ(DefaultServerSetup(places).tokenFile, "");
  fs::create_directories(dir / "config/Vexil2");
  fs::create_directories(dir / "etc");
  fs::create_directories(dir / "bin");
  // The redirection file lies in two folders and the user's own wins over the system's. The token
  // file lies just in the last folder, so finding it shows that the first hit for one file does
  // not settle the other.
  WriteText(dir / "config/Vexil2/Vexil2.red", "*.C60 = mine\n");
  WriteText(dir / "etc/Vexil2.red", "*.C60 = system\n");
  WriteText(dir / "bin/Vexil2.CRN", "FOO:A5\n");
  ServerSetup setup = DefaultServerSetup(places);
  EXPECT_EQ(setup.redirectionFile, (dir / "config/Vexil2/Vexil2.red").string());
  EXPECT_EQ(setup.tokenFile, (dir / "bin/Vexil2.CRN").string());
  EXPECT_EQ(setup.programFolder, dir / "bin");
  // An installed program no longer searches its program folder, so the token file there is not
  // found any more.
  places.installed = true;
  EXPECT_EQ(DefaultServerSetup(places).tokenFile, "");
}

TEST(DefaultServerSetup, TheBusLogGoesWhereTheTableSaysElseToTheLogFolder) {
  TempDir dir;
  const UserPlaces places = PlacesIn(dir);
  RedirectionTable none;
  EXPECT_EQ(DefaultBusLogPath(none, places), dir / "state/vexil2/Vexil2.log");
  // The rule's folder is used as written: the result is the relative logs/Vexil2.log, with neither
  // the state folder nor the table's own folder before it.
  WriteText(dir / "my.red", "*.LOG = logs\n");
  RedirectionTable logs;
  logs.LoadRedirection((dir / "my.red").string());
  EXPECT_EQ(DefaultBusLogPath(logs, places), fs::path("logs/Vexil2.log"));
}

TEST(DefaultServerSetup, PlacesInUseNameWhatWasFoundAndWhatWasNot) {
  TempDir dir;
  UserPlaces places = PlacesIn(dir);
  fs::create_directories(dir / "etc");
  WriteText(dir / "etc/Vexil2.CRN", "FOO:A5\n");
  const std::vector<PlaceInUse> shown = PlacesInUse(places, dir / "served", dir / "b.log");
  ASSERT_EQ(shown.size(), 5u);
  // The search folders are listed in search order whether they exist or not: here only etc was
  // created.
  EXPECT_EQ(shown[0].path, (dir / "config/Vexil2").string() + ", " + (dir / "etc").string() + ", " +
                               (dir / "bin").string());
  EXPECT_EQ(shown[1].what, "Redirection file");
  EXPECT_EQ(shown[1].path, "none");
  EXPECT_EQ(shown[2].path, (dir / "etc/Vexil2.CRN").string());
  EXPECT_EQ(shown[3].path, (dir / "served").string());
  EXPECT_EQ(shown[4].path, (dir / "b.log").string());
  places.installed = true;
  EXPECT_EQ(PlacesInUse(places, {}, {})[0].path,
            (dir / "config/Vexil2").string() + ", " + (dir / "etc").string());
}

}  // namespace
}  // namespace vexil
