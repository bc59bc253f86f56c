// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The handheld's screen on the PC's console, shared by the screen device (45) and the printer
// stand-in (12): open with its options, close, writes with paging and the switch into the
// graphics page, and clearing. The trace device (44) takes the console too; the font menu and
// the console lock are given back only when neither holds it.

#include <cstdint>
#include <string>

#include "calc/plot_math.h"
#include "link/framing.h"
#include "server/device.h"

namespace vexil {

// A byte from the handheld as the PC's character set shows it.
char MapDisplayByte(uint8_t b);
// DL bytes from the bus through that map.
std::string ReceiveDisplayText(MessageLink& msg);
// Writes text on the console with its escape sequences, a line end after it when lineEnd. A
// sequence the console cannot perform is left out and named in the status bar: the handheld's
// write is answered all the same.
void ShowConsoleText(const ServerContext& context, const std::string& text, bool lineEnd);

// The open's options of the screen, from its option text.
struct ScreenOptions {
  bool paging = false;      // P=Y: "Press any key..." after each full screen
  bool noAutoLine = false;  // R=N: a write does not start on a new line
  bool keep = false;        // C=N: no clearing, the window is not brought forward
  bool graphics = false;    // G=Y
  int fontSize = 0;         // S=n; 0 without it
};
ScreenOptions ParseScreenOptions(const std::string& s);

class Screen {
 public:
  explicit Screen(ServerContext& context) : context_(context) {}

  void Open(MessageLink& msg);
  void Close(MessageLink& msg, bool reply);
  void Write(MessageLink& msg);
  // CC 6 (front: bring the window forward) and 7.
  void ClearConsole(MessageLink& msg, bool front);
  // Ends screen mode without bus traffic.
  void CloseAll();

  // The trace device's hold on the console.
  void TakeForTrace();
  void ReleaseFromTrace();

  bool IsOpen() const { return open_; }

 private:
  void PageCheck(std::string& pending);
  void LeaveGraphics();
  void Release();

  ServerContext& context_;
  bool open_ = false;
  bool trace_ = false;
  int columns_ = 80, rows_ = 25;
  ScreenOptions options_;
  bool written_ = false;
  uint32_t pageCount_ = 0;
  uint32_t pageLimit_ = 0;
  calc::PlotState plot_;  // the diagram of the last ranged PLOT, which later curves join
};

}  // namespace vexil
