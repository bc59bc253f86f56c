// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The information text the main window writes on the console after the found message.

#include <QString>
#include <QStringList>
#include <vector>

#include "server/dispatch.h"

namespace vexil::app {

// The information text, one entry per console line ("" is an empty line). The last line is
// written without a line end. serverFolder: where the handheld's bare file names are looked
// for; devices: the devices that answer, lowest code first.
QStringList InformationText(const QString& serverFolder, const std::vector<DeviceEntry>& devices);

}  // namespace vexil::app
