// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/live_size.h"

#include <span>

#include "app/tab_page.h"

namespace vexil::app {

// Checks the followed page's source on a worker thread and shows its size figures or its fault
// while the user types. A request carries its own copy of the text, and a newer one replaces any
// still waiting. Results return to the main thread through a locked slot and a queued call. A
// serial number, raised on each edit or change of page, lets Apply drop results that are out of
// date.
SourceChecker::SourceChecker(std::function<void(uint64_t, SourceCheck)> done)
    : done_(std::move(done)), thread_([this] { Run(); }) {}

// The flag is set under the lock so that the worker cannot miss it between testing its condition
// and going to sleep. The join waits for a check already running, so done_ is not called after
// this returns.
SourceChecker::~SourceChecker() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    pending_.reset();
  }
  wake_.notify_one();
  thread_.join();
}

void SourceChecker::Submit(Request request) {
  {
    const std::lock_guard lock(mutex_);
    pending_ = std::move(request);
  }
  wake_.notify_one();
}

void SourceChecker::Run() {
  for (;;) {
    Request r;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || pending_; });
      if (stop_) return;
      r = std::move(*pending_);
      // Moving the value out leaves the optional engaged, so without the reset the worker would
      // run again on an emptied request.
      pending_.reset();
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(r.text.data());
    // Runs without the lock, so Submit does not wait for a check to finish. The callback is called
    // on this worker thread.
    done_(r.serial, CheckSource(std::span(bytes, r.text.size()), r.path, r.env));
  }
}

LiveSize::LiveSize(std::function<ConversionEnv(const QString&)> env, QObject* parent)
    : QObject(parent), env_(std::move(env)), checker_([this](uint64_t serial, SourceCheck check) {
        // The result waits under the lock; the main thread takes it when the queued call runs
        // (dropped with this object when that comes after the window's end).
        {
          const std::lock_guard lock(resultMutex_);
          result_.emplace(serial, std::move(check));
        }
        QMetaObject::invokeMethod(this, &LiveSize::TakeResult, Qt::QueuedConnection);
      }) {
  delay_.setSingleShot(true);
  delay_.setInterval(kDelayMs);
  connect(&delay_, &QTimer::timeout, this, &LiveSize::Start);
}

LiveSize::~LiveSize() = default;

void LiveSize::Follow(TMyTabSheet* page) {
  if (page == page_) return;
  // Must come before page_ changes, because the marks are removed from the page that page_ names.
  ClearMarks();
  disconnect(textConnection_);
  page_ = page;
  if (page)
    textConnection_ =
        connect(page->SynEdit(), &QsciScintilla::textChanged, this, &LiveSize::TextChanged);
  Refresh();
}

void LiveSize::Refresh() {
  ++serial_;
  delay_.stop();
  Start();
}

void LiveSize::TextChanged() {
  ++serial_;  // a result for the text before this key is stale
  // Each key restarts the delay, so the check begins once typing pauses.
  delay_.start();
}

void LiveSize::Start() {
  if (!page_ || page_->FileType == FileTypes::none) {
    ClearMarks();
    Show(QString(), QString());
    return;
  }
  SourceChecker::Request r;
  r.serial = serial_;
  r.text = page_->Bytes().toStdString();
  r.path = (page_->FileName.isEmpty() ? untitledName_ : page_->FileName).toStdString();
  r.env = env_(page_->FileName);
  r.env.reportError = nullptr;
  r.env.info = nullptr;
  r.env.targetPath = nullptr;
  checker_.Submit(std::move(r));
}

void LiveSize::TakeResult() {
  std::optional<std::pair<uint64_t, SourceCheck>> result;
  {
    const std::lock_guard lock(resultMutex_);
    // Two results may arrive before the first queued call runs. That call takes the newer one, and
    // the second finds the slot empty.
    result.swap(result_);
  }
  if (result) Apply(result->first, result->second);
}

void LiveSize::Apply(uint64_t serial, const SourceCheck& check) {
  if (serial != serial_ || !page_) return;
  ClearMarks();
  if (check.figures) {
    const QString text = QString::fromStdString(FiguresText(*check.figures));
    Show(text, text);
    return;
  }
  if (!check.fault) {
    Show(QString(), QString());
    return;
  }
  const ErrorRec& fault = *check.fault;
  const QString message = QString::fromStdString(fault.msg);
  TabEditor* e = page_->SynEdit();
  const int line = static_cast<int>(fault.row) - 1;
  if (line >= 0 && line < e->lines()) {
    e->indicatorDefine(QsciScintilla::SquiggleIndicator, kFaultIndicator);
    e->setIndicatorForegroundColor(Qt::red, kFaultIndicator);
    // The whole line: the compressor's column often stands past the text it could not end.
    const int length = static_cast<int>(e->text(line).trimmed().size());
    // At least one character is asked for, so that the range is not empty on a blank line.
    e->fillIndicatorRange(line, 0, line, std::max(length, 1), kFaultIndicator);
    e->setAnnotationDisplay(QsciScintilla::AnnotationBoxed);
    e->annotate(line, message, 0);
    markedLine_ = line;
  }
  Show(message, message);
}

void LiveSize::ClearMarks() {
  if (!page_) return;
  TabEditor* e = page_->SynEdit();
  if (markedLine_ >= 0) {
    e->clearAnnotations();
    e->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, kFaultIndicator);
    // Clears the whole document, since edits may have moved the marked text away from markedLine_.
    e->SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, 0, e->length());
  }
  markedLine_ = -1;
}

void LiveSize::Show(const QString& text, const QString& tip) {
  shown_ = text;
  emit figuresShown(text, tip);
}

}  // namespace vexil::app
