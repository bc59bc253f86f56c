#pragma once
// The Host of the command-line programs: console output goes to a stream as it comes (escape
// sequences included, for a terminal to show), status texts are lines "status: TEXT" on another
// stream, confirmation questions are answered by a setting, keys come from standard input or
// not at all. A console model keeps the state handlers ask for (cursor column, size, graphics
// flag); graphics calls draw nothing. Print jobs go to a print command or a file.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/bus_log.h"
#include "server/host.h"

namespace vexil {

// Where print jobs go (as UTF-8 text, a line feed after each line).
struct PrintDestination {
  // A print command and its arguments, run without a shell, the job on its standard input (its
  // own output goes to the status stream). Empty: a file.
  std::vector<std::string> command;
  // Without a command: the file the jobs are appended to; empty: a new file
  // PRINT-yyyymmdd-hhmmss.txt in folder for each job.
  std::filesystem::path file;
  std::filesystem::path folder;
};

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
};

// The destination --printer names: a program (a name found on the PATH, or a path to an
// executable file), with the arguments that follow it, or else a file.
PrintDestination ParsePrintDestination(const std::string& text);
// Without --printer: "lp" when it is on the PATH, else a file per job in folder.
PrintDestination DefaultPrintDestination(const std::filesystem::path& folder);
// Where a program of that name would be started from; empty when there is none.
std::string FindProgram(const std::string& name);

class HeadlessHost : public Host {
 public:
  HeadlessHost(std::ostream& console, std::ostream& status, HeadlessHostOptions options = {});
  ~HeadlessHost() override;

  // What the active editor page would be, for "LOADED"; the command line has none.
  void SetActivePageFileName(std::string name) { activePage_ = std::move(name); }
  bool LedOn() const { return led_; }
  // Whether the last status text was to be cleared after ten seconds (a status bar would).
  bool StatusClears() const { return statusClears_; }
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

  void Clear() override {}
  void Pixel(int, int, CrtColor) override {}
  void MoveTo(int, int) override {}
  void LineTo(int, int) override {}
  void Rect(int, int, int, int, int) override {}
  void Ellipse(int, int, int, int, int) override {}
  void Text(int, int, const std::string&) override {}
  void Plot(const std::string&, bool, long double, long double) override {}

  int ScreenSizeX() override;
  int ScreenSizeY() override;
  int PixelWidth() override;
  int PixelHeight() override;
  int WhereX() override;
  bool GraficMode() override;
  void SetGraficMode(bool on) override;
  void LockScreen() override;
  void UnlockScreen() override;
  void SetColor(CrtColor) override {}
  void SetFontColor(CrtColor) override {}
  void SetPenColor(CrtColor) override {}
  void SetPenWidth(int) override {}
  void SetFontSize(int) override {}

  bool ConfirmBox(const std::string& s) override;
  void BAVLed(bool on) override { led_ = on; }
  void WriteStatusBar(const std::string& s, bool cleanup) override;
  void UnHide() override {}
  bool Print(const TIOStrings& p) override;
  CrtFont ConsoleFont() override { return font_; }
  void EnableFontMenu(bool) override {}
  void StartCommandShell() override;
  std::string LongTimeText(std::chrono::milliseconds elapsed) override;

  bool OpenLog(const std::string& path) override;
  void AddLog(const std::string& line) override;
  void CloseLog() override;
  bool LogOpen() override { return log_ != nullptr; }

  void SaveActivePage() override { ++saves_; }
  void ReloadActivePage() override { ++reloads_; }
  void ShowConsole() override {}
  void ReportConversionError(const ErrorRec& rec) override;
  std::string ActivePageFileName() override { return activePage_; }

 private:
  bool PrintTo(const PrintDestination& d, const std::string& text);

  std::ostream& console_;
  std::ostream& status_;
  HeadlessHostOptions options_;
  std::unique_ptr<TCrtConsole> model_;
  CrtFont font_;
  std::unique_ptr<TLogfile> log_;
  std::string activePage_;
  bool led_ = false;
  bool statusClears_ = false;
  int saves_ = 0;
  int reloads_ = 0;
  std::atomic<bool> released_ = false;
};

}  // namespace vexil
