// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs one of the program tools in a fresh folder, as a user would from a shell there.

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace vexil::test {

class ToolFolder {
 public:
  explicit ToolFolder(std::string program) : program_(std::move(program)) {}

  RunResult Run(const std::vector<std::string>& args) const {
    return RunProgram(program_, args, dir_.path());
  }
  void Write(const std::string& name, const std::string& text) const {
    WriteText(dir_ / name, text);
  }
  std::string Read(const std::string& name) const { return ReadText(dir_ / name); }
  Bytes ReadBytes(const std::string& name) const { return vexil::test::ReadBytes(dir_ / name); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }

 private:
  std::string program_;
  TempDir dir_;
};

}  // namespace vexil::test
