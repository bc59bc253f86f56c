// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers the test programs share: a temporary folder, whole-file I/O and running one of
// the project's programs as a user would.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vexil::test {

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string ReadText(const std::filesystem::path& file);
Bytes ReadBytes(const std::filesystem::path& file);
void WriteText(const std::filesystem::path& file, const std::string& text);
void WriteBytes(const std::filesystem::path& file, const Bytes& bytes);
// Every file and folder below dir (relative name) with its content, "<dir>" for a folder; two
// snapshots tell whether anything there changed.
using FolderSnapshot = std::map<std::string, std::string>;
FolderSnapshot Snapshot(const std::filesystem::path& dir);
// The names added, changed or removed from before to after, each followed by a space.
std::string ChangedNames(const FolderSnapshot& before, const FolderSnapshot& after);

Bytes HexBytes(const std::string& hex);  // "C2 40 01" or "C24001"
std::string Hex(const Bytes& bytes);     // "C2 40 01"

// Sets the soft file-size limit (RLIMIT_FSIZE) of this process, and so of the programs it starts,
// for its lifetime. Writes of this process past the limit then fail with EFBIG; whether the signal
// the system sends then kills the process is left to the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  uint64_t old_ = 0;
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs build/bin/PROGRAM (found through VEXIL_BIN_DIR) with args in folder cwd (empty: the
// current one), feeding input on standard input. env entries "K=V" are added to the environment.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& cwd = {}, const std::string& input = {},
                     const std::vector<std::string>& env = {});

std::filesystem::path BinDir();

}  // namespace vexil::test
