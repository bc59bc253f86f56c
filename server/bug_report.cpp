// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/bug_report.h"

#include <fstream>
#include <sstream>

namespace vexil {

// Prepares file contents for a bug report: the end of a large file, found by seeking, and the
// settings, filtered line by line with the current section remembered in skip.
std::string ReadTail(const std::filesystem::path& file, std::streamoff limit) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  // With a limit of 100, a file of 250 bytes is read from byte 150; one of 80 bytes from 0,
  // without the first line about left-out bytes.
  const std::streamoff start = size > limit ? size - limit : 0;
  in.seekg(start);
  std::ostringstream text;
  if (start > 0) text << "[the first " << start << " bytes are left out]\n";
  text << in.rdbuf();
  return text.str();
}

std::string SettingsWithoutPaths(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return "no settings file\n";
  std::string line, out;
  bool skip = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      skip = line == "[MRU]";
      out += line + "\n";
      if (skip) out += "(recent files left out)\n";
      continue;
    }
    if (skip) continue;
    const size_t eq = line.find('=');
    // Only the value is searched: "Dir=/tmp/x" becomes "Dir=(a path, left out)".
    if (eq != std::string::npos && line.find_first_of("/\\~", eq + 1) != std::string::npos) {
      out += line.substr(0, eq + 1) + "(a path, left out)\n";
    } else {
      out += line + "\n";
    }
  }
  return out;
}

}  // namespace vexil
