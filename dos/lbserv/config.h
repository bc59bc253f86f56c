// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Command line and configuration file of lbserv and lbservqx.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "dos/lbserv/message.h"
#include "dos/lbserv/sbus.h"

namespace vexil::lbserv {

inline constexpr uint8_t kNoPrinter = 255;

struct ServerSettings {
  LinkKind kind = LinkKind::standard;
  uint16_t dataLatch = 0x378;      // the Linkbox's data register; unused on the maker's port
  uint8_t prnNum = kNoPrinter;     // the PC printer device 14 prints on
  uint8_t flags = kFlagTopOfForm;  // the kFlag bits of message.h
  bool allowOutsidePaths = false;  // the handheld's names may leave the served folder
  std::string servedFolder;        // --dir: served instead of the current folder
};

std::string LbservBanner();
std::string LbservQxBanner();
std::string LbminiBanner();

// Parse lbserv's arguments (without the program name) and its configuration file. Writes the
// messages on out; returns the exit code when the program has to end here. --help and --version
// are answered first; program names the build in the version line.
std::optional<int> ConfigureLbserv(const std::vector<std::string>& args, ServerSettings& settings,
                                   std::ostream& out, std::string_view program = "lbserv");
std::optional<int> ConfigureLbservQx(const std::vector<std::string>& args, ServerSettings& settings,
                                     std::ostream& out);
// lbmini takes no options but --help, --version, /? and --dir DIR (into servedFolder): the exit
// code when the program ends here.
std::optional<int> AnswerLbminiOptions(const std::vector<std::string>& args, std::ostream& out,
                                       std::string& servedFolder);

// The lines of a configuration file as the servers read them: ended by LF or NUL, letters in
// capitals, at most 81 characters kept; a last line without its end is dropped.
std::vector<std::string> ReadConfigLines(const std::string& content);
// The words of a line, split at blanks (space, tab, CR, LF, VT, FF).
std::vector<std::string> SplitWords(const std::string& line);
// The file a configuration name stands for: ".CFG" is added to a name without a dot.
std::string ConfigFileName(const std::string& name);

}  // namespace vexil::lbserv
