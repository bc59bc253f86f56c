// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/lbserv/mini_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/vexil/save_files.h"
#include "server/versions.h"

namespace vexil::lbserv {

namespace {

constexpr uint16_t kDefaultRecLen = 80;

// Returns 0 at the end of the file and a negative value on an error; a read broken off by a signal
// is simply repeated.
ssize_t ReadSome(int fd, uint8_t* to, size_t n) {
  for (;;) {
    ssize_t got = ::read(fd, to, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// One write may take only part of the bytes, so the loop goes on with the rest; on false, some of
// them may already be in the file.
bool WriteAll(int fd, const uint8_t* from, size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd, from, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    from += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

void MiniDiskDevice::Handle(Message& m) {
  switch (m.Cc()) {
    case command::kOpen:
      return Open(m);
    case command::kClose: {
      Slot* slot = Find(m.Lun());
      if (!slot) return m.Status(status::kNotOpen);
      // The status has to be taken here, because Free discards it. The Finish inside Free then
      // finds no handle and no staged file and does nothing.
      const uint8_t st = Finish(*slot);
      Free(*slot);
      return m.Status(st);
    }
    case command::kRead:
      return Read(m);
    case command::kWrite:
      return Write(m);
    case command::kStatus:
      return FileStatus(m);
    case command::kCloseAll:
      CloseAll();
      return m.Status(kNoReplyStatus);
    default:
      return m.Status(status::kNotSupported);
  }
}

MiniDiskDevice::Slot* MiniDiskDevice::Find(uint8_t lun) {
  for (Slot& s : slots_) {
    if (s.inUse && s.lun == lun) return &s;
  }
  return nullptr;
}

// Can be called twice on a slot: the handle and the staging name are cleared as they are used up.
// For a slot without a staged file the answer is kOk whatever the close gave.
uint8_t MiniDiskDevice::Finish(Slot& slot) {
  const bool closed = slot.fd < 0 || ::close(slot.fd) == 0;
  slot.fd = -1;
  if (slot.staging.empty()) return status::kOk;
  const std::string staging = std::move(slot.staging);
  slot.staging.clear();
  // A close can report a write error that came late, so it counts like a failed write: the staged
  // file is dropped and the old one stays.
  if (!closed || slot.failed) {
    ::unlink(staging.c_str());
    return status::kIoError;
  }
  // Has to come before ReplaceWith, while name still leads to the earlier contents.
  KeepVersion(slot.name, Replacement::kByRename, VersionLimits{});
  return ReplaceWith(staging, slot.name) ? status::kOk : status::kIoError;
}

// Finishes the slot before resetting it, since the reset would lose the handle and the staging
// name. The files-open flag goes off only with the last slot in use.
void MiniDiskDevice::Free(Slot& slot) {
  Finish(slot);
  slot = Slot{};
  if (std::none_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.inUse; }))
    flags_ &= static_cast<uint8_t>(~kFlagFilesOpen);
}

void MiniDiskDevice::CloseAll() {
  for (Slot& s : slots_) {
    if (s.inUse) Free(s);
  }
  flags_ &= static_cast<uint8_t>(~kFlagFilesOpen);
}

void MiniDiskDevice::Open(Message& m) {
  // Opening a LUN again replaces its earlier file, which could not be reached any more.
  if (Slot* old = Find(m.Lun())) Free(*old);
  // Searched after the old slot is freed, so a LUN can be opened again even when all five slots
  // were taken.
  auto slot = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.inUse; });
  if (slot == slots_.end()) return m.Status(status::kNoFreeSlot);

  // The first three data bytes come before the name. Name, mode and record length are all read
  // before OpenReply writes over them.
  const std::string name = m.CText(3);
  const uint8_t mode = m.OpenInfo().Mode & mode::kAccessMask;
  const uint16_t requested = m.OpenInfo().RecLen;
  const bool binary = m.Dc() == device::kProgram;
  if (mode == mode::kAppend && binary) return m.Status(status::kBadMode);
  if (!fence_.Allows(name))
    return m.Status(mode == mode::kInput ? status::kCannotOpen : status::kIoError);
  int fd = -1;
  std::string staging;
  switch (mode) {
    case mode::kAppend:
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      break;
    case mode::kInput:
      fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return m.Status(status::kCannotOpen);
      break;
    case mode::kOutput: {
      // Only a file can take the place of what is there.
      struct stat there {};
      // stat follows symbolic links, so a link to a folder or a device is refused too. A name that
      // does not exist yet passes.
      if (::stat(name.c_str(), &there) == 0 && !S_ISREG(there.st_mode))
        return m.Status(status::kIoError);
      staging = TemporaryBeside(name);
      // O_EXCL makes the open fail rather than write into a file that already has the staging
      // name.
      fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      break;
    }
    default:
      // Update opens the file for both directions, creates it when missing and keeps what it
      // contains.
      fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      break;
  }
  if (fd < 0) return m.Status(status::kIoError);
  struct stat st {};
  // Checked on the open handle, so it is the very file that will be used. For append, input and
  // update this is the only test that keeps out folders and devices.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (!staging.empty()) ::unlink(staging.c_str());
    return m.Status(mode == mode::kInput ? status::kCannotOpen : status::kIoError);
  }
  uint16_t recLen = 0;
  // A program file answers with the larger of the requested length and its size, capped at 65535:
  // with 80 requested, a file of 5000 bytes gives 5000 and one of 70000 gives 65535. A data file
  // answers with the requested length, or 80 when that is 0.
  if (binary) {
    recLen = std::max(requested, static_cast<uint16_t>(std::min<off_t>(st.st_size, 0xFFFF)));
  } else {
    recLen = requested ? requested : kDefaultRecLen;
  }
  *slot = Slot{true, m.Lun(), mode, fd, std::move(staging), name};
  m.OpenReply(recLen);
  flags_ |= kFlagFilesOpen;
}

void MiniDiskDevice::Write(Message& m) {
  Slot* slot = Find(m.Lun());
  if (!slot) return m.Status(status::kNotOpen);
  if (slot->mode == mode::kInput) return m.Status(status::kNotForOutput);
  const size_t dl = std::min<size_t>(m.Dl(), kMaxDataLength);
  bool ok = WriteAll(slot->fd, m.dataBuf.data(), dl);
  // A data record gets its line end here; program bytes are written just as they came.
  if (ok && m.Dc() == device::kData) {
    static constexpr uint8_t kCrLf[] = {'\r', '\n'};
    ok = WriteAll(slot->fd, kCrLf, 2);
  }
  // Stays set even if later writes succeed, so Finish will not put a staged file with a gap in
  // place.
  if (!ok) slot->failed = true;
  m.Status(ok ? status::kOk : status::kIoError);
}

void MiniDiskDevice::Read(Message& m) {
  Slot* slot = Find(m.Lun());
  if (!slot) return m.Status(status::kNotOpen);
  // Tests a bit, not equality: input (0x40) and update (0xC0) both carry it, append (0) and output
  // (0x80) do not.
  if (!(slot->mode & mode::kInput)) return m.Status(status::kNotForInput);
  const size_t bl = std::min<size_t>(m.Bl(), kDataBufSize);
  size_t n = 0;
  bool readAny = false;
  if (m.Dc() == device::kProgram) {
    ssize_t got = ReadSome(slot->fd, m.dataBuf.data(), bl);
    n = got > 0 ? static_cast<size_t>(got) : 0;
    readAny = n > 0;
  } else {
    // Reading one byte at a time leaves the file position just after the line feed, where the next
    // record starts. A line longer than BL goes on in the next read, and a last line without a
    // line feed still counts as a record.
    uint8_t c = 0;
    while (n < bl && ReadSome(slot->fd, &c, 1) == 1) {
      // Set by the line end as well, so an empty line is answered as a record of length 0 and not
      // as the end of the file.
      readAny = true;
      if (c == '\n') break;
      if (c != '\r') m.dataBuf[n++] = c;
    }
  }
  m.returnData = static_cast<uint16_t>(n);
  m.returnStatus = readAny ? status::kOk : status::kEndOfFile;
}

void MiniDiskDevice::FileStatus(Message& m) {
  Slot* slot = Find(m.Lun());
  if (!slot) return m.Status(status::kNotOpen);
  if (m.Bl() == 0) return m.Status(status::kSizeError);
  struct stat st {};
  off_t pos = ::lseek(slot->fd, 0, SEEK_CUR);
  // Reads keep no bytes back, so the handle's position is exactly how far the handheld has come.
  // If the position or the size cannot be found out, the file is reported as at its end.
  bool atEnd = fstat(slot->fd, &st) != 0 || pos < 0 || pos >= st.st_size;
  m.dataBuf[0] = OpenFileFlags(atEnd);
  m.returnData = 1;
  m.returnStatus = status::kOk;
}

}  // namespace vexil::lbserv
