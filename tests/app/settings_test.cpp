// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFile>
#include <set>
#include <string>
#include <variant>

#include "app/app_settings.h"
#include "app/settings_table.h"
#include "tests/support/support.h"

namespace vexil::app {
namespace {

using vexil::test::TempDir;

// Checks that settings survive the way through an ini file in a temporary folder of each test's
// own. Tests that write do so through one SettingsStore in an inner block and read through a
// second one, so the values come from the file and not from the first store's memory. Beyond
// single keys, one test walks the whole table of SettingRows: Change and Same are visitors that
// alter and compare the member behind a row without knowing which it is.
QString Ini(const TempDir& dir) {
  return QString::fromStdString((dir / "Vexil2.ini").string());
}

TEST(Settings, MissingStoreGivesDefaults) {
  TempDir dir;
  SettingsStore store(Ini(dir));
  const AppSettings s = ReadSettings(store);
  EXPECT_EQ(s.width, 740);
  EXPECT_EQ(s.height, 590);
  EXPECT_TRUE(s.options.pr510);
  EXPECT_TRUE(s.options.createB60);
  EXPECT_FALSE(s.options.createK80);
  EXPECT_EQ(s.options.waitRcv, 15);
  EXPECT_EQ(s.options.waitTmt, 8);
  EXPECT_EQ(s.options.comPort, "1");
  EXPECT_EQ(s.crtFont.name, "Consolas");
  EXPECT_EQ(s.crtFont.size, 12);
  EXPECT_EQ(s.editorFont.name, "Courier New");
  EXPECT_EQ(s.options.tabWidth, 2);
  EXPECT_EQ(s.loadOption, LoadOption::kAll);
}

TEST(Settings, OldLineNumberKeysAreMigratedAndDeleted) {
  TempDir dir;
  {
    SettingsStore store(Ini(dir));
    store.WriteBool("Options", "AutoLNB", false);
    store.WriteBool("Options", "AutoLNP", false);
    store.Sync();
  }
  SettingsStore store(Ini(dir));
  // Reading also writes: AutoLN is in the store afterwards although only the two old keys were put
  // there, and those are removed.
  const AppSettings s = ReadSettings(store);
  EXPECT_FALSE(s.options.autoLn);
  EXPECT_FALSE(s.options.hideLnp);
  EXPECT_FALSE(store.ValueExists("Options", "AutoLNB"));
  EXPECT_FALSE(store.ValueExists("Options", "AutoLNP"));
  EXPECT_TRUE(store.ValueExists("Options", "AutoLN"));
}

TEST(Settings, RoundTripKeepsValuesAndNeverWritesReadOnlyKeys) {
  TempDir dir;
  AppSettings s;
  s.crtFont = {"Fixedsys", 14, true, true};
  // 61180 in decimal, above the signed 16-bit range, so a port cut to that size would not come
  // back equal.
  s.options.basePort = 0xEEFC;
  s.options.showReset = true;  // read only: must not reach the store
  s.options.calcType = 3;
  // The empty last entry is written as a closing bar and dropped on reading: three entries go in,
  // two come back.
  s.lastOpen = {"/a/A.B60", "/b/B.K80", ""};
  {
    SettingsStore store(Ini(dir));
    WriteSettings(store, s);
  }
  SettingsStore store(Ini(dir));
  EXPECT_FALSE(store.ValueExists("Options", "ShowReset"));
  EXPECT_FALSE(store.ValueExists("Options", "CalcType"));
  EXPECT_EQ(store.ReadString("Editor", "LastOpen", ""), "/a/A.B60|/b/B.K80|");
  EXPECT_EQ(store.ReadString("CRTFont", "Bold", ""), "1");

  const AppSettings back = ReadSettings(store);
  EXPECT_TRUE(back.crtFont.bold);
  EXPECT_TRUE(back.crtFont.italic);
  EXPECT_EQ(back.crtFont.size, 14);
  EXPECT_EQ(back.options.basePort, 0xEEFC);
  EXPECT_EQ(back.lastOpen, (QStringList{"/a/A.B60", "/b/B.K80"}));
}

// Gives a member a value of its own (from n), unlike any default.
struct Change {
  AppSettings& s;
  int n;
  void operator()(bool& (*f)(AppSettings&)) const { f(s) = !f(s); }
  // n differs from row to row, so row 7 gets 1007 and a value that lands under a wrong key is
  // noticed.
  void operator()(int& (*f)(AppSettings&)) const { f(s) = 1000 + n; }
  void operator()(QString& (*f)(AppSettings&)) const { f(s) = QString("v%1").arg(n); }
  void operator()(std::string& (*f)(AppSettings&)) const { f(s) = "s" + std::to_string(n); }
  void operator()(QStringList& (*f)(AppSettings&)) const { f(s) = {"/x/A.B60", "/y/B.K80"}; }
  // Takes the next choice and wraps round: with three choices, 2 becomes 0. The result stays in
  // range, and differs from the old one when there are at least two.
  void operator()(const SettingChoice& c) const { c.set(s, (c.get(s) + 1) % c.count); }
};

// Whether a member holds the same value in a and b.
struct Same {
  // Not const, because the accessors in the table take a plain AppSettings&; objects to be
  // compared must be changeable too.
  AppSettings& a;
  AppSettings& b;
  // Preferred over the template for a SettingChoice, which has get and set instead of returning a
  // reference.
  bool operator()(const SettingChoice& c) const { return c.get(a) == c.get(b); }
  template <typename F>
  bool operator()(F f) const {
    return f(a) == f(b);
  }
};

// Every key changed from its default: a written one comes back as it was, a read-only one never
// reaches the store and reads back as its default; each key is named once.
TEST(Settings, EveryKeyOfTheTableRoundTripsOrStaysOutOfTheStore) {
  TempDir dir, empty;
  AppSettings changed;
  int n = 0;
  std::set<std::pair<std::string, std::string>> keys;
  for (const SettingRow& row : SettingRows()) {
    // emplace reports false for a pair that is already in the set, which is how a key listed twice
    // is found.
    EXPECT_TRUE(keys.emplace(row.section, row.key).second) << row.section << "/" << row.key;
    std::visit(Change{changed, n++}, row.field);
    // The row reaches a member no other row reaches.
    AppSettings one, fresh;
    std::visit(Change{one, n}, row.field);
    for (const SettingRow& other : SettingRows()) {
      // Rows are told apart by address. After changing one member, only its own row may differ
      // from the fresh settings; if two rows shared a member, the other would differ as well and
      // fail here.
      EXPECT_EQ(std::visit(Same{one, fresh}, other.field), &other != &row)
          << row.key << " and " << other.key;
    }
  }
  {
    SettingsStore store(Ini(dir));
    WriteSettings(store, changed);
  }
  SettingsStore store(Ini(dir));
  AppSettings back = ReadSettings(store);
  SettingsStore none(Ini(empty));
  AppSettings defaults = ReadSettings(none);
  for (const SettingRow& row : SettingRows()) {
    EXPECT_EQ(store.ValueExists(row.section, row.key), row.written) << row.key;
    // A written row must equal the changed value, and a read-only row must not.
    EXPECT_EQ(std::visit(Same{back, changed}, row.field), row.written)
        << row.section << "/" << row.key;
    // The counterpart: a written row must also differ from its default, which proves that Change
    // really altered it.
    EXPECT_EQ(std::visit(Same{back, defaults}, row.field), !row.written)
        << row.section << "/" << row.key;
  }
}

TEST(Settings, UnreadableIntegerCountsAsMissing) {
  TempDir dir;
  {
    SettingsStore store(Ini(dir));
    // "often" is no number, so the default of 5 is expected and not 0; the valid "0" next to it
    // must still read as false.
    store.WriteString("Options", "AutoSaveInt", "often");
    store.WriteString("Options", "CheckLineNumbers", "0");
    store.Sync();
  }
  SettingsStore store(Ini(dir));
  const AppSettings s = ReadSettings(store);
  EXPECT_EQ(s.options.autoSaveInt, 5);
  EXPECT_FALSE(s.options.checkLineNumbers);
}

TEST(Settings, LastOpenJoinAndSplit) {
  // Join keeps an empty entry as a trailing bar and Split leaves it out, so the two are not exact
  // opposites.
  EXPECT_EQ(JoinLastOpen({"A", "B", ""}), "A|B|");
  EXPECT_EQ(JoinLastOpen({}), "");
  EXPECT_EQ(SplitLastOpen("A|B|"), (QStringList{"A", "B"}));
  EXPECT_TRUE(SplitLastOpen("").isEmpty());
}

}  // namespace
}  // namespace vexil::app
