// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The per-user settings store: sections and keys in an INI file (QSettings), used through the
// small read-with-default interface the rest of the program expects.

#include <QSettings>
#include <QString>
#include <memory>

namespace vexil::app {

class SettingsStore {
 public:
  // The file named by VEXIL_SETTINGS, else the user's configuration folder's Vexil2/Vexil2.ini.
  SettingsStore();
  explicit SettingsStore(const QString& fileName);

  bool ReadBool(const QString& section, const QString& key, bool def) const;
  int ReadInteger(const QString& section, const QString& key, int def) const;
  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  void WriteBool(const QString& section, const QString& key, bool value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteString(const QString& section, const QString& key, const QString& value);
  bool ValueExists(const QString& section, const QString& key) const;
  void DeleteKey(const QString& section, const QString& key);

  void Sync();
  QString fileName() const { return settings_->fileName(); }

  static QString DefaultFileName();

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace vexil::app
