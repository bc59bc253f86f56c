// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Host of the command-line programs: console output goes to a stream as it comes (escape
// sequences included, for a terminal to show), status texts are lines "status: TEXT" on another
// stream, confirmation questions are answered by a setting, keys come from standard input or
// not at all. A console model keeps the state handlers ask for (cursor column, size, graphics
// flag); there is no graphics page. Print jobs go to a print command or a file, through a queue
// of their own: the bus never waits for them. The bus trace goes to the file OpenLog names.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/bus_log.h"
#include "server/host.h"
#include "server/print_queue.h"

namespace vexil {

struct HeadlessHostOptions {
  bool confirm = false;  // the answer to every confirmation question
  // Keys: read from standard input (a byte at a time; Enter at its end), or none: RdKey answers
  // Enter at once and KeyPressed is always false, so nothing waits for a user.
  bool stdinKeys = false;
  int columns = 80;
  int rows = 25;
  // The console's size in pixels; 0: from a cell of 8 x 16 pixels.
  int pixelWidth = 0;
  int pixelHeight = 0;
  uint32_t delayFactor = 0;  // written as the trace file's "SDelay:" line
  // Without one, printed lines go to the console stream, each as "print: LINE".
  std::optional<PrintDestination> printer = std::nullopt;
  // How long a print command may run before it is ended.
  std::chrono::milliseconds printLimit{60000};
};

// The destination --printer names: a program (a name found on the PATH, or a path to an
// executable file), with the arguments that follow it, or else a file.
PrintDestination ParsePrintDestination(const std::string& text);
// Without --printer: "lp" when it is on the PATH, else a file per job in folder.
PrintDestination DefaultPrintDestination(const std::filesystem::path& folder);
// Where a program of that name would be started from; empty when there is none.
std::string FindProgram(const std::string& name);

class HeadlessHost : public Host, public WindowRole, public ConsoleRole, public BusLog {
 public:
  HeadlessHost(std::ostream& console, std::ostream& status, HeadlessHostOptions options = {});
  ~HeadlessHost() override;

  WindowRole& Window() override { return *this; }
  ConsoleRole& Console() override { return *this; }
  GraphicsRole* Graphics() override { return nullptr; }
  BusLog* Trace() override { return this; }

  // What the active editor page would be, for "LOADED"; the command line has none.
  void SetActivePageFileName(std::string name) { activePage_ = std::move(name); }
  bool LedOn() const { return led_; }
  // Whether the last status text was to be cleared after ten seconds (a status bar would).
  bool StatusClears() const { return statusClears_; }
  // Whether every print job handed over has been dealt with.
  bool PrintingIdle() const { return !queue_ || queue_->Idle(); }
  // Gives the print jobs still waiting at most grace, then ends the print command still running
  // (see PrintQueue::Finish). Without it the host's end waits for every job.
  void FinishPrinting(std::chrono::milliseconds grace);
  // How often the active page was to be saved or reloaded (the command line has no editor).
  int SaveRequests() const { return saves_; }
  int ReloadRequests() const { return reloads_; }

  char16_t RdKey() override;
  // From any thread: a key wait ends now (with Enter), and later ones answer at once, so that
  // the service thread can be stopped.
  void ReleaseWaits() { released_ = true; }
  bool KeyPressed() override;
  void write(const std::string& s) override;
  void WriteLn(const std::string& s) override;
  void GotoXY(int x, int y) override;
  void ClrEOL() override;
  void ClrScr() override;
  void SetFont(const CrtFont& font) override;
  void ResetColors() override;
  CrtFont ConsoleFont() override { return font_; }

  int ScreenSizeX() override;
  int ScreenSizeY() override;
  int PixelWidth() override;
  int PixelHeight() override;
  int WhereX() override;
  bool GraficMode() override;
  void SetGraficMode(bool on) override;
  void LockScreen() override;
  void UnlockScreen() override;

  bool ConfirmBox(const std::string& s) override;
  void BAVLed(bool on) override { led_ = on; }
  void WriteStatusBar(const std::string& s, bool cleanup) override;
  void UnHide() override {}
  // Without a printer: the lines on the console, printed at once (true). With one: the job is
  // queued (false), and its outcome comes as a status text when it is done.
  bool Print(const TIOStrings& p) override;
  void EnableFontMenu(bool) override {}
  void StartCommandShell() override;
  std::string LongTimeText(std::chrono::milliseconds elapsed) override;

  // Creates (truncates) the trace file at path; false when it cannot be created.
  bool OpenLog(const std::string& path);
  void CloseLog();
  // Adds one line and flushes it; throws vexil::Error when it cannot be written.
  void AddLog(const std::string& line) override;
  bool LogOpen() override { return log_ != nullptr; }

  void SaveActivePage() override { ++saves_; }
  void ReloadActivePage() override { ++reloads_; }
  void ShowConsole() override {}
  void ReportConversionError(const ErrorRec& rec) override;
  std::string ActivePageFileName() override { return activePage_; }

 private:
  std::ostream& console_;
  std::ostream& status_;
  HeadlessHostOptions options_;
  std::unique_ptr<TCrtConsole> model_;
  CrtFont font_;
  std::unique_ptr<TLogfile> log_;
  std::string activePage_;
  bool led_ = false;
  std::atomic<bool> statusClears_ = false;
  int saves_ = 0;
  int reloads_ = 0;
  std::atomic<bool> released_ = false;
  // The streams take the print queue's reports from its own thread too.
  mutable std::mutex streams_;
  std::unique_ptr<PrintQueue> queue_;  // with a printer
};

}  // namespace vexil
