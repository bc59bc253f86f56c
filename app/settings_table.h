// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every key of the settings store, once: its section, the member it fills, whether the window
// writes it back at a normal close, and what it means. The reader and the writer loop over it;
// the defaults are the members' own initial values.

#include <QString>
#include <QStringList>
#include <span>
#include <string>
#include <variant>

#include "app/app_settings.h"

namespace vexil::app {

// An enumeration stored as its number; a number outside 0..count-1 keeps the default.
struct SettingChoice {
  int (*get)(const AppSettings&);
  void (*set)(AppSettings&, int);
  int count;
};

using SettingField =
    std::variant<bool& (*)(AppSettings&), int& (*)(AppSettings&), QString& (*)(AppSettings&),
                 std::string& (*)(AppSettings&), QStringList& (*)(AppSettings&), SettingChoice>;

struct SettingRow {
  const char* section;
  const char* key;
  SettingField field;
  bool written;  // false: only the user writes it, so the program's defaults reach everyone
  const char* meaning;
};

// In the order the store is written.
std::span<const SettingRow> SettingRows();

}  // namespace vexil::app
