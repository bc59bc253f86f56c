// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "app/mru_list.h"
#include "app/settings_store.h"
#include "tests/support/support.h"

namespace vexil::app {
namespace {

using vexil::test::TempDir;

// Lists the menu in order with "-" for a separator. Captions are taken raw, so an ampersand
// doubled for display stays doubled.
QStringList Captions(const QMenu& menu) {
  QStringList c;
  for (QAction* a : menu.actions())
    c << (a->isSeparator() ? "-" : a->text());
  return c;
}

TEST(MruList, AddMovesEqualNamesToTopAndKeepsTheMaximum) {
  TMRUList mru;
  mru.SetMaxItems(20);
  mru.AddItem("/x/a.b60");
  mru.AddItem("/x/b.b60");
  // Differs from the first entry only in case, so it counts as the same name: it moves to the top
  // and its new spelling replaces the old.
  mru.AddItem("/X/A.B60");
  EXPECT_EQ(mru.Items(), (QStringList{"/X/A.B60", "/x/b.b60"}));
  mru.AddItem("");
  EXPECT_EQ(mru.Items().size(), 2);

  // Twenty new names fill the list exactly, pushing out both earlier entries and leaving "/f0" as
  // the oldest.
  for (int i = 0; i < 20; ++i)
    mru.AddItem(QString("/f%1").arg(i));
  ASSERT_EQ(mru.Items().size(), 20);
  EXPECT_EQ(mru.Items().first(), "/f19");
  EXPECT_EQ(mru.Items().last(), "/f0");

  mru.SetMaxItems(0);  // stored as 1
  EXPECT_EQ(mru.MaxItems(), 1);
  EXPECT_EQ(mru.Items(), QStringList{"/f19"});
  // Removal ignores case as well and tells whether an entry was found, so the second call returns
  // false.
  EXPECT_TRUE(mru.RemoveItem("/F19"));
  EXPECT_FALSE(mru.RemoveItem("/F19"));
}

TEST(MruList, MenuShowsEntriesWithLiteralAmpersandsThenClearList) {
  QMenu menu;
  // The list shares the menu with this foreign action, which must survive every rebuild, including
  // the one after clearing.
  QAction* own = menu.addAction("Keep me");
  TMRUList mru;
  mru.SetParentMenu(&menu);
  EXPECT_EQ(Captions(menu), (QStringList{"Keep me", "-", "Clear list"}));

  mru.AddItem("/tmp/R&D.B60");
  // Qt reads a single ampersand in a caption as a shortcut mark, so it is doubled to show one.
  EXPECT_EQ(Captions(menu), (QStringList{"Keep me", "/tmp/R&&D.B60", "-", "Clear list"}));
  mru.SetShowFullPath(false);
  EXPECT_EQ(Captions(menu)[1], "R&&D.B60");

  QString clicked;
  mru.onClick = [&](const QString& name) { clicked = name; };
  // The caption is now only the file name, yet the click delivers the full stored path with its
  // single ampersand.
  menu.actions()[1]->trigger();
  EXPECT_EQ(clicked, "/tmp/R&D.B60");

  menu.actions().last()->trigger();  // Clear list
  EXPECT_TRUE(mru.Items().isEmpty());
  EXPECT_EQ(Captions(menu), (QStringList{"Keep me", "-", "Clear list"}));
  EXPECT_EQ(menu.actions().first(), own);
}

TEST(MruList, SaveDeletesAllOldValuesAndLoadDropsVanishedFiles) {
  TempDir dir;
  const QString ini = QString::fromStdString((dir / "s.ini").string());
  SettingsStore store(ini);
  // Five old values are more than the two saved later, so leftovers at MRU3 and MRU5 would show
  // that saving only overwrites.
  for (int i = 1; i <= 5; ++i)
    store.WriteString("MRU", QString("MRU%1").arg(i), "/old");
  vexil::test::WriteText(dir / "one.b60", "x");
  vexil::test::WriteText(dir / "two.b60", "x");
  const QString one = QString::fromStdString((dir / "one.b60").string());
  const QString two = QString::fromStdString((dir / "two.b60").string());
  {
    TMRUList mru;
    mru.SetMaxItems(20);
    mru.SetRegistryPath(&store, "MRU");  // loads: "/old" does not exist
    EXPECT_TRUE(mru.Items().isEmpty());
    mru.AddItem(one);
    mru.AddItem(two);
  }  // saved on destruction
  // The newest entry is stored first, under number 1.
  EXPECT_EQ(store.ReadString("MRU", "MRU1", ""), two);
  EXPECT_EQ(store.ReadString("MRU", "MRU2", ""), one);
  EXPECT_FALSE(store.ValueExists("MRU", "MRU3"));
  EXPECT_FALSE(store.ValueExists("MRU", "MRU5"));

  std::filesystem::remove(dir / "two.b60");
  TMRUList again;
  again.SetMaxItems(20);
  // Setting the path loads the list, so the maximum is set beforehand. The first stored file is
  // gone by now, and the second moves up.
  again.SetRegistryPath(&store, "MRU");
  EXPECT_EQ(again.Items(), QStringList{one});
}

}  // namespace
}  // namespace vexil::app
