#pragma once
// The information text the main window writes on the console after the found message.

#include <QString>
#include <QStringList>

namespace vexil::app {

// The information text, one entry per console line ("" is an empty line). The last line is
// written without a line end. programFolder: where the program's files are; pr510: whether
// device 12 answers.
QStringList InformationText(const QString& programFolder, bool pr510);

}  // namespace vexil::app
