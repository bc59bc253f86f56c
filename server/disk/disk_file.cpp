// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/disk/disk_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/vexil/error.h"

namespace vexil {
namespace {

constexpr size_t kReadAhead = 4096;

std::optional<DiskFile> Failed(std::string* reason) {
  if (reason) *reason = std::strerror(errno);
  return std::nullopt;
}

// Whether a failed flock means someone else holds the file. A file system without locks (some
// network and user-space ones) is used without them rather than not at all.
bool LockRefused() {
  return errno == EWOULDBLOCK || errno == EINTR;
}

[[noreturn]] void Throw(const char* what) {
  throw Error(std::string("Disk file ") + what + " failed: " + std::strerror(errno));
}

}  // namespace

std::optional<DiskFile> DiskFile::Open(const std::string& path, DiskOpenMode mode,
                                       std::string* reason) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case DiskOpenMode::read:
      flags |= O_RDONLY;
      break;
    case DiskOpenMode::create:
      flags |= O_RDWR | O_CREAT;
      break;
    case DiskOpenMode::readWrite:
      flags |= O_RDWR | O_CREAT;
      break;
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return Failed(reason);
  DiskFile file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Failed(reason);
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return Failed(reason);
  }
  const int lock = mode == DiskOpenMode::read ? LOCK_SH : LOCK_EX;
  if (::flock(fd, lock | LOCK_NB) != 0 && LockRefused()) {
    if (reason) *reason = "the file is in use";
    return std::nullopt;
  }
  // Truncate only once the lock is ours, so that a refused open destroys nothing.
  if (mode == DiskOpenMode::create && ::ftruncate(fd, 0) != 0) return Failed(reason);
  return file;
}

std::optional<DiskFile> DiskFile::CreateNew(const std::string& path, std::string* reason) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Failed(reason);
  DiskFile file(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && LockRefused()) return Failed(reason);
  return file;
}

DiskFile::DiskFile(DiskFile&& other) noexcept
    : fd_(other.fd_), pos_(other.pos_), buf_(std::move(other.buf_)), bufStart_(other.bufStart_) {
  other.fd_ = -1;
}

DiskFile& DiskFile::operator=(DiskFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    pos_ = other.pos_;
    buf_ = std::move(other.buf_);
    bufStart_ = other.bufStart_;
    other.fd_ = -1;
  }
  return *this;
}

DiskFile::~DiskFile() {
  if (fd_ >= 0) ::close(fd_);
}

void DiskFile::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  buf_.clear();
  if (::close(fd) != 0) Throw("close");
}

uint64_t DiskFile::Size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Throw("status");
  return static_cast<uint64_t>(st.st_size);
}

void DiskFile::Fill() {
  buf_.resize(kReadAhead);
  for (;;) {
    const ssize_t n = ::pread(fd_, buf_.data(), buf_.size(), static_cast<off_t>(pos_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      buf_.clear();
      Throw("read");
    }
    buf_.resize(static_cast<size_t>(n));
    bufStart_ = pos_;
    return;
  }
}

size_t DiskFile::Read(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    if (pos_ < bufStart_ || pos_ >= bufStart_ + buf_.size()) {
      Fill();
      if (buf_.empty()) break;
    }
    const size_t offset = static_cast<size_t>(pos_ - bufStart_);
    const size_t n = std::min(out.size() - done, buf_.size() - offset);
    std::memcpy(out.data() + done, buf_.data() + offset, n);
    done += n;
    pos_ += n;
  }
  return done;
}

std::vector<uint8_t> DiskFile::Read(size_t n) {
  std::vector<uint8_t> out(n);
  out.resize(Read(std::span(out)));
  return out;
}

std::optional<uint8_t> DiskFile::ReadByte() {
  uint8_t b = 0;
  if (Read(std::span(&b, 1)) == 0) return std::nullopt;
  return b;
}

void DiskFile::Write(std::span<const uint8_t> bytes) {
  buf_.clear();
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(pos_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Throw("write");
    done += static_cast<size_t>(n);
  }
  pos_ += done;
}

void DiskFile::Truncate(uint64_t size) {
  buf_.clear();
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) Throw("truncate");
}

void DiskFile::Write(std::string_view bytes) {
  Write(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::string> DiskFile::ReadLine(size_t maxScan) {
  std::string line;
  bool quoted = false;
  for (size_t scanned = 0;; ++scanned) {
    if (scanned == maxScan) {
      if (AtEnd()) return line;
      return std::nullopt;
    }
    const auto b = ReadByte();
    if (!b) return line;
    const char ch = static_cast<char>(*b);
    if (ch == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      if (ch == '\n' || ch == '\x1A') return line;
      if (ch == '\r') continue;
    }
    line += ch;
  }
}

}  // namespace vexil
