// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/lbserv/disk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/vexil/save_files.h"
#include "server/versions.h"

namespace vexil::lbserv {

namespace {

// Record length in bytes answered when the open request gives 0 and no first line sets a longer
// one.
constexpr uint16_t kDefaultRecLen = 80;

bool Denied(int err) {
  return err == EACCES || err == EPERM || err == EROFS;
}

// The access test before an output or update open: 0 to go on, else the status.
uint8_t AccessStatus(const std::string& name, int how) {
  // A missing name passes so that the later open can create it; a name whose folder is missing
  // passes too and fails at that open with kIoError.
  if (access(name.c_str(), how) == 0) return status::kOk;
  if (errno == ENOENT) return status::kOk;
  return Denied(errno) ? status::kAccessDenied : status::kIoError;
}

bool IsRegularFile(const std::string& name) {
  struct stat st {};
  return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& name) {
  struct stat st {};
  return stat(name.c_str(), &st) == 0;
}

uint16_t FileSize16(std::FILE* f) {
  struct stat st {};
  // Clamped, not truncated, to 16 bits: a file of 65536 bytes counts as 65535, where a plain cast
  // would give 0.
  if (fstat(fileno(f), &st) != 0) return 0;
  return static_cast<uint16_t>(std::min<off_t>(st.st_size, 0xFFFF));
}

// Length of a text file's first line (a CR before its LF is part of the line end); -1 when the
// first line ends at the end of the file without a line end, 0 for an empty file. Rewinds.
long FirstLineLength(std::FILE* f) {
  long n = 0;
  bool cr = false;
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n' && c != '\0') {
    // A CR is held back until the next character is known. "AB\r\n" gives 2, since the CR belongs
    // to the line end; "A\rB\n" gives 3, since there it is data.
    if (cr) ++n;
    cr = c == '\r';
    if (!cr) ++n;
  }
  if (cr && c != '\n') ++n;
  std::rewind(f);
  if (c == EOF) return n == 0 ? 0 : -1;
  return n;
}

// Record length of a file opened as an existing file, or -1 when its first line has no end.
long ExistingRecLen(std::FILE* f, bool binary, uint16_t requested) {
  if (binary) return std::max(requested, FileSize16(f));
  long first = FirstLineLength(f);
  if (first < 0) return -1;
  if (first == 0 || (first < kDefaultRecLen && requested == 0)) first = kDefaultRecLen;
  return std::max<long>(requested, first);
}

}  // namespace

// Each branch leaves its answer in m. The flags byte is a reference to the caller's, so
// kFlagFilesOpen is seen outside this class as well.
void DiskDevice::Handle(Message& m) {
  switch (m.Cc()) {
    case command::kOpen:
      return Open(m);
    case command::kClose:
      return Close(m);
    case command::kRead:
      return Read(m);
    case command::kWrite:
      return Write(m);
    case command::disk::kDeleteByName:
      return Delete(m);
    case command::kStatus:
      return FileStatus(m);
    case command::kEcho:
      return m.Status(status::kEcho);
    case command::disk::kVerify:
      if (m.Dc() == device::kProgram) return Verify(m);
      return m.Status(status::kNotSupported);
    case command::kNoReply:
      return m.Status(kNoReplyStatus);
    case command::kCloseAll:
      if (flags_ & kFlagFilesOpen) CloseAll();
      return m.Status(kNoReplyStatus);
    default:
      return m.Status(status::kNotSupported);
  }
}

DiskDevice::Slot* DiskDevice::Find(uint8_t lun) {
  for (Slot& s : slots_) {
    // The InUse test matters for LUN 0: a free slot has luno 0, and its low byte would match.
    if (s.InUse() && (s.luno & 0xFF) == lun) return &s;
  }
  return nullptr;
}

uint8_t DiskDevice::Finish(Slot& slot) {
  // Released from the FilePtr so that fclose's result can be seen; the deleter would drop it, and
  // buffered bytes may fail to reach the disk only here.
  const bool closed = !slot.fp || std::fclose(slot.fp.release()) == 0;
  if (slot.staging.empty()) return status::kOk;
  const std::string staging = std::move(slot.staging);
  // Emptying the name makes a second call do nothing, which Close relies on: it calls Finish for
  // the status, then Free, which calls Finish again.
  slot.staging.clear();
  if (!closed || slot.failed) {
    ::unlink(staging.c_str());
    return status::kIoError;
  }
  KeepVersion(slot.fna, Replacement::kByRename, VersionLimits{});
  return ReplaceWith(staging, slot.fna) ? status::kOk : status::kIoError;
}

void DiskDevice::Free(Slot& slot) {
  Finish(slot);
  slot.fna.clear();
  slot.luno = 0;
  slot.modes = 0;
  slot.failed = false;
  // luno was cleared above, so this slot already counts as free and the flag drops with the last
  // open file.
  if (std::none_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.InUse(); }))
    flags_ &= static_cast<uint8_t>(~kFlagFilesOpen);
}

void DiskDevice::CloseAll() {
  for (Slot& s : slots_) {
    if (s.InUse()) Free(s);
  }
  flags_ &= static_cast<uint8_t>(~kFlagFilesOpen);
}

