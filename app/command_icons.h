// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own toolbar pictures for the commands the platform style has none for, drawn
// so that they look the same on every desktop.

#include <QIcon>
#include <QString>

namespace vexil::app {

// "copy", "cut", "delete", "paste", "select-all", "undo", "print", "save-as", "close",
// "renumber", "compress", "decompress"; an empty icon for any other name.
QIcon CommandIcon(const QString& name);

}  // namespace vexil::app
