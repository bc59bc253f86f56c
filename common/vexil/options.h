// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Program-wide options. The desktop program fills them from its settings store; the command-line
// tools from their defaults and `--set Key=Value`. The server and the converters only read them.

#include <array>
#include <string>
#include <string_view>

namespace vexil {

enum class Model { RZ20, QX60, QX80 };

std::string_view ModelName(Model m);  // "RZ-20", "QX-60", "QX-80"
bool ParseModel(std::string_view text,
                Model& out);  // "qx60", "rz20", "qx80" (any case, "-" allowed)

struct ProgramOptions {
  Model model = Model::QX60;  // the model selected in the main window

  // Section Options, with the settings store's defaults.
  bool qx80 = false;
  bool pr510 = true;
  bool rebuildPgm = false;
  bool createB60 = true;
  bool createK80 = false;
  bool autoLn = true;
  bool hideLnp = true;
  bool remIndent = false;
  bool showPc = false;
  bool checkLineNumbers = true;
  bool showReset = false;
  int autoSaveInt = 5;
  int basePort = 0;
  std::string comPort = "1";
  // Section Serial, COM1 to COM9: the device path of each port; empty for the system's default.
  std::array<std::string, 9> comDevices;
  bool useTimer = true;
  int waitRcv = 15;
  int waitTmt = 8;
  bool autoUpdate = true;
  int calcType = 0;
  // Lets the handheld's file names reach outside the served folder and the redirection folders.
  bool allowOutsidePaths = false;
  // Seconds a print command may run before it is ended.
  int printLimit = 60;
  // Earlier contents kept of a file a save, delete or rename replaces: how many per file (0
  // keeps none) and how many megabytes per folder.
  int keepVersions = 10;
  int versionsMB = 100;

  // Section Editor.
  int tabWidth = 2;
};

// Sets the option named by its settings key (case-insensitive, e.g. "CheckLineNumbers",
// "TabWidth"). Booleans take 0/1 (any integer, non-zero is true); returns false with a reason for
// an unknown key or a value that does not fit.
bool SetOption(ProgramOptions& options, std::string_view key, std::string_view value,
               std::string& error);

}  // namespace vexil
