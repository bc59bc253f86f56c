#pragma once
// The information text the main window writes on the console after the found message.

#include <QString>
#include <QStringList>

namespace vexil::app {

// The information text, one entry per console line ("" is an empty line). The last line is
// written without a line end.
QStringList InformationText();

}  // namespace vexil::app
