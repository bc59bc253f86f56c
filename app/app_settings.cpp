// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app_settings.h"

#include <variant>

#include "app/settings_table.h"

namespace vexil::app {
namespace {

// Loads and saves the settings by walking one table of rows, each with a section, a key and an
// accessor to a member of AppSettings. std::visit picks the overload of ReadField or WriteField
// that fits the member's type, so a new row of a known type needs no code here. Reading starts
// from a default-constructed AppSettings and each row replaces its member, which is why defaults
// must be in place before the walk. The remaining functions convert the list of open files to and
// from text and choose which to reopen.
const QString kOptions = "Options";

// Reads one row's key into its member, whose value so far is the default.
struct ReadField {
  SettingsStore& store;
  AppSettings& s;
  const QString section, key;
  void operator()(bool& (*f)(AppSettings&)) const { f(s) = store.ReadBool(section, key, f(s)); }
  void operator()(int& (*f)(AppSettings&)) const { f(s) = store.ReadInteger(section, key, f(s)); }
  void operator()(QString& (*f)(AppSettings&)) const {
    f(s) = store.ReadString(section, key, f(s));
  }
  void operator()(std::string& (*f)(AppSettings&)) const {
    f(s) = store.ReadString(section, key, QString::fromStdString(f(s))).toStdString();
  }
  void operator()(QStringList& (*f)(AppSettings&)) const {
    // Unlike the other types, a missing key gives an empty list here, not the member's earlier
    // value.
    f(s) = SplitLastOpen(store.ReadString(section, key, QString()));
  }
  void operator()(const SettingChoice& c) const {
    // A number outside the choice is dropped and the default stays: with a count of 3, a stored 3
    // or -1 changes nothing.
    const int v = store.ReadInteger(section, key, c.get(s));
    if (v >= 0 && v < c.count) c.set(s, v);
  }
};

// Writes one row's member under its key.
struct WriteField {
  SettingsStore& store;
  AppSettings& s;
  const QString section, key;
  void operator()(bool& (*f)(AppSettings&)) const { store.WriteBool(section, key, f(s)); }
  void operator()(int& (*f)(AppSettings&)) const { store.WriteInteger(section, key, f(s)); }
  void operator()(QString& (*f)(AppSettings&)) const { store.WriteString(section, key, f(s)); }
  void operator()(std::string& (*f)(AppSettings&)) const {
    store.WriteString(section, key, QString::fromStdString(f(s)));
  }
  void operator()(QStringList& (*f)(AppSettings&)) const {
    store.WriteString(section, key, JoinLastOpen(f(s)));
  }
  void operator()(const SettingChoice& c) const { store.WriteInteger(section, key, c.get(s)); }
};

}  // namespace

QString DefaultUpdateUrl() {
  return VEXIL_UPDATE_URL;
}

QString DefaultUpdateKey() {
  return VEXIL_UPDATE_KEY;
}

bool DefaultAutoUpdate() {
  return VEXIL_AUTO_UPDATE_CHECK != 0;
}

AppSettings ReadSettings(SettingsStore& store) {
  AppSettings s;
  // This must run before the rows are read, so that the values moved to the new keys are picked up
  // in the same pass. Deleting AutoLNB makes it a one-time step; an old key that is absent counts
  // as true.
  if (store.ValueExists(kOptions, "AutoLNB")) {
    store.WriteBool(kOptions, "AutoLN", store.ReadBool(kOptions, "AutoLNB", true));
    store.WriteBool(kOptions, "HideLNP", store.ReadBool(kOptions, "AutoLNP", true));
    store.DeleteKey(kOptions, "AutoLNB");
    store.DeleteKey(kOptions, "AutoLNP");
  }

  ProgramOptions& o = s.options;
  // The build decides this default, so it has to be set before the walk, which passes it on as the
  // fallback for a missing key.
  o.autoUpdate = DefaultAutoUpdate();
  for (const SettingRow& row : SettingRows())
    std::visit(ReadField{store, s, row.section, row.key}, row.field);
  // Only read: the user sets a port's device path in the file, the program never writes it.
  for (size_t n = 0; n < o.comDevices.size(); ++n)
    o.comDevices[n] =
        store.ReadString("Serial", QString("COM%1").arg(n + 1), QString()).toStdString();
  return s;
}

void WriteSettings(SettingsStore& store, const AppSettings& s) {
  AppSettings values = s;  // the rows reach members through a non-const reference
  for (const SettingRow& row : SettingRows()) {
    // Rows not marked as written are read but never stored, so a value the user put in the file by
    // hand is left alone.
    if (row.written) std::visit(WriteField{store, values, row.section, row.key}, row.field);
  }
  store.Sync();
}

QString JoinLastOpen(const QStringList& names) {
  QString text;
  for (const QString& n : names)
    text += n + "|";
  // Removes the last separator; on an empty list there is nothing to remove. A single untitled tab
  // also ends up as empty text, the same as no tabs.
  text.chop(1);
  return text;
}

QStringList SplitLastOpen(const QString& text) {
  QStringList names;
  for (const QString& n : text.split('|')) {
    // "A|B|" splits into A, B and an empty field, which is dropped, so untitled tabs do not come
    // back. Empty text yields one empty field and thus an empty list.
    if (!n.isEmpty()) names << n;
  }
  return names;
}

QStringList FilesToReopen(const AppSettings& s) {
  switch (s.loadOption) {
    case LoadOption::kEmpty:
      return {};
    case LoadOption::kLast:
      // With no last file the list must be empty rather than hold one empty name, which a caller
      // would take for a file to open.
      return s.lastUsed.isEmpty() ? QStringList{} : QStringList{s.lastUsed};
    case LoadOption::kAll:
      return s.lastOpen;
  }
  return {};
}

}  // namespace vexil::app
