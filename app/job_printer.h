#pragma once
// Printing the lines of a print job of the handheld: the print dialog, then the pages in the
// chosen range, as many copies as asked for even where the printer (a PDF file, say) makes no
// copies itself.

#include <QFont>
#include <QStringList>

class QPrinter;
class QWidget;

namespace vexil::app {

// The standard print dialog over parent: printer, copies, page range, print to a PDF file.
// False when the user cancels.
bool ShowPrintDialog(QPrinter& printer, QWidget* parent);

// The lines, each as one line of the page, in font; false when the printer cannot print.
bool PrintJobLines(QPrinter& printer, const QStringList& lines, const QFont& font);

}  // namespace vexil::app
