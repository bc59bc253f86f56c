// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service thread's way into the window (the Host of the desktop program): blocking
// operations and reads of console state run on the main thread while the calling thread waits (a
// key wait keeps the window responsive); posted requests and console settings are only queued.
// Nothing here touches the console or its widget from the service thread.

#include <atomic>
#include <fstream>
#include <memory>
#include <string>

#include "app/main_thread_bridge.h"
#include "app/window_requests.h"
#include "server/host.h"

namespace vexil::app {

class CrtWidget;

// It serves every role: the window, the console, its graphics page and the bus trace.
class WindowHost final : public Host,
                         public WindowRole,
                         public ConsoleRole,
                         public GraphicsRole,
                         public BusLog {
 public:
  // console and window outlive the host; the bridge lives on the main thread.
  WindowHost(CrtWidget& console, WindowRequests& window, MainThreadBridge& bridge);
  ~WindowHost() override;

  WindowRole& Window() override { return *this; }
  ConsoleRole& Console() override { return *this; }
  GraphicsRole* Graphics() override { return this; }
  BusLog* Trace() override { return this; }

  char16_t RdKey() override;
  bool KeyPressed() override;
  void write(const std::string& s) override;
  void WriteLn(const std::string& s) override;
  void GotoXY(int x, int y) override;
  void ClrEOL() override;
  void ClrScr() override;
  void SetFont(const CrtFont& font) override;
  void ResetColors() override;

  void Clear() override;
  void Pixel(int x, int y, CrtColor color) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void Rect(int left, int top, int right, int bottom, int filled) override;
  void Ellipse(int left, int top, int right, int bottom, int filled) override;
  void Text(int x, int y, const std::string& s) override;
  void DrawPlot(const PlotPicture& picture) override;
  int PageWidth() override;
  int PageHeight() override;

  int ScreenSizeX() override;
  int ScreenSizeY() override;
  int PixelWidth() override;
  int PixelHeight() override;
  int WhereX() override;
  bool GraficMode() override;
  void SetGraficMode(bool on) override;
  void LockScreen() override;
  void UnlockScreen() override;
  void SetColor(CrtColor color) override;
  void SetFontColor(CrtColor color) override;
  void SetPenColor(CrtColor color) override;
  void SetPenWidth(int width) override;
  void SetFontSize(int size) override;

  bool ConfirmBox(const std::string& s) override;
  void BAVLed(bool on) override;
  void WriteStatusBar(const std::string& s, bool cleanup) override;
  void UnHide() override;
  bool Print(const TIOStrings& p) override;
  CrtFont ConsoleFont() override;
  void EnableFontMenu(bool on) override;
  void StartCommandShell() override;
  std::string LongTimeText(std::chrono::milliseconds elapsed) override;

  // Creates (truncates) the trace file at path; false when it cannot be created.
  bool OpenLog(const std::string& path);
  void CloseLog();
  // Adds one line and flushes it; throws vexil::Error when it cannot be written.
  void AddLog(const std::string& line) override;
  bool LogOpen() override { return logOpen_; }

  void SaveActivePage() override;
  void ReloadActivePage() override;
  void ShowConsole() override;
  void ReportConversionError(const ErrorRec& rec) override;
  std::string ActivePageFileName() override;

 private:
  CrtWidget& console_;
  WindowRequests& window_;
  MainThreadBridge& bridge_;
  // The log belongs to the main thread; the flag is read by the service thread before each byte.
  std::unique_ptr<std::ofstream> log_;
  std::string logPath_;
  std::atomic<bool> logOpen_ = false;
};

}  // namespace vexil::app
