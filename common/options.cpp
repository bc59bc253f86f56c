// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/vexil/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vexil {
namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has. The
  // casts matter since tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// from_chars takes a minus sign but no plus, so a leading plus is skipped here. The whole text
// must be used: "12" and "+12" pass, "12x" fails. As "12x" still writes 12 to out, callers parse
// into a local variable first.
bool ParseInt(std::string_view text, int& out) {
  if (text.empty()) return false;
  const char* first = text.data();
  if (*first == '+') ++first;
  auto [end, ec] = std::from_chars(first, text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string_view ModelName(Model m) {
  switch (m) {
    case Model::RZ20:
      return "RZ-20";
    case Model::QX60:
      return "QX-60";
    case Model::QX80:
      return "QX-80";
  }
  // Reached only by a value outside the enumeration, such as one cast from an integer.
  return "QX-60";
}

// Hyphens are dropped wherever they stand, so "QX-60", "qx60" and "Qx-60" all name the same model.
bool ParseModel(std::string_view text, Model& out) {
  std::string t;
  for (char c : text) {
    if (c != '-') t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (t == "qx60")
    out = Model::QX60;
  else if (t == "rz20")
    out = Model::RZ20;
  else if (t == "qx80")
    out = Model::QX80;
  else
    return false;
  return true;
}

bool SetOption(ProgramOptions& o, std::string_view key, std::string_view value,
               std::string& error) {
  struct BoolKey {
    std::string_view name;
    bool ProgramOptions::*field;
  };
  struct IntKey {
    std::string_view name;
    int ProgramOptions::*field;
  };
  static constexpr BoolKey kBools[] = {
      {"QX80", &ProgramOptions::qx80},
      {"PR510", &ProgramOptions::pr510},
      {"RebuildPGM", &ProgramOptions::rebuildPgm},
      {"CreateB60", &ProgramOptions::createB60},
      {"CreateK80", &ProgramOptions::createK80},
      {"AutoLN", &ProgramOptions::autoLn},
      {"HideLNP", &ProgramOptions::hideLnp},
      {"RemIndent", &ProgramOptions::remIndent},
      {"ShowPC", &ProgramOptions::showPc},
      {"CheckLineNumbers", &ProgramOptions::checkLineNumbers},
      {"ShowReset", &ProgramOptions::showReset},
      {"useTimer", &ProgramOptions::useTimer},
      {"AutoUpdate", &ProgramOptions::autoUpdate},
      {"AllowOutsidePaths", &ProgramOptions::allowOutsidePaths},
  };
  static constexpr IntKey kInts[] = {
      {"AutoSaveInt", &ProgramOptions::autoSaveInt},
      {"BasePort", &ProgramOptions::basePort},
      {"WaitRcv", &ProgramOptions::waitRcv},
      {"WaitTmt", &ProgramOptions::waitTmt},
      {"CalcType", &ProgramOptions::calcType},
      {"TabWidth", &ProgramOptions::tabWidth},
      {"PrintLimit", &ProgramOptions::printLimit},
      {"KeepVersions", &ProgramOptions::keepVersions},
      {"VersionsMB", &ProgramOptions::versionsMB},
  };
  for (const auto& k : kBools) {
    if (!EqualNoCase(k.name, key)) continue;
    int v = 0;
    if (!ParseInt(value, v)) {
      error = std::string(k.name) + " takes 0 or 1, not \"" + std::string(value) + "\"";
      return false;
    }
    o.*k.field = v != 0;
    return true;
  }
  for (const auto& k : kInts) {
    if (!EqualNoCase(k.name, key)) continue;
    int v = 0;
    if (!ParseInt(value, v)) {
      error = std::string(k.name) + " takes an integer, not \"" + std::string(value) + "\"";
      return false;
    }
    o.*k.field = v;
    return true;
  }
  if (EqualNoCase("ComPort", key)) {
    o.comPort = std::string(value);
    return true;
  }
  error = "unknown option \"" + std::string(key) + "\"";
  return false;
}

}  // namespace vexil
