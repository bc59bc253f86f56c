// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's automatic update check at its first show must not leave this machine, in this
// process or in a started program: the test's settings point it at a closed loopback port,
// where it ends silently.

#include <QString>

#include "app/settings_store.h"

namespace vexil::app::test {

inline void KeepUpdatesOnLoopback(const QString& iniFile) {
  SettingsStore store(iniFile);
  if (!store.ValueExists("Options", "UpdateURL"))
    store.WriteString("Options", "UpdateURL", "https://127.0.0.1:9/rel/");
  store.Sync();
}

}  // namespace vexil::app::test