void DiskDevice::Open(Message& m) {
  auto freeSlot =
      std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.InUse(); });
  // Tested before the duplicate LUN: with five files open, a repeated open answers kNoFreeSlot,
  // not kAlreadyOpen.
  if (freeSlot == slots_.end()) return m.Status(status::kNoFreeSlot);
  if (Find(m.Lun())) return m.Status(status::kAlreadyOpen);

  const std::string name = m.CText(3);
  const uint8_t mode = m.OpenInfo().Mode;
  const uint16_t requested = m.OpenInfo().RecLen;
  const bool binary = m.Dc() == device::kProgram;
  if (mode & mode::kRelative) return m.Status(status::kRelativeUnsupported);
  if (mode & mode::kInternal) return m.Status(status::kInternalUnsupported);
  const uint8_t openMode = mode & mode::kAccessMask;
  if (openMode == 0) return m.Status(status::kModeZero);
  // A name outside is refused as the system refuses one it may not reach.
  if (!fence_.Allows(name))
    return m.Status(openMode == mode::kInput ? status::kCannotOpen : status::kAccessDenied);

  // File and names stay in locals until all checks have passed. An early return closes the file
  // through FilePtr and leaves the slot free.
  FilePtr fp;
  std::string staging;
  long recLen = 0;
  uint8_t modes = openMode | (binary ? kModesBinary : 0);
  if (openMode == mode::kInput) {
    if (!IsRegularFile(name)) return m.Status(status::kCannotOpen);
    fp.reset(std::fopen(name.c_str(), "rb"));
    if (!fp) return m.Status(status::kCannotOpen);
    recLen = ExistingRecLen(fp.get(), binary, requested);
    if (recLen < 0) return m.Status(status::kIoError);
  } else if (openMode == mode::kOutput) {
    if (uint8_t st = AccessStatus(name, W_OK)) return m.Status(st);
    // Only a file can take the place of what is there.
    if (Exists(name) && !IsRegularFile(name)) return m.Status(status::kIoError);
    staging = TemporaryBeside(name);
    // The "x" makes fopen fail if the temporary name already exists. The target itself stays
    // untouched until Finish replaces it.
    fp.reset(std::fopen(staging.c_str(), "wbx"));
    if (!fp) return m.Status(status::kIoError);
    recLen = requested ? requested : kDefaultRecLen;
  } else {
    if (uint8_t st = AccessStatus(name, R_OK | W_OK)) return m.Status(st);
    if (Exists(name)) {
      fp.reset(std::fopen(name.c_str(), "r+b"));
      if (!fp) return m.Status(status::kIoError);
      recLen = ExistingRecLen(fp.get(), binary, requested);
      if (recLen < 0) return m.Status(status::kIoError);
      // Tells the first Write to switch to a staged file. A file created below lacks this bit and
      // is written directly.
      modes |= kModesExisting;
    } else {
      fp.reset(std::fopen(name.c_str(), "w+b"));
      if (!fp) return m.Status(status::kIoError);
      recLen = requested ? requested : kDefaultRecLen;
    }
  }

  // LUN 5 is stored as 0xFF05; the high byte is what InUse tests.
  freeSlot->luno = static_cast<uint16_t>(0xFF00 | m.Lun());
  freeSlot->modes = modes;
  freeSlot->fna = name;
  freeSlot->fp = std::move(fp);
  freeSlot->staging = std::move(staging);
  m.OpenReply(static_cast<uint16_t>(std::min<long>(recLen, 0xFFFF)));
  flags_ |= kFlagFilesOpen;
}

void DiskDevice::Close(Message& m) {
  Slot* slot = (flags_ & kFlagFilesOpen) ? Find(m.Lun()) : nullptr;
  if (!slot) return m.Status(status::kNotOpen);
  // The status has to be taken here, because Free discards what Finish returns.
  const uint8_t st = Finish(*slot);
  Free(*slot);
  m.Status(st);
}

void DiskDevice::Write(Message& m) {
  Slot* slot = Find(m.Lun());
  if (!slot) return m.Status(status::kNotOpen);
  // A slot opened for update goes one way: after a Read it refuses Write, and after a Write it
  // refuses Read.
  if (!(slot->modes & mode::kOutput) || (slot->modes & kModesRead))
    return m.Status(status::kNotForOutput);
  if ((slot->modes & kModesExisting) && !(slot->modes & kModesWritten)) {
    // Updating an existing file rewrites it from its start, into a file that takes its place at
    // the close.
    slot->fp.reset();
    slot->staging = TemporaryBeside(slot->fna);
    slot->fp.reset(std::fopen(slot->staging.c_str(), "w+bx"));
    if (!slot->fp) slot->staging.clear();
  }
  // Set even when the staged file could not be opened, so later writes don't try again: they find
  // no file and answer kIoError, and the old file stays as it was.
  slot->modes |= kModesWritten;
  if (!slot->fp) return m.Status(status::kIoError);
  std::string record;
  if (m.Dc() == device::kData) {
    record = m.CText() + "\r\n";
  } else {
    record.assign(m.dataBuf.begin(), m.dataBuf.begin() + std::min<size_t>(m.Dl(), kMaxDataLength));
  }
  bool ok = std::fwrite(record.data(), 1, record.size(), slot->fp.get()) == record.size();
  // Flushed per record so that a full disk shows in this reply. The flush stands before "&& ok" so
  // that it runs after a short write too.
  ok = std::fflush(slot->fp.get()) == 0 && ok;
  // Stays set although later records succeed; Finish then deletes the staged file instead of
  // installing one with a gap.
  if (!ok) slot->failed = true;
  m.Status(ok ? status::kOk : status::kIoError);
}

