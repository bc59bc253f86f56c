#pragma once
// The service thread's way into the window: every operation runs on the main thread while the
// calling thread waits (a key wait keeps the window responsive); the requests marked posted are
// only queued.

#include <string>
#include <vector>

#include "app/main_thread_bridge.h"
#include "console/crt_console.h"
#include "console/io_strings.h"
#include "convert/conversion.h"

namespace vexil::app {

class TVexil2Form;

class WindowHost {
 public:
  // form outlives the host; the bridge lives on the main thread.
  WindowHost(TVexil2Form& form, MainThreadBridge& bridge);

  char16_t RdKey();
  bool KeyPressed();
  bool ConfirmBox(const std::string& s);
  void write(const std::string& s);
  void WriteLn(const std::string& s);
  void GotoXY(int x, int y);
  void ClrEOL();
  void ClrScr();
  void SetFont(const CrtFont& font);
  void BAVLed(bool on);
  void ResetColors();
  void WriteStatusBar(const std::string& s, bool cleanup);
  void UnHide();
  void Print(const TIOStrings& p);
  // Graphics page.
  void Clear();
  void Pixel(int x, int y, CrtColor c);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Rect(int left, int top, int right, int bottom, int filled);
  void Ellipse(int left, int top, int right, int bottom, int filled);
  void Text(int x, int y, const std::string& s);
  void SetGraficMode(bool on);
  void LockScreen(bool on);

  // Main-window requests: sent ones wait, posted ones are queued.
  void SaveActivePage();                            // sent
  void ReloadActivePage();                          // posted
  void ShowConsole();                               // posted
  void ReportConversionError(const ErrorRec& rec);  // sent
  std::string ActivePageFileName();                 // sent

 private:
  TVexil2Form& form_;
  MainThreadBridge& bridge_;
};

}  // namespace vexil::app
