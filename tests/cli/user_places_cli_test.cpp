// SPDX-License-Identifier: GPL-3.0-or-later
// The programs take their configuration files from the user's and the system's folders and say
// where everything is: with HOME and the XDG variables pointed at temporary folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// Runs vexil with its home and XDG folders moved into a TempDir and checks which configuration
// files it takes and which places it reports. Env builds the environment for both tests: HOME is
// always moved, and xdg chooses between separate folders for configuration and state and the
// defaults under HOME. When xdg is false the two variables are passed as empty strings, which the
// XDG convention treats as unset, so the .config folder in HOME counts.
std::vector<std::string> Env(const TempDir& dir, bool xdg) {
  std::vector<std::string> env = {"HOME=" + (dir / "home").string(),
                                  "VEXIL_PORT=sim,linkbox=none:"};
  if (xdg) {
    env.push_back("XDG_CONFIG_HOME=" + (dir / "cfg").string());
    env.push_back("XDG_STATE_HOME=" + (dir / "state").string());
  } else {
    env.push_back("XDG_CONFIG_HOME=");
    env.push_back("XDG_STATE_HOME=");
  }
  return env;
}

TEST(UserPlacesCli, TheRedirectionFileComesFromTheUsersConfigurationFolder) {
  TempDir dir;
  fs::create_directories(dir / "home/.config/Vexil2");
  fs::create_directories(dir / "cfg/Vexil2");
  fs::create_directories(dir / "work");
  WriteText(dir / "home/.config/Vexil2/Vexil2.red", "*.C60 = fromhome\n");
  WriteText(dir / "cfg/Vexil2/Vexil2.red", "*.C60 = fromxdg\n");
  WriteText(dir / "work/given.red", "*.C60 = given\n");
  // All three redirection files exist in every case, so the target shows the precedence: --red
  // comes before XDG_CONFIG_HOME, and that before .config in HOME.
  struct Case {
    bool xdg;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {false, {"resolve", "NEW.C60"}, "target: fromhome/NEW.C60\n"},
      {true, {"resolve", "NEW.C60"}, "target: fromxdg/NEW.C60\n"},
      {true, {"resolve", "NEW.C60", "--red", "given.red"}, "target: given/NEW.C60\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunProgram("vexil", c.args, dir / "work", "", Env(dir, c.xdg));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(UserPlacesCli, DoctorSaysWhichFilesAndFoldersAreInUse) {
  TempDir dir;
  fs::create_directories(dir / "cfg/Vexil2");
  WriteText(dir / "cfg/Vexil2/Vexil2.CRN", "FOO:A5\n");
  RunResult r = RunProgram("vexil", {"doctor"}, {}, "", Env(dir, true));
  const std::string cfg = (dir / "cfg/Vexil2").string();
  // The lines name places whether or not they exist: Vexil2.ini and the served folder are not
  // there yet. The newline added in the search makes each line match to its very end.
  for (const std::string& line : {
           std::string("Files and folders in use:"),
           "  Configuration folders: " + cfg + ", /etc/vexil2, " + BinDir().string(),
           "  Token extensions: " + cfg + "/Vexil2.CRN",
           "  Served folder of vexil2: " + (dir / "home/Vexil2").string(),
           "  Bus log: " + (dir / "state/vexil2/Vexil2.log").string(),
           "  Settings of vexil2: " + cfg + "/Vexil2.ini",
       })
    EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out;

  // The desktop program's setting names its served folder.
  WriteText(dir / "cfg/Vexil2/Vexil2.ini", "[Options]\nServedFolder=/srv/calc\n");
  r = RunProgram("vexil", {"doctor"}, {}, "", Env(dir, true));
  EXPECT_NE(r.out.find("  Served folder of vexil2: /srv/calc\n"), std::string::npos) << r.out;
  // The first run named this folder as the default, so one made merely while reporting would show
  // up here.
  EXPECT_FALSE(fs::exists(dir / "home/Vexil2")) << "doctor creates nothing";
}

}  // namespace
}  // namespace vexil::test
