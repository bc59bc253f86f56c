// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/vexil/user_places.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/support.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteText;

// Sets (or with nullptr unsets) an environment variable for its lifetime.
class ScopedEnv {
 public:
  // The old value is copied before the change, since setenv and unsetenv may invalidate the
  // pointer that getenv returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Objects go in reverse order of their making, so nested changes are undone from the inside out.
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  // A copy would put the old value back a second time, perhaps over a later change.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is held, so the name must outlive the object; the tests pass literals.
  const char* name_;
  // Empty when the variable was not set, which differs from a variable set to "": the first is
  // unset again, the second gets its empty value back.
  std::optional<std::string> old_;
};

TEST(UserPlaces, FoldersFollowHomeAndTheXdgVariables) {
  TempDir dir;
  const std::string home = (dir / "home").string();
  // Lasts for all three blocks below, which change only the XDG variables.
  ScopedEnv h("HOME", home.c_str());
  {
    ScopedEnv c("XDG_CONFIG_HOME", nullptr);
    // A variable that is set but empty counts as unset, so the default below home is expected.
    ScopedEnv s("XDG_STATE_HOME", "");
    const UserPlaces p = UserPlacesFor(dir / "bin", dir / "usr/bin");
    EXPECT_EQ(p.home, dir / "home");
    EXPECT_EQ(p.configHome, dir / "home/.config");
    EXPECT_EQ(p.stateHome, dir / "home/.local/state");
    EXPECT_EQ(LogFolder(p), dir / "home/.local/state/vexil2");
    EXPECT_EQ(DefaultServedFolder(p), dir / "home/Vexil2");
    // The order is the order of search: the user's folder, the system's, then the program's own,
    // which is listed because bin is not the installed usr/bin.
    EXPECT_EQ(ConfigFolders(p),
              (std::vector<fs::path>{dir / "home/.config/Vexil2", "/etc/vexil2", dir / "bin"}));
  }
  {
    const std::string config = (dir / "cfg").string(), state = (dir / "st").string();
    ScopedEnv c("XDG_CONFIG_HOME", config.c_str());
    ScopedEnv s("XDG_STATE_HOME", state.c_str());
    const UserPlaces p = UserPlacesFor(dir / "bin", dir / "usr/bin");
    EXPECT_EQ(p.configHome, dir / "cfg");
    EXPECT_EQ(LogFolder(p), dir / "st/vexil2");
    EXPECT_EQ(ConfigFolders(p).front(), dir / "cfg/Vexil2");
  }
  {
    // A relative path is no base folder: the default stands.
    ScopedEnv c("XDG_CONFIG_HOME", "relative/cfg");
    ScopedEnv s("XDG_STATE_HOME", "st");
    const UserPlaces p = UserPlacesFor(dir / "bin", dir / "usr/bin");
    EXPECT_EQ(p.configHome, dir / "home/.config");
    EXPECT_EQ(p.stateHome, dir / "home/.local/state");
  }
}

TEST(UserPlaces, TheFirstFolderHoldingTheFileWinsAndTheCommandLineBeforeAll) {
  TempDir dir;
  // Filled by hand instead of through UserPlacesFor, so that the system folder also lies in the
  // temporary folder and the real /etc plays no part.
  UserPlaces p;
  p.configHome = dir / "config";
  p.systemConfig = dir / "etc";
  p.programFolder = dir / "bin";
  const fs::path user = dir / "config/Vexil2/Vexil2.red", system = dir / "etc/Vexil2.red",
                 beside = dir / "bin/Vexil2.red";
  struct Case {
    bool inUser, inSystem, beside, installed;
    // An empty path means that no file is to be found.
    fs::path found;
  };
  const Case cases[] = {
      {true, true, true, false, user},     {false, true, true, false, system},
      {false, false, true, false, beside}, {false, false, false, false, {}},
      {true, false, true, true, user},     {false, true, true, true, system},
      {false, false, true, true, {}},  // installed: nothing beside the program is read
  };
  for (const Case& c : cases) {
    // Each case starts without the folders of the one before; otherwise a file left in config
    // would win over the later places.
    fs::remove_all(dir / "config");
    fs::remove_all(dir / "etc");
    fs::remove_all(dir / "bin");
    for (const auto& [there, file] :
         {std::pair{c.inUser, user}, std::pair{c.inSystem, system}, std::pair{c.beside, beside}}) {
      if (!there) continue;
      fs::create_directories(file.parent_path());
      WriteText(file, "*.C60 = progs\n");
    }
    p.installed = c.installed;
    SCOPED_TRACE(testing::Message() << c.inUser << c.inSystem << c.beside << c.installed);
    EXPECT_EQ(FindConfigFile(p, kRedirectionFileName), c.found);
    // given.red is never created: a path from the command line is returned without a look at
    // whether it exists, even where the search finds nothing.
    EXPECT_EQ(FindConfigFile(p, kRedirectionFileName, dir / "given.red"), dir / "given.red");
  }
  // A folder of the name is no configuration file.
  fs::create_directories(dir / "config/Vexil2/Vexil2.CRN");
  EXPECT_EQ(FindConfigFile(p, kTokenFileName), fs::path());
}

TEST(UserPlaces, AProgramInTheInstalledBindirIsInstalled) {
  TempDir dir;
  fs::create_directories(dir / "usr/bin");
  fs::create_directories(dir / "build/bin");
  fs::create_directory_symlink(dir / "usr/bin", dir / "link");
  EXPECT_TRUE(UserPlacesFor(dir / "usr/bin", dir / "usr/bin").installed);
  // The link has another name but leads to the same folder, so comparing the paths as text would
  // not do.
  EXPECT_TRUE(UserPlacesFor(dir / "link", dir / "usr/bin").installed);
  EXPECT_TRUE(UserPlacesFor(dir / "usr/bin/", dir / "usr/./bin").installed);
  EXPECT_FALSE(UserPlacesFor(dir / "build/bin", dir / "usr/bin").installed);
  // With no installed folder known, no program counts as installed.
  EXPECT_FALSE(UserPlacesFor(dir / "build/bin", "").installed);
  // The test program itself runs from the build tree.
  EXPECT_FALSE(CurrentUserPlaces().installed);
  EXPECT_EQ(CurrentUserPlaces().programFolder, RunningProgramFolder());
}

}  // namespace
}  // namespace vexil
