#pragma once
// The texts the main window writes on the console after detection.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace vexil::app {

// The information text, one entry per console line ("" is an empty line). The last line is
// written without a line end.
QStringList InformationText();

// "Linkbox found at Baseport 0378h".
QString FoundText(int base);

// The lines written when no Linkbox answered, listing every address tried. The last line is
// written without a line end.
QStringList NotFoundText(const std::vector<uint32_t>& tried);

}  // namespace vexil::app
