#pragma once
// The texts the main window writes on the console after detection.

#include <QString>
#include <QStringList>

namespace vexil::app {

// The information text, one entry per console line ("" is an empty line). The last line is
// written without a line end.
QStringList InformationText();

// "Linkbox found at Baseport 0378h".
QString FoundText(int base);

}  // namespace vexil::app
