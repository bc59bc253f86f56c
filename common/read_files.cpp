// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/vexil/read_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace vexil {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A folder that cannot be opened is still reported as a folder.
int OpenFailure(const std::string& path) {
  const int err = errno;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? EISDIR : err;
}

template <typename Bytes>
int ReadAll(const std::string& path, Bytes& out) {
  out.clear();
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return OpenFailure(path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  // The size the file has and one byte more, so that its end is met without a larger buffer; a
  // file that grows meanwhile, or one that shows no size (/proc), is read on in blocks.
  std::size_t room = 65536;
  if (S_ISREG(st.st_mode)) room = static_cast<std::size_t>(st.st_size) + 1;
  std::size_t have = 0;
  for (;;) {
    out.resize(have + room);
    const ssize_t n = ::read(fd.get(), out.data() + have, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      out.clear();
      return err;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
    room = out.size() - have;
    if (room == 0) room = 65536;
  }
  out.resize(have);
  return 0;
}

}  // namespace

int ReadFileInto(const std::string& path, std::vector<uint8_t>& out) {
  return ReadAll(path, out);
}

int ReadFileInto(const std::string& path, std::string& out) {
  return ReadAll(path, out);
}

bool CanOpenForReading(const std::string& path) {
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  return fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace vexil
