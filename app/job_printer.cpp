/*
 * Lets the user set up a printer and prints a job as plain lines, split into pages by the height
 * that can be painted. The printer object carries the choices from the dialog to PrintJobLines,
 * which reads the page range and the number of copies from it.
 */
#include "app/job_printer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <vector>

namespace vexil::app {

bool ShowPrintDialog(QPrinter& printer, QWidget* parent) {
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle("Print");
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);  // a job has nothing selected
  return dialog.exec() == QDialog::Accepted;
}

bool PrintJobLines(QPrinter& printer, const QStringList& lines, const QFont& font) {
  // Measured for the printer, so the font heights are in the same pixels as pageHeight.
  const QFontMetrics m(font, &printer);
  const int pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
  // The first line needs ascent and descent, each further one a line spacing: height 1000, ascent
  // 16, descent 4 and spacing 24 give 980 / 24 + 1 = 41.
  const int perPage = std::max(1, (pageHeight - m.ascent() - m.descent()) / m.lineSpacing() + 1);
  // Rounds up, so 100 lines at 41 a page make 3 pages; no lines still make one empty page.
  const int pages = std::max(1, (static_cast<int>(lines.size()) + perPage - 1) / perPage);
  int first = 1, last = pages;
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    first = printer.fromPage();
    last = std::min(printer.toPage() > 0 ? printer.toPage() : pages, pages);
  }
  // Reached when the range starts behind the last page; nothing is sent to the printer then.
  if (first > last) return false;
  // Where the printer does not make copies itself, they are printed here.
  const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
  QPainter p;
  if (!p.begin(&printer)) return false;
  p.setFont(font);
  bool firstPage = true;
  for (int copy = 0; copy < copies; ++copy) {
    for (int page = first; page <= last; ++page) {
      // begin has already opened the first page, so a new one is asked for only between pages,
      // also from one copy to the next.
      if (!firstPage) printer.newPage();
      firstPage = false;
      // drawText takes the baseline, so the first line starts one ascent down.
      int y = m.ascent();
      const int from = (page - 1) * perPage;
      for (int i = from; i < std::min(from + perPage, static_cast<int>(lines.size())); ++i) {
        p.drawText(0, y, lines[i]);
        y += m.lineSpacing();
      }
    }
  }
  return p.end();
}

}  // namespace vexil::app
