// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the active tab's program will take on the handheld, worked out while the user types: a
// moment after the last key, a copy of the text goes to a worker thread, which compresses it in
// memory; the figures come back to the main thread, which shows them and marks the line the
// compressor refuses. A result for text that has changed since is dropped; the main thread never
// waits for the worker.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "convert/conversion.h"
#include "convert/program_figures.h"

namespace vexil::app {

class TMyTabSheet;

// One worker thread that checks sources. A request that has not started yet is replaced by a
// newer one, so that the worker never falls behind the keys.
class SourceChecker {
 public:
  struct Request {
    uint64_t serial = 0;
    std::string text;
    std::string path;   // its extension picks the language
    ConversionEnv env;  // without functions: nothing of the window is reached from the worker
  };
  // done runs on the worker thread with each request's serial and result.
  explicit SourceChecker(std::function<void(uint64_t, SourceCheck)> done);
  ~SourceChecker();  // the request under way finishes; its result is still handed to done
  SourceChecker(const SourceChecker&) = delete;
  SourceChecker& operator=(const SourceChecker&) = delete;

  void Submit(Request request);

 private:
  void Run();

  std::function<void(uint64_t, SourceCheck)> done_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Request> pending_;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the rest stands
};

class LiveSize final : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDelayMs = 150;
  static constexpr int kFaultIndicator = 10;

  // env: the conversion environment for a file name, on the main thread; its functions are
  // dropped before it goes to the worker.
  explicit LiveSize(std::function<ConversionEnv(const QString&)> env, QObject* parent = nullptr);
  ~LiveSize() override;

  // The tab whose text is followed (nullptr: none); its figures follow at once.
  void Follow(TMyTabSheet* page);
  TMyTabSheet* Followed() const { return page_; }
  // The name or type of the followed tab has changed.
  void Refresh();
  // The name a tab without one is checked under (its extension picks the language).
  void SetUntitledName(const QString& name) { untitledName_ = name; }
  // The last shown text, for the tests.
  const QString& Shown() const { return shown_; }

 signals:
  // The figures or the fault ("" where the tab holds no program); tip: the whole message.
  void figuresShown(const QString& text, const QString& tip);

 private:
  void TextChanged();
  void Start();
  void TakeResult();
  void Apply(uint64_t serial, const SourceCheck& check);
  void ClearMarks();
  void Show(const QString& text, const QString& tip);

  std::function<ConversionEnv(const QString&)> env_;
  QPointer<TMyTabSheet> page_;
  QMetaObject::Connection textConnection_;
  QString untitledName_ = "NEW.B60";
  QString shown_;
  QTimer delay_;
  uint64_t serial_ = 0;  // of the text now in the followed tab
  int markedLine_ = -1;  // the line with the fault's annotation
  std::mutex resultMutex_;
  std::optional<std::pair<uint64_t, SourceCheck>> result_;  // the worker's newest
  SourceChecker checker_;  // last: its thread ends before the rest goes
};

}  // namespace vexil::app
