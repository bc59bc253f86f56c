// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The print jobs of the command-line programs, printed one after another on a thread of their
// own, so that the bus never waits for a printer. A print command runs without a shell, in a
// process group of its own (so that whatever it starts ends with it), the job on its standard
// input; one still running after the limit is ended and reported as failed.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexil {

// Where print jobs go (as UTF-8 text, a line feed after each line).
struct PrintDestination {
  // A print command and its arguments, run without a shell, the job on its standard input (its
  // own output goes to the standard error stream). Empty: a file.
  std::vector<std::string> command;
  // Without a command: the file the jobs are appended to; empty: a new file
  // PRINT-yyyymmdd-hhmmss.txt in folder for each job.
  std::filesystem::path file;
  std::filesystem::path folder;
};

struct PrintJob {
  std::string title;  // the job's name, as a print spooler lists it
  std::string text;
};

// The argument list that runs command for a job named title: lp is given the title (-t) unless
// the command names one itself. The title stays one argument whatever it holds.
std::vector<std::string> PrintCommandFor(const std::vector<std::string>& command,
                                         const std::string& title);

class PrintQueue {
 public:
  // What becomes of each job ("Printing complete", "Printing failed: ..."), called on the
  // queue's thread.
  using Report = std::function<void(const std::string& text)>;

  PrintQueue(PrintDestination destination, std::chrono::milliseconds limit, Report report);
  // Prints what is queued (each job within the limit) before it returns.
  ~PrintQueue();
  PrintQueue(const PrintQueue&) = delete;
  PrintQueue& operator=(const PrintQueue&) = delete;

  // Queues the job and returns at once.
  void Submit(PrintJob job);
  // Nothing queued and nothing printing.
  bool Idle() const;
  // Takes no more jobs and gives those queued at most grace; then a command still running is
  // ended with its process group and the jobs not started are dropped, each reported.
  void Finish(std::chrono::milliseconds grace);

 private:
  void Work();
  // The failure text, or empty when the job was printed.
  std::string Print(const PrintJob& job);
  std::string RunCommand(const std::vector<std::string>& argv, const std::string& text);

  const PrintDestination destination_;
  const std::chrono::milliseconds limit_;
  const Report report_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<PrintJob> jobs_;
  bool busy_ = false;
  bool closing_ = false;
  bool abort_ = false;  // end the running command now
  std::thread worker_;  // last: starts when everything it reads is there
};

}  // namespace vexil
