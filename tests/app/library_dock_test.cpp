// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>

#include "app/library_dock.h"
#include "app/main_window.h"
#include "app/version_compare.h"
#include "server/versions.h"
#include "tests/app/await.h"
#include "tests/app/no_bus.h"
#include "tests/app/scripted_dialogs.h"
#include "tests/support/support.h"

namespace vexil::app {
namespace {

namespace fs = std::filesystem;
using test::Await;
using vexil::test::HexBytes;
using vexil::test::ReadText;
using vexil::test::TempDir;
using vexil::test::WriteBytes;
using vexil::test::WriteText;

// A BASIC program file "10 PRINT A" (C60), 11 bytes stored.
const char* kProgram = "80 03 0B 00 0A 00 04 8A 20 00 FF 7F 03 86 00 21 01 C1 00";

// A main window over a temporary served folder, with the library dock opened. The form is declared
// last and so destroyed first, while the folder it works on and the error list its dialogs write
// to still exist.
struct Library {
  TempDir dir;
  fs::path served;
  QStringList errors;
  std::unique_ptr<TVexil2Form> form;

  explicit Library(const std::function<void(const fs::path&)>& files) {
    served = dir / "served";
    fs::create_directories(served);
    // The files are written before the form is made, so the first listing already has them.
    files(served);
    FormSetup setup;
    setup.settingsFile = QString::fromStdString((dir / "Vexil2.ini").string());
    setup.logPath = (dir / "Vexil2.log").string();
    setup.bus = std::make_unique<test::NoBus>();
    setup.libraryFolder = dir / "no-library";
    setup.servedFolder = served;
    auto dialogs = std::make_unique<test::ScriptedDialogs>();
    // Collects the text of each message box and answers Ok at once, so no test hangs on a dialog
    // and a test can assert that none came up. The lambda holds this, so a Library must stay where
    // it was constructed.
    dialogs->message = [this](const QString& text, BoxKind, QMessageBox::StandardButtons) {
      errors << text;
      return QMessageBox::Ok;
    };
    setup.dialogs = std::move(dialogs);
    form = std::make_unique<TVexil2Form>(std::move(setup));
    form->show();
    QCoreApplication::processEvents();
    form->Action("LibraryAction")->trigger();
    QCoreApplication::processEvents();
  }
  LibraryDock& Dock() { return form->Library(); }
  // The rows of the served folder: name, kind, model, stored size, newer, versions.
  std::vector<QStringList> Rows() {
    std::vector<QStringList> rows;
    QTreeWidget* t = Dock().Files();
    for (int i = 0; i < t->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = t->topLevelItem(i);
      // Column 6 holds the folder of a row. The served path is brought to canonical form first,
      // since a temporary folder may be reached through a symbolic link and would then compare
      // unequal.
      if (fs::path(item->text(6).toStdString()) != fs::weakly_canonical(served)) continue;
      QStringList row;
      for (int c = 0; c < 6; ++c)
        row << item->text(c);
      rows.push_back(row);
    }
    return rows;
  }
  // Selects the first row of that name and nothing else; false when no row has it. The commands
  // work on the selection, so tests assert the result before they trigger one.
  bool Select(const QString& name) {
    QTreeWidget* t = Dock().Files();
    for (int i = 0; i < t->topLevelItemCount(); ++i) {
      if (t->topLevelItem(i)->text(0) == name) {
        t->clearSelection();
        t->topLevelItem(i)->setSelected(true);
        return true;
      }
    }
    return false;
  }
  // Takes version numbers, which start at 1 for the newest, while rows start at 0: {1, 2} selects
  // rows 0 and 1. The numbers must exist in the list, as a missing row gives a null item.
  void SelectVersions(std::initializer_list<int> numbers) {
    QTreeWidget* v = Dock().Versions();
    v->clearSelection();
    for (int n : numbers)
      v->topLevelItem(n - 1)->setSelected(true);
  }
  // The action must exist under this object name. Qt ignores trigger() on a disabled action, so a
  // command that is not allowed shows up as a missing result.
  void Trigger(const char* id) { form->findChild<QAction*>(id)->trigger(); }
};

// Dates a file back. Two files written one after the other may get times too close to tell which
// is newer.
void Age(const fs::path& file, int seconds) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

TEST(LibraryDock, ListsTheServedFilesAndFollowsTheFolder) {
  Library lib([](const fs::path& d) {
    WriteText(d / "GAME.B60", "10 PRINT A\r\n");
    WriteBytes(d / "GAME.C60", HexBytes(kProgram));
    // GAME.B60 is now 100 seconds older than GAME.C60, which is what puts "program newer" into the
    // rows of both. KEYS.K80 has no program beside it, so its size and comparison stay empty.
    Age(d / "GAME.B60", 100);
    WriteText(d / "KEYS.K80", "STO 01\r\n");
    WriteText(d / "NOTES.DAT", "x");
  });
  ASSERT_TRUE(lib.form->Action("LibraryAction")->isChecked());
  EXPECT_TRUE(lib.Dock().isVisible());
  EXPECT_EQ(lib.Rows(), (std::vector<QStringList>{
                            {"GAME.B60", "BASIC source", "QX-60", "11", "program newer", ""},
                            {"GAME.C60", "BASIC program", "QX-60", "11", "program newer", ""},
                            {"KEYS.K80", "keystroke source", "QX-80", "", "", ""},
                            {"NOTES.DAT", "data", "", "", "", ""},
                        }));

  // A file that appears on disk (the handheld's save, another program) shows without a command.
  WriteText(lib.served / "NEW.P60", "program p;\r\nbegin\r\nend.\r\n");
  // The change on disk is noticed through the event loop, so the row appears some time after the
  // write.
  ASSERT_TRUE(Await([&] { return lib.Rows().size() == 5; }));
  // Rows are in order of name: NEW.P60 comes behind the two GAME files and KEYS.K80, and before
  // NOTES.DAT.
  EXPECT_EQ(lib.Rows()[3][0], "NEW.P60");
  EXPECT_EQ(lib.Rows()[3][1], "PASCAL source");
}

TEST(LibraryDock, OpensCompressesAndDecompressesTheSelectedFile) {
  Library lib([](const fs::path& d) {
    WriteText(d / "SRC.B60", "10 PRINT A\r\n");
    WriteBytes(d / "ONLY.C60", HexBytes(kProgram));
  });
  ASSERT_TRUE(lib.Select("SRC.B60"));
  lib.Trigger("LibraryOpenAction");
  EXPECT_EQ(fs::path(lib.form->Tabs().ActiveFileName().toStdString()), lib.served / "SRC.B60");

  lib.Trigger("LibraryCompressAction");
  ASSERT_TRUE(fs::exists(lib.served / "SRC.C60"));
  // Row 0 is ONLY.C60; the new SRC.C60 follows the source as row 2.
  EXPECT_EQ(lib.Rows()[1][0], "SRC.B60");
  EXPECT_EQ(lib.Rows()[1][3], "11");  // the program it now has

  // Compressing again replaces the program: what it replaces is kept.
  ASSERT_TRUE(lib.Select("SRC.B60"));
  lib.Trigger("LibraryCompressAction");
  // The first run had no file to replace and kept nothing; the second kept the program of the
  // first, although the source had not changed.
  EXPECT_EQ(ListVersions(lib.served / "SRC.C60").size(), 1u);

  ASSERT_TRUE(lib.Select("ONLY.C60"));
  // A file that is already a program offers decompressing only.
  EXPECT_FALSE(lib.form->findChild<QAction*>("LibraryCompressAction")->isEnabled());
  lib.Trigger("LibraryDecompressAction");
  EXPECT_EQ(ReadText(lib.served / "ONLY.B60"), "   10 PRINT A");
  WriteText(lib.served / "ONLY.B60", "   10 PRINT A ! a comment of the user's\r\n");
  // Lists the folder at once instead of waiting for the change to be noticed, so the selection
  // below is made in an up-to-date list.
  lib.Dock().Reload();
  ASSERT_TRUE(lib.Select("ONLY.C60"));
  lib.Trigger("LibraryDecompressAction");
  // The source edited by hand is overwritten by the decompressed one, so its text must survive as
  // a version, comment included.
  ASSERT_EQ(ListVersions(lib.served / "ONLY.B60").size(), 1u);
  EXPECT_EQ(ReadText(ListVersions(lib.served / "ONLY.B60")[0].path),
            "   10 PRINT A ! a comment of the user's\r\n");
  EXPECT_TRUE(lib.errors.isEmpty()) << lib.errors.join("|").toStdString();
}

TEST(LibraryDock, ComparesTwoVersionsSideBySideAndRestoresOne) {
  Library lib([](const fs::path& d) { WriteText(d / "P.B60", "10 A\r\n20 B\r\n30 C\r\n"); });
  // Two saves in the editor keep two versions.
  ASSERT_TRUE(
      lib.form->Tabs().LoadFile(QString::fromStdString((lib.served / "P.B60").string()), true));
  TabEditor* e = lib.form->Tabs().ActivePage()->SynEdit();
  e->setText("10 A\r\n20 CHANGED\r\n30 C\r\n");
  // Each save keeps the text it replaces. After both, version 2 is the file as first written and
  // version 1 the text with 20 CHANGED; 40 ADDED is only in the file itself.
  ASSERT_TRUE(lib.form->Tabs().Save());
  e->setText("10 A\r\n20 CHANGED\r\n30 C\r\n40 ADDED\r\n");
  ASSERT_TRUE(lib.form->Tabs().Save());
  // The list may be empty for a moment while it is built again, so that is tested before row 0 is
  // read.
  ASSERT_TRUE(Await([&] { return !lib.Rows().empty() && lib.Rows()[0][5] == "2"; }));

  ASSERT_TRUE(lib.Select("P.B60"));
  lib.Trigger("LibraryVersionsAction");
  ASSERT_EQ(lib.Dock().Versions()->topLevelItemCount(), 2);
  lib.SelectVersions({1, 2});
  lib.Trigger("LibraryCompareAction");
  VersionCompare* view = lib.Dock().Comparison();
  ASSERT_NE(view, nullptr);
  // Version 2 (the oldest) on the left, version 1 on the right; the changed line side by side.
  EXPECT_EQ(view->Left()->text(), "10 A\n20 B\n30 C\n");
  EXPECT_EQ(view->Right()->text(), "10 A\n20 CHANGED\n30 C\n");
  // markersAtLine returns one bit per marker, so equality also shows that no other marker is on
  // the line.
  EXPECT_EQ(view->Left()->markersAtLine(1), 1 << VersionCompare::kChangedMarker);
  EXPECT_EQ(view->Right()->markersAtLine(1), 1 << VersionCompare::kChangedMarker);
  EXPECT_EQ(view->Left()->markersAtLine(0), 0);
  EXPECT_NE(view->Left()->lexer(), nullptr);

  // One version beside the file as it stands: the added line faces a filler.
  lib.SelectVersions({1});
  lib.Trigger("LibraryCompareAction");
  // Fetched again, because the view of the comparison before need not be the one now shown.
  view = lib.Dock().Comparison();
  ASSERT_NE(view, nullptr);
  // The version has three lines and the file four. An empty line, index 3, is put in on the left
  // so that equal lines stay level.
  EXPECT_EQ(view->Left()->text(), "10 A\n20 CHANGED\n30 C\n\n");
  EXPECT_EQ(view->Right()->text(), "10 A\n20 CHANGED\n30 C\n40 ADDED\n");
  EXPECT_EQ(view->Left()->markersAtLine(3), 1 << VersionCompare::kFillerMarker);

  lib.SelectVersions({2});
  lib.Trigger("LibraryRestoreAction");
  EXPECT_EQ(ReadText(lib.served / "P.B60"), "10 A\r\n20 B\r\n30 C\r\n");
  // The two versions from the saves and the text with 40 ADDED, which the restore replaced.
  EXPECT_EQ(ListVersions(lib.served / "P.B60").size(), 3u);  // what it replaced is kept
  EXPECT_TRUE(lib.form->Panel(0).startsWith("P.B60: version 2 restored"));
}

}  // namespace
}  // namespace vexil::app
