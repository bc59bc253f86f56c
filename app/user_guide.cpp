// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/user_guide.h"

#include <QTextBrowser>
#include <QVBoxLayout>

namespace vexil::app {

// Keeps the guide as one Markdown string compiled into the program and shows it in a dialog. The
// window takes its text from UserGuideText when it is built, so the guide needs no file on disk
// and the string is the single place to edit it. QTextBrowser turns the Markdown into formatted
// text.
QString UserGuideText() {
  // The raw string ends at the first closing parenthesis followed directly by a double quote, so
  // the guide must not contain that pair. Line breaks and leading spaces are part of the text: a
  // blank line separates paragraphs, and the indent keeps a wrapped line within its list item. The
  // heading starts right after the opening parenthesis, so the text has no empty first line.
  return QStringLiteral(R"(# Vexil2 user guide

Vexil2 is the PC side of the QX-60, RZ-20 and QX-80 handhelds: through the Linkbox on the
parallel port it answers the handheld's Slotbus as its disk, printers, screen, serial port,
stopwatch and clock, and it edits and converts the handhelds' programs.

## Getting connected

The **connection bar** above the console always says what the program is connected to: the
Linkbox and its base port, the simulated Linkbox and its script, a socket peer, or nothing.

- **Detect again** looks for the Linkbox again, without a restart (after plugging it in, say).
- **Port** names a base port (0378h, 0278h, 03BCh) to try as well.
- **Try the simulated Linkbox** serves a scripted handheld, so that everything can be tried
  without the hardware; **Stop the simulated Linkbox** ends it.

When no Linkbox answers, the console names the likely cause and its fix.

## The console

The console shows what the handheld writes to the PC's screen; the keys typed there go to the
handheld. Page Up and Page Down scroll, Ctrl+Home and Ctrl+End go to the start and the end,
Ctrl+wheel sizes the font. **Esc** or **F5** switches to the editor. Files dropped on the console
open in the editor.

## The editor

- Ctrl+N new file, Ctrl+O open (a name that does not exist yet makes a new file), Ctrl+S save,
  F2 save as, Ctrl+W close the tab, Ctrl+P print (to paper or to a PDF file).
- Ctrl+Z undo, Ctrl+Shift+Z or Ctrl+Y redo.
- Ctrl+F find, Ctrl+L find next, Ctrl+R replace. Replacing all is one step for undo, and the
  status bar says how many matches were replaced.
- Ctrl+Space offers the words of the language; Esc closes the list and stays in the editor.
- Ctrl+D renumbers a BASIC program. Ctrl+wheel zooms the editor.
- On leaving, every modified tab is asked about: **Save**, **Discard** or **Cancel** (Esc), which
  keeps the program running.

## The devices

While the handheld is served, it finds the PC's devices on the Slotbus: the disk (the served
folder, set in the Options menu), the printers (on paper or as PDF files), the screen (this
console), the serial port, the stopwatch and the clock. The start text lists the devices
answering.

## Settings

The Options menu holds every setting: the model, the base port, the served folder, the fonts,
the tab width, autosave and the update check. They are kept in the user's configuration folder
and written when the program closes.

## Troubleshooting

- Run `vexil doctor` in a terminal: it checks the parallel port, its driver and the permissions,
  and says what to change.
- Without a parallel port, try the simulated Linkbox from the connection bar.
- **Save a report for a bug...** in the **?** menu writes one file with the version, the settings without
  paths, the end of the bus log and the last exchanges, to attach to a bug report.
)");
}

UserGuideWindow::UserGuideWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("UserGuide");
  setWindowTitle("Vexil2 user guide");
  // Passing the dialog makes this its layout, which then sizes the browser with the window; the
  // dialog owns both and deletes them.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* browser = new QTextBrowser(this);
  browser->setObjectName("UserGuideBrowser");
  // A web link would open in the desktop's browser instead of replacing the guide in this window.
  browser->setOpenExternalLinks(true);
  browser->setMarkdown(UserGuideText());
  layout->addWidget(browser);
  // Only the starting size; the user can still resize the window.
  resize(640, 560);
}

}  // namespace vexil::app
