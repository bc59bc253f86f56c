// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's version strings, taken from the build in place of a version resource.

#include <QString>

namespace vexil::app {

struct VersionStrings {
  QString InternalName;
  QString FileVersion;
  QString LegalCopyright;  // "%s" already replaced by the current year
  QString FileDescription;
};

VersionStrings ReadVersionStrings();

// Panel 0 at start: InternalName + " Ver. " + FileVersion + " " + the copyright text.
QString VersionText(const VersionStrings& v);

}  // namespace vexil::app
