// SPDX-License-Identifier: GPL-3.0-or-later
// GoogleTest entry for the desktop program's tests: widgets need one application object.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QApplication>
#include <QNetworkProxy>
#include <filesystem>

#include "tests/support/support.h"

int main(int argc, char** argv) {
  // The user's folders are a fresh temporary home: a window made without a served folder serves
  // one there, and nothing a test writes reaches the real home or its settings.
  const vexil::test::TempDir home;
  for (const auto& [name, sub] : {std::pair{"HOME", ""}, std::pair{"XDG_CONFIG_HOME", ".config"},
                                  std::pair{"XDG_STATE_HOME", ".local/state"}}) {
    const std::filesystem::path folder = home.path() / sub;
    std::filesystem::create_directories(folder);
    setenv(name, folder.c_str(), 1);
  }
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // No test reaches past this machine: what is not for a loopback address goes to a closed
  // loopback proxy and fails (a window's start-up update check, say).
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", 9));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
