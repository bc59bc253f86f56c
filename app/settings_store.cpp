// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings_store.h"

#include <QStandardPaths>

namespace vexil::app {
namespace {

QString Path(const QString& section, const QString& key) {
  return section + "/" + key;
}

}  // namespace

QString SettingsStore::DefaultFileName() {
  // A variable that is set but empty counts as unset.
  const QByteArray fromEnv = qgetenv("VEXIL_SETTINGS");
  if (!fromEnv.isEmpty()) return QString::fromLocal8Bit(fromEnv);
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/Vexil2/Vexil2.ini";
}

SettingsStore::SettingsStore() : SettingsStore(DefaultFileName()) {}

SettingsStore::SettingsStore(const QString& fileName)
    : settings_(std::make_unique<QSettings>(fileName, QSettings::IniFormat)) {}

// The stored value is read as decimal text with blanks around it ignored: " 12 " gives 12, while
// "12x" gives def.
int SettingsStore::ReadInteger(const QString& section, const QString& key, int def) const {
  const QVariant v = settings_->value(Path(section, key));
  if (!v.isValid()) return def;
  bool ok = false;
  const int i = v.toString().trimmed().toInt(&ok);
  return ok ? i : def;  // unreadable counts as missing
}

// Any number but 0 is true. A word such as "true" is not a number and gives def.
bool SettingsStore::ReadBool(const QString& section, const QString& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

// A key that exists with an empty value returns the empty text, not def.
QString SettingsStore::ReadString(const QString& section, const QString& key,
                                  const QString& def) const {
  const QVariant v = settings_->value(Path(section, key));
  return v.isValid() ? v.toString() : def;
}

void SettingsStore::WriteBool(const QString& section, const QString& key, bool value) {
  settings_->setValue(Path(section, key), value ? "1" : "0");
}

void SettingsStore::WriteInteger(const QString& section, const QString& key, int value) {
  settings_->setValue(Path(section, key), value);
}

void SettingsStore::WriteString(const QString& section, const QString& key, const QString& value) {
  settings_->setValue(Path(section, key), value);
}

bool SettingsStore::ValueExists(const QString& section, const QString& key) const {
  return settings_->contains(Path(section, key));
}

void SettingsStore::DeleteKey(const QString& section, const QString& key) {
  settings_->remove(Path(section, key));
}

// QSettings delays its writes; this forces them out and takes in changes other processes made to
// the file.
void SettingsStore::Sync() {
  settings_->sync();
}

}  // namespace vexil::app
