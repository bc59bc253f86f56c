// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One open file of the disk devices: a POSIX descriptor with an explicit position, a read-ahead
// buffer for the byte-wise record reads, and the sharing rule of the handheld's open modes
// (readers share a file, a writer has it to itself; held with advisory locks so that two units of
// one server exclude each other like two programs do).
//
// Every failure of the file system inside a read or write throws vexil::Error; the service loop
// then closes all files.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vexil {

enum class DiskOpenMode {
  read,       // the file must exist; others may read it too
  create,     // created or truncated; read and written, by this unit alone
  readWrite,  // read and written, created when missing, by this unit alone
};

class DiskFile {
 public:
  // Nothing when the file cannot be opened, created or locked; why goes to *reason.
  static std::optional<DiskFile> Open(const std::string& path, DiskOpenMode mode,
                                      std::string* reason = nullptr);
  // Creates a file that must not exist yet (for a temporary file).
  static std::optional<DiskFile> CreateNew(const std::string& path, std::string* reason = nullptr);

  DiskFile(DiskFile&& other) noexcept;
  DiskFile& operator=(DiskFile&& other) noexcept;
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;
  ~DiskFile();

  uint64_t Size() const;
  uint64_t Position() const { return pos_; }
  void Seek(uint64_t pos) { pos_ = pos; }
  bool AtEnd() const { return pos_ >= Size(); }

  // Reads up to out.size() bytes from the position; returns how many (fewer only at the end).
  size_t Read(std::span<uint8_t> out);
  std::vector<uint8_t> Read(size_t n);
  // The next byte, or nothing at the end.
  std::optional<uint8_t> ReadByte();
  void Write(std::span<const uint8_t> bytes);
  void Write(std::string_view bytes);
  // Cuts the file to size (the position stays); throws on failure.
  void Truncate(uint64_t size);

  // One line by the data files' rule (quotes keep CR, LF and byte 26; outside them LF or 26 end
  // the line, CR and LF are dropped; the end of the file ends it too). At most maxScan bytes, its
  // end included, are looked at: nothing when the line has not ended by then (the position is
  // behind them), so that a huge file without line ends costs neither time nor memory.
  std::optional<std::string> ReadLine(size_t maxScan);

  void Close();  // throws when the system reports a failure
  bool IsOpen() const { return fd_ >= 0; }

 private:
  explicit DiskFile(int fd) : fd_(fd) {}
  void Fill();

  int fd_ = -1;
  uint64_t pos_ = 0;
  // Read-ahead: the bytes of the file from bufStart_.
  std::vector<uint8_t> buf_;
  uint64_t bufStart_ = 0;
};

}  // namespace vexil
