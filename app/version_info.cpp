// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/version_info.h"

#include <QDate>

#ifndef VEXIL_VERSION
#error "VEXIL_VERSION comes from the build"
#endif

namespace vexil::app {

// Builds the version strings from macros set by the build and joins them into one line of text.
VersionStrings ReadVersionStrings() {
  VersionStrings v;
  v.InternalName = "Vexil2";
  v.FileVersion = VEXIL_VERSION;
  v.LegalCopyright = "(C) %s " VEXIL_HOLDER;
  v.FileDescription = VEXIL_DESCRIPTION;
  // The year comes from the clock at each call, not from the build.
  v.LegalCopyright.replace("%s", QString::number(QDate::currentDate().year()));
  return v;
}

QString VersionText(const VersionStrings& v) {
  return v.InternalName + " Ver. " + v.FileVersion + " " + v.LegalCopyright;
}

}  // namespace vexil::app