void DiskDevice::Read(Message& m) {
  Slot* slot = Find(m.Lun());
  if (!slot) return m.Status(status::kNotOpen);
  if (!(slot->modes & mode::kInput) || (slot->modes & kModesWritten))
    return m.Status(status::kNotForInput);
  slot->modes |= kModesRead;
  std::FILE* f = slot->fp.get();
  if (!f) return m.Status(status::kIoError);
  // The reply is built in the data buffer, so it can never be longer than that.
  const size_t bl = std::min<size_t>(m.Bl(), kDataBufSize);
  size_t n = 0;
  uint8_t st = 0;
  if (m.Dc() == device::kProgram) {
    // A short count, even 0 at the end of the file, comes back with status 0; only the text branch
    // reports kEndOfFile.
    n = std::fread(m.dataBuf.data(), 1, bl, f);
  } else {
    for (;;) {
      int c = std::fgetc(f);
      if (c == EOF) {
        // Characters of a last line without an end are still returned, together with this status.
        st = status::kEndOfFile;
        break;
      }
      if (c == '\n' || c == '\0') break;
      if (c == '\r') {
        int next = std::fgetc(f);
        if (next == '\n') break;
        // A CR not followed by LF is data: the character after it goes back for the next round,
        // and the CR is stored below.
        if (next != EOF) std::ungetc(next, f);
      }
      // Tested after the line ends, so a line that just fits is not cut. With bl 3, "ABC\r\n"
      // returns ABC with status 0, and "ABCD\n" returns ABC with kCut.
      if (n == bl) {
        // Longer than the buffer: cut, and skip the rest of the line.
        while (c != EOF && c != '\n' && c != '\0')
          c = std::fgetc(f);
        st = status::kCut;
        break;
      }
      m.dataBuf[n++] = static_cast<uint8_t>(c);
    }
  }
  m.returnData = static_cast<uint16_t>(n);
  m.returnStatus = st;
}

void DiskDevice::Delete(Message& m) {
  const std::string name = m.CText();
  if (!fence_.Allows(name, false)) return m.Status(status::kDeleteDenied);
  KeepVersion(name, Replacement::kByRename, VersionLimits{});
  if (std::remove(name.c_str()) == 0) return m.Status(status::kOk);
  // Failures other than missing permission, such as a name that does not exist, answer
  // kCannotOpen.
  m.Status(Denied(errno) ? status::kDeleteDenied : status::kCannotOpen);
}

void DiskDevice::FileStatus(Message& m) {
  Slot* slot = Find(m.Lun());
  if (!slot) {
    // LUN 0 without an open slot is a valid question and gets a one-byte answer; other LUNs must
    // be open.
    if (m.Lun() != 0) return m.Status(status::kNotOpen);
    m.dataBuf[0] = kNoFileFlags;
    m.returnData = 1;
    m.returnStatus = status::kOk;
    return;
  }
  if (m.Bl() == 0) return m.Status(status::kSizeError);
  bool atEnd = true;
  if (std::FILE* f = slot->fp.get()) {
    int c = std::fgetc(f);
    atEnd = c == EOF;
    // Peeking must not move the read position, so the character is put back; clearerr then drops
    // the end-of-file mark the peek may have set.
    if (!atEnd) std::ungetc(c, f);
    std::clearerr(f);
  }
  m.dataBuf[0] = OpenFileFlags(atEnd);
  m.returnData = 1;
  m.returnStatus = status::kOk;
}

void DiskDevice::Verify(Message& m) {
  Slot* slot = Find(m.Lun());
  if (!slot) return m.Status(status::kNotOpen);
  if (!(slot->modes & mode::kInput)) return m.Status(status::kNotForInput);
  std::FILE* f = slot->fp.get();
  if (!f) return m.Status(status::kIoError);
  // Compares from the first byte, wherever earlier reads stopped, and leaves the position moved.
  std::rewind(f);
  const size_t dl = std::min<size_t>(m.Dl(), kMaxDataLength);
  for (size_t i = 0; i < dl; ++i) {
    int c = std::fgetc(f);
    if (c == EOF) return m.Status(status::kCut);
    if (static_cast<uint8_t>(c) != m.dataBuf[i]) return m.Status(status::kVerifyDiffers);
  }
  // The lengths must match as well. Against data "ABC", a file "AB" answers kCut, "ABCD" answers
  // kVerifyDiffers and "ABC" answers kOk.
  m.Status(std::fgetc(f) == EOF ? status::kOk : status::kVerifyDiffers);
}

}  // namespace vexil::lbserv
