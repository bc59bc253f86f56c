// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/job_printer.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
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

PrintJobQueue::PrintJobQueue(Setup setup) : setup_(std::move(setup)) {}

PrintJobQueue::~PrintJobQueue() = default;

void PrintJobQueue::Add(HandheldPrintJob job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
}

bool PrintJobQueue::Idle() const {
  std::lock_guard lock(mutex_);
  return jobs_.empty() && !printing_;
}

void PrintJobQueue::PrintWaiting() {
  std::unique_lock lock(mutex_);
  // A job added while the dialog of another is open waits for that one.
  if (printing_) return;
  printing_ = true;
  while (!jobs_.empty()) {
    const HandheldPrintJob job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    Print(job);
    lock.lock();
  }
  printing_ = false;
}

void PrintJobQueue::Print(const HandheldPrintJob& job) {
  std::unique_ptr<QPrinter> own;
  QPrinter* printer = nullptr;
  QString done = "Printing complete";
  switch (setup_.target()) {
    case PrintJobsTo::kAsk:
      // Without any printer the dialog still prints to a PDF file.
      if (!asked_) asked_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
      asked_->setDocName(job.title);
      if (!setup_.dialog(*asked_)) return;
      printer = asked_.get();
      break;
    case PrintJobsTo::kDefaultPrinter: {
      const QPrinterInfo info = QPrinterInfo::defaultPrinter();
      if (info.isNull()) {
        setup_.report("Cannot print: there is no default printer");
        return;
      }
      own = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
      printer = own.get();
      break;
    }
    case PrintJobsTo::kPdfFile: {
      const std::filesystem::path file = NewPdfName(setup_.pdfFolder());
      own = std::make_unique<QPrinter>(QPrinter::HighResolution);
      own->setOutputFormat(QPrinter::PdfFormat);
      own->setOutputFileName(QString::fromStdString(file.string()));
      done = "Printed to " + QString::fromStdString(file.string());
      printer = own.get();
      break;
    }
  }
  printer->setDocName(job.title);
  printer->setCreator("Vexil2");
  QFont font = setup_.font();
  font.setStyleHint(QFont::TypeWriter);
  setup_.report(PrintJobLines(*printer, job.lines, font) ? done : QString("Cannot print"));
}

std::filesystem::path NewPdfName(const std::filesystem::path& folder) {
  const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
  std::error_code ec;
  for (int n = 1;; ++n) {
    const QString name = "PRINT-" + stamp + (n > 1 ? QString("-%1").arg(n) : QString()) + ".pdf";
    const std::filesystem::path file = folder / name.toStdString();
    if (!std::filesystem::exists(file, ec)) return file;
  }
}

}  // namespace vexil::app
