// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Printing the lines of a print job of the handheld: the print dialog, then the pages in the
// chosen range, as many copies as asked for even where the printer (a PDF file, say) makes no
// copies itself. The jobs wait in a queue of the main thread, so that the service thread hands
// a job over and answers the handheld at once, whatever the printer or the user does.

#include <QFont>
#include <QStringList>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "app/app_settings.h"

class QPrinter;
class QWidget;

namespace vexil::app {

// The standard print dialog over parent: printer, copies, page range, print to a PDF file.
// False when the user cancels.
bool ShowPrintDialog(QPrinter& printer, QWidget* parent);

// The lines, each as one line of the page, in font; false when the printer cannot print.
bool PrintJobLines(QPrinter& printer, const QStringList& lines, const QFont& font);

struct HandheldPrintJob {
  QString title;  // the job's name, as a print spooler lists it
  QStringList lines;
};

// The handheld's print jobs, printed one after another on the main thread. Add takes a job from
// any thread and returns at once; the caller then has PrintWaiting run on the main thread (the
// service thread posts it through the bridge). The print dialog of "ask each time" is shown from
// the event loop, which goes on serving the bus meanwhile.
class PrintJobQueue {
 public:
  struct Setup {
    std::function<PrintJobsTo()> target;
    std::function<bool(QPrinter&)> dialog;  // "ask each time"; false when cancelled
    std::function<QFont()> font;
    std::function<std::filesystem::path()> pdfFolder;  // where a PDF file of a job is written
    std::function<void(const QString&)> report;        // a status text, cleared after a while
  };
  explicit PrintJobQueue(Setup setup);
  ~PrintJobQueue();
  PrintJobQueue(const PrintJobQueue&) = delete;
  PrintJobQueue& operator=(const PrintJobQueue&) = delete;

  // Any thread: queues the job.
  void Add(HandheldPrintJob job);
  bool Idle() const;
  // Main thread: prints every job waiting before it returns.
  void PrintWaiting();

 private:
  void Print(const HandheldPrintJob& job);

  Setup setup_;
  mutable std::mutex mutex_;
  std::deque<HandheldPrintJob> jobs_;
  bool printing_ = false;
  std::unique_ptr<QPrinter> asked_;  // "ask each time" keeps the last choices
};

// A PDF file name for a job in folder that is not taken yet: PRINT-yyyymmdd-hhmmss.pdf, with
// "-2", "-3", ... after the time when that is.
std::filesystem::path NewPdfName(const std::filesystem::path& folder);

}  // namespace vexil::app
