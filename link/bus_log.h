// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bus log file ("Vexil2.log" where the caller's redirection puts it): created empty with its
// two header lines, one line per call, each written and flushed at once so that the file is
// complete even when the program is killed. Lines end with CR LF.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace vexil {

inline constexpr const char* kBusLogName = "Vexil2.log";

class TLogfile {
 public:
  // Truncates or creates the file and writes "SDelay: N" and "RS  DEZ - HEX - ASCII".
  // Throws vexil::Error when the file cannot be created.
  TLogfile(const std::filesystem::path& path, uint32_t delayFactor);
  ~TLogfile();
  TLogfile(const TLogfile&) = delete;
  TLogfile& operator=(const TLogfile&) = delete;

  // Throws vexil::Error when the line cannot be written.
  void Add(std::string_view line);
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
};

}  // namespace vexil
