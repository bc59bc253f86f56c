// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the service thread and its device handlers may ask of the user interface, by role: the
// console, its graphics page, the window's requests, and the bus trace (a BusLog). A device asks
// only for the role it uses; a host serves the roles it has, and a role it lacks is null, never a
// stand-in that does nothing.
//
// The service thread owns the bus; the user interface belongs to another thread (the desktop
// program's main thread) or to the command line. Handlers never touch either directly, only
// through these roles, called from the service thread:
//
// - Blocking ("bridge") calls return only after the user interface has run them. Every one of
//   them stalls the bus, so handlers call them between transfers, never in the middle of a byte.
//   What the user interface side throws reaches the caller (an unwritable log file, say) and ends
//   the exchange through the service loop's recovery like any other failure.
// - Posted calls only queue the request and return at once.
// - Direct calls are plain setters and reads of console state. An implementation whose console
//   belongs to another thread hands them over (reads wait, settings are queued ahead of the next
//   drawing call); they never touch state another thread paints from.
//
// Types stay free of any widget library: fonts and colours are the console model's plain data,
// printed text is a TIOStrings, a function plot a PlotPicture.

#include <chrono>
#include <string>

#include "console/crt_console.h"
#include "console/io_strings.h"
#include "convert/conversion.h"
#include "link/framing.h"
#include "server/console/plot_picture.h"

namespace vexil {

// The console's text page, its keys and its state.
class ConsoleRole {
 public:
  virtual ~ConsoleRole() = default;

  // ---- blocking ----
  // Waits for a key on the console and returns it; the user interface stays responsive.
  virtual char16_t RdKey() = 0;
  virtual bool KeyPressed() = 0;
  // s interpreted with its escape sequences (the console's WriteAnsi / WriteAnsiln).
  virtual void write(const std::string& s) = 0;
  virtual void WriteLn(const std::string& s) = 0;
  virtual void GotoXY(int x, int y) = 0;  // 1-based column and row
  virtual void ClrEOL() = 0;
  virtual void ClrScr() = 0;
  virtual void SetFont(const CrtFont& font) = 0;
  // Background black, text silver.
  virtual void ResetColors() = 0;
  // The user's console font (the one the screen devices return to).
  virtual CrtFont ConsoleFont() = 0;

  // ---- direct ----
  virtual int ScreenSizeX() = 0;  // columns
  virtual int ScreenSizeY() = 0;  // rows
  virtual int PixelWidth() = 0;   // the console's size in pixels
  virtual int PixelHeight() = 0;
  virtual int WhereX() = 0;  // 1-based cursor column
  // Whether written lines go to the graphics page (a host without one keeps the flag only).
  virtual bool GraficMode() = 0;
  virtual void SetGraficMode(bool on) = 0;
  virtual void LockScreen() = 0;
  virtual void UnlockScreen() = 0;
};

// The console's graphics page.
class GraphicsRole {
 public:
  virtual ~GraphicsRole() = default;

  // ---- blocking ----
  virtual void Clear() = 0;
  virtual void Pixel(int x, int y, CrtColor color) = 0;
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  virtual void Rect(int left, int top, int right, int bottom, int filled) = 0;
  virtual void Ellipse(int left, int top, int right, int bottom, int filled) = 0;
  virtual void Text(int x, int y, const std::string& s) = 0;
  // Paints a function plot composed by the graphics commands.
  virtual void DrawPlot(const PlotPicture& picture) = 0;

  // ---- direct ----
  // The page's size in pixels, which a function plot spans.
  virtual int PageWidth() = 0;
  virtual int PageHeight() = 0;
  virtual void SetColor(CrtColor color) = 0;      // page (brush) colour
  virtual void SetFontColor(CrtColor color) = 0;  // colour of Text
  virtual void SetPenColor(CrtColor color) = 0;
  virtual void SetPenWidth(int width) = 0;
  virtual void SetFontSize(int size) = 0;  // points, of Text
};

// What the window does for the handheld: the status bar, questions, printing, the LED and the
// editor's pages.
class WindowRole {
 public:
  virtual ~WindowRole() = default;

  // ---- blocking ----
  // A Yes/No question; true for Yes.
  virtual bool ConfirmBox(const std::string& s) = 0;
  // The bus LED.
  virtual void BAVLed(bool on) = 0;
  // Shows s in the status bar; with cleanup the text is cleared after ten seconds.
  virtual void WriteStatusBar(const std::string& s, bool cleanup) = 0;
  // Restores the main window from the notification area and brings it to the front.
  virtual void UnHide() = 0;
  // Prints the lines of p (the user may cancel). True when they have been printed by the time it
  // returns; a host that prints them later (on a queue, so that the bus never waits for a
  // printer) returns false and reports the outcome itself.
  virtual bool Print(const TIOStrings& p) = 0;
  // Enables or disables the console-font menu command while a device owns the console.
  virtual void EnableFontMenu(bool on) = 0;
  // Starts a command shell on the PC and returns without waiting for it.
  virtual void StartCommandShell() = 0;
  // A measured time as the user's long time format writes a time of day.
  virtual std::string LongTimeText(std::chrono::milliseconds elapsed) = 0;

  // ---- the editor's pages ----
  // Sent: saves the active editor page when it is modified; returns when done.
  virtual void SaveActivePage() = 0;
  // Posted: reloads the active editor page from its file.
  virtual void ReloadActivePage() = 0;
  // Posted: shows the console in place of the file tabs and gives it the focus.
  virtual void ShowConsole() = 0;
  // Sent: shows a conversion fault to the user; returns when it has been seen.
  virtual void ReportConversionError(const ErrorRec& rec) = 0;
  // Sent: the full file name of the active editor page; empty when it has none (never saved,
  // or no page open).
  virtual std::string ActivePageFileName() = 0;
};

// One user interface as the server sees it: the roles it serves.
class Host {
 public:
  virtual ~Host() = default;
  virtual WindowRole& Window() = 0;
  virtual ConsoleRole& Console() = 0;
  // Null: the host draws no graphics page.
  virtual GraphicsRole* Graphics() = 0;
  // Where the bus trace goes while it is open (tested before every traced byte); null: none.
  virtual BusLog* Trace() = 0;
};

}  // namespace vexil
