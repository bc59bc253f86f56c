// SPDX-License-Identifier: GPL-3.0-or-later
// Where the desktop program keeps the handheld's files and its own: the served folder (the
// setting, --dir, the default ~/Vexil2 made on first use), the bus log in the state folder, the
// user's copy of a configuration file, and the about box's list of them. HOME and the XDG
// variables are the test program's temporary home (tests/app/main.cpp).

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <cstdlib>
#include <filesystem>

#include "app/main_window.h"
#include "app/user_files.h"
#include "common/vexil/user_places.h"
#include "tests/app/offline.h"
#include "tests/app/scripted_dialogs.h"
#include "tests/support/support.h"

namespace vexil::app {
namespace {

namespace fs = std::filesystem;
using vexil::test::ReadText;
using vexil::test::TempDir;
using vexil::test::WriteText;

fs::path Home() {
  return std::getenv("HOME");
}

// A window on the simulated Slotbus whose bus side names no folder, as the program's own start
// makes it.
struct FolderWindow {
  TempDir dir;
  std::unique_ptr<TVexil2Form> form;
  test::ScriptedDialogs* dialogs = nullptr;

  FolderWindow(const std::string& settings, const fs::path& given, bool ownLog = true) {
    WriteText(dir / "run.sim", "253 0 0 0 0\n");
    if (!settings.empty()) WriteText(dir / "Vexil2.ini", settings);
    FormSetup setup;
    setup.settingsFile = QString::fromStdString((dir / "Vexil2.ini").string());
    test::KeepUpdatesOnLoopback(setup.settingsFile);
    if (ownLog) setup.logPath = (dir / "Vexil2.log").string();
    setup.bus = MakeBusSession("sim:" + (dir / "run.sim").string(), false);
    setup.libraryFolder = dir / "no-library";
    setup.servedFolder = given;
    auto d = test::ScriptedDialogs::AnsweringOk();
    dialogs = d.get();
    setup.dialogs = std::move(d);
    form = std::make_unique<TVexil2Form>(std::move(setup));
    form->show();
    QCoreApplication::processEvents();
  }
  fs::path Served() { return form->BusControl().Bus().Outline().folder; }
};

TEST(ServedFolder, DefaultIsMadeInTheHomeFolderTheSettingAndDirOverrideIt) {
  fs::remove_all(Home() / "Vexil2");
  {
    FolderWindow w("", {});
    ASSERT_TRUE(w.form->BusControl().Bus().ServiceRunning());
    EXPECT_EQ(w.Served(), Home() / "Vexil2");
    EXPECT_TRUE(fs::is_directory(Home() / "Vexil2"));
  }
  TempDir set, given;
  {
    FolderWindow w("[Options]\nServedFolder=" + set.path().string() + "\n", {});
    EXPECT_EQ(w.Served(), set.path());
  }
  {
    FolderWindow w("[Options]\nServedFolder=" + set.path().string() + "\n", given.path());
    EXPECT_EQ(w.Served(), given.path());
  }
  // A folder set or given is not made: only the default is.
  const fs::path missing = set / "missing";
  FolderWindow w("[Options]\nServedFolder=" + missing.string() + "\n", {});
  EXPECT_EQ(w.Served(), missing);
  EXPECT_FALSE(fs::exists(missing));
}

TEST(ServedFolder, TheMenuEntrySetsItForTheNextStartAndTheSettingsKeepIt) {
  TempDir chosen;
  FolderWindow w("", {});
  QString offered;
  w.dialogs->chooseFolder = [&](const QString&, const QString& start) {
    offered = start;
    return QString::fromStdString(chosen.path().string());
  };
  w.form->Action("ServedFolderAction")->trigger();
  EXPECT_EQ(offered.toStdString(), (Home() / "Vexil2").string());
  EXPECT_EQ(w.form->Settings().servedFolder.toStdString(), chosen.path().string());
  EXPECT_EQ(w.Served(), Home() / "Vexil2");  // the running server keeps its folder
  // Cancelled: nothing changes.
  w.dialogs->chooseFolder = [](const QString&, const QString&) { return QString(); };
  w.form->Action("ServedFolderAction")->trigger();
  EXPECT_EQ(w.form->Settings().servedFolder.toStdString(), chosen.path().string());
  ASSERT_TRUE(w.form->close());
  EXPECT_NE(ReadText(w.dir / "Vexil2.ini").find("ServedFolder=" + chosen.path().string()),
            std::string::npos);
}

TEST(ServedFolder, TheBusLogGoesToTheStateFolderAndTheAboutBoxListsThePlaces) {
  const fs::path log = fs::path(std::getenv("XDG_STATE_HOME")) / "vexil2" / "Vexil2.log";
  fs::remove_all(log.parent_path());
  FolderWindow w("", {}, false);
  w.form->Action("CreateLogAction")->trigger();
  EXPECT_TRUE(w.form->Action("CreateLogAction")->isChecked());
  EXPECT_TRUE(fs::is_regular_file(log));
  w.form->Action("CreateLogAction")->trigger();

  QString shown;
  w.dialogs->about = [&](QDialog& box) {
    // Without the breaks the long paths may wrap at.
    if (const auto* l = box.findChild<QLabel*>("PlacesLabel"))
      shown = l->text().remove(QChar(0x200B));
  };
  w.form->Action("AboutAction")->trigger();
  for (const std::string& line : {
           "Served folder: " + (Home() / "Vexil2").string(),
           "Bus log: " + log.string(),
           std::string("Redirection file: none"),
           "Settings: " + (w.dir / "Vexil2.ini").string(),
       })
    EXPECT_TRUE(shown.contains(QString::fromStdString(line))) << line << "\n"
                                                              << shown.toStdString();
}

// Editing a configuration file edits the user's own, which wins the lookup: made from the one
// in effect when that lies elsewhere, left as it is once there.
TEST(ServedFolder, TheUsersCopyOfAConfigurationFileIsWhatGetsEdited) {
  TempDir dir;
  UserPlaces places;
  places.configHome = dir / "config";
  places.systemConfig = dir / "etc";
  places.programFolder = dir / "bin";
  const fs::path own = dir / "config/Vexil2/Vexil2.red";
  EXPECT_EQ(EditableConfigFile(places, kRedirectionFileName).toStdString(), own.string());
  EXPECT_TRUE(fs::is_directory(own.parent_path()));
  EXPECT_FALSE(fs::exists(own));

  fs::create_directories(dir / "etc");
  WriteText(dir / "etc/Vexil2.red", "*.C60 = system\n");
  EXPECT_EQ(EditableConfigFile(places, kRedirectionFileName).toStdString(), own.string());
  EXPECT_EQ(ReadText(own), "*.C60 = system\n");
  WriteText(own, "*.C60 = mine\n");
  EditableConfigFile(places, kRedirectionFileName);
  EXPECT_EQ(ReadText(own), "*.C60 = mine\n");
  EXPECT_EQ(FindConfigFile(places, kRedirectionFileName), own);
}

}  // namespace
}  // namespace vexil::app
