// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/disk/disk_device.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "common/vexil/ascii.h"
#include "common/vexil/error.h"
#include "common/vexil/save_files.h"
#include "server/disk/disk_catalog.h"
#include "server/disk/disk_commands.h"
#include "server/disk/disk_programs.h"
#include "server/disk/program_files.h"
#include "server/file_names.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

// A name the PC can open: no NUL byte, and a file-name part that is neither empty nor a folder.
bool UsableName(const std::string& s) {
  // The system's file calls take C strings, so a NUL would make them open a shorter name than the
  // one checked here.
  if (s.find('\0') != std::string::npos) return false;
  const std::string file = TrimBlanks(SplitDeviceName(s).file);
  return !file.empty() && file != "." && file != "..";
}

// "*" and "?" select files in a catalog; a file named with them could never be told apart.
bool HasWildcard(const std::string& s) {
  return SplitDeviceName(s).file.find_first_of("*?") != std::string::npos;
}

// Sends the length word and the bytes but no status, which the caller must send afterwards. The
// length has 16 bits, so data must stay below 65536 bytes.
void SendData(MessageLink& msg, const std::vector<uint8_t>& data) {
  msg.SendWordTraced(static_cast<uint16_t>(data.size()));
  for (uint8_t b : data)
    msg.SendTraced(b);
}

// Takes exactly the DL bytes of the message. A handler calls either this or SkipData before its
// first reply byte, not both.
std::vector<uint8_t> ReceiveData(MessageLink& msg) {
  std::vector<uint8_t> data(msg.Pab().DL);
  for (uint8_t& b : data)
    b = msg.ReceiveTraced();
  return data;
}

// A save may replace only what a plain write could change: no write-protected file. (A folder in
// the way fails at the close, where the move is refused.)
bool Replaceable(const std::string& path) {
  // A rename needs write permission for the folder, not for the file it replaces, so without this
  // check a staged save would overwrite a write-protected file.
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (!fs::exists(st) || fs::is_directory(st)) return true;
  return ::access(path.c_str(), W_OK) == 0;
}

// For clean-up while another result is being reported; a failure here must not hide that one.
void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Device codes other than the data device count as internal whatever the mode says.
RecordFormat FormatOf(const PAB& p, const TInfo& info) {
  return {(info.Mode & mode::kInternal) || p.DC != device::kData,
          (info.Mode & mode::kRelative) != 0};
}

}  // namespace

DiskDevice::DiskDevice(ServerContext& context) : context_(context), folders_(context) {}

DiskDevice::~DiskDevice() {
  // An exception that left a destructor would end the program.
  try {
    CloseAll();
  } catch (...) {
    // Closing at the end can fail only for a file system already gone; nothing is left to do.
  }
}

// Each handler takes or skips the message's data and sends its own reply. The default case touches
// neither, which is what Served::unsupported promises the server.
Served DiskDevice::Serve(MessageLink& msg) {
  const PAB& p = msg.Pab();
  switch (p.CC) {
    case command::kOpen:
      Open(msg);
      return Served::reply;
    case command::kClose:
      Close(msg);
      return Served::reply;
    case command::kDelete:
      DeleteOpen(msg);
      return Served::reply;
    case command::kRead:
      // Numbered files of the data device are read record by record. LUN 0 and the other device
      // codes are read in plain blocks of up to BL bytes.
      if (p.DC == device::kData && p.LUN != 0) {
        ReadOneRecord(msg);
      } else {
        ReadWhole(msg);
      }
      return Served::reply;
    case command::kWrite:
      Write(msg);
      return Served::reply;
    case command::disk::kRestore:
      Restore(msg);
      return Served::reply;
    case command::disk::kDeleteByName:
      DeleteByName(msg);
      return Served::reply;
    case command::kStatus:
      FileStatus(msg);
      return Served::reply;
    case command::disk::kVerify:
      Verify(msg);
      return Served::reply;
    case command::disk::kNothing:
      msg.SkipData();
      msg.ReplyOk();
      return Served::reply;
    case command::kCloseAll:  // a restore, answered, then the silent end
      Restore(msg);
      return Served::silent;
    default:
      return Served::unsupported;
  }
}

void DiskDevice::CloseAll() {
  files_.CloseAll();
}

// ---- open ----

void DiskDevice::Open(MessageLink& msg) {
  // Receives the open's data bytes, which Info() hands out below, so it has to come first.
  msg.GetOpenInfo();
  const PAB p = msg.Pab();
  const TInfo info = msg.Info();
  const std::string s = TrimBlanks(info.s);
  FInfo& e = files_[p.LUN];

  // The LUN already has a file, which stays open. An empty name makes this a mere question for the
  // record length and is answered with kOk; with a name it is a second open and refused. This
  // answer has 2 bytes ahead of the status, not 4 as below.
  if (e.IsFile()) {
    uint16_t recLen = info.RecLen;
    if (recLen == 0) recLen = DefaultRecordLength(*e.handle, p.LUN, e.format);
    msg.SendWordTraced(2);
    msg.SendWordTraced(recLen);
    msg.SendTraced(s.empty() ? status::kOk : status::kAlreadyOpen);
    return;
  }
  // Drops a command channel or catalog left on this LUN, so an open without a close in between
  // simply replaces it.
  files_.Release(e);

  // Directory verbs and "LOADED" are compared in upper case further down, so the name is converted
  // once here.
  const std::string name = UpperAscii(s);
  OpenAnswer a;
  if (name.empty() || p.LUN == 255) {
    a = OpenCommandChannel(e, p, info, name);
  } else if (name.front() == '$') {
    a = OpenCatalog(e, p, info, name.substr(1));
  } else {
    a = OpenFile(e, p, info, name);
  }
  // A refused open names the default record length.
  if (a.status != status::kOk && a.recLen == 0) a.recLen = 256;
  msg.SendWordTraced(4);
  msg.SendWordTraced(a.recLen);
  msg.SendWordTraced(a.count);
  msg.SendTraced(a.status);
}

DiskDevice::OpenAnswer DiskDevice::OpenCommandChannel(FInfo& e, const PAB& p, const TInfo& info,
                                                      const std::string& commands) {
  OpenAnswer a{info.RecLen == 0 ? uint16_t{256} : info.RecLen};
  // The channel is set up before the commands run, so it stays open for later writes even when one
  // of them fails.
  files_.MakeCommand(e, a.recLen);
  if (p.LUN == 255 && !commands.empty())
    a.status = RunDirectoryCommands(commands, folders_.Current(), folders_.Fence(), Keeper());
  return a;
}

DiskDevice::OpenAnswer DiskDevice::OpenCatalog(FInfo& e, const PAB& p, const TInfo& info,
                                               const std::string& pattern) {
  OpenAnswer a{info.RecLen};
  if (!(info.Mode & mode::kInput)) {
    a.status = status::kBadMode;
    return a;
  }
  const std::filesystem::path& current = folders_.Current();
  // The pattern is checked for NUL before it is used as a path. A folder that does not exist is
  // not refused: it opens as an empty catalog.
  const auto folder = pattern.find('\0') == std::string::npos
                          ? CatalogFolder(pattern, current)
                          : std::optional<std::filesystem::path>();
  if (pattern.find('\0') != std::string::npos || (folder && !folders_.Fence().Allows(*folder))) {
    a.status = status::kCannotOpen;
    return a;
  }
  files_.MakeCatalog(e, BuildCatalog(pattern, current));
  if (p.LUN == 0) {
    // On LUN 0 the catalog is loaded as a program, so the record length is the size of the whole
    // program. The cap on entries keeps it within 16 bits: 1985 entries give 65516 bytes.
    a.recLen = static_cast<uint16_t>(CatalogProgramSize(files_.Catalog().entries.size()));
  } else if (a.recLen == 0) {
    a.recLen = 256;
  }
  e.reclen = a.recLen;
  e.format = FormatOf(p, info);
  return a;
}

std::string DiskDevice::EditorFileName() {
  WindowRole& window = context_.window;
  std::string name = window.ActivePageFileName();
  // A page without a file name is saved first, which may give it one. If the name is still empty,
  // OpenFile refuses it through UsableName.
  if (name.empty()) {
    window.SaveActivePage();
    name = window.ActivePageFileName();
  }
  return name;
}

DiskDevice::OpenAnswer DiskDevice::OpenFile(FInfo& e, const PAB& p, const TInfo& info,
                                            std::string s) {
  OpenAnswer a{info.RecLen};
  // The editor's file is the user's choice, not the handheld's: it may lie anywhere.
  const bool outside = s == "LOADED";
  if (outside) s = EditorFileName();

  std::string path;
  const uint8_t access = info.Mode & mode::kAccessMask;
  // A name with wildcards may still be opened for INPUT, since that creates nothing.
  if (!UsableName(s) || (access != mode::kInput && HasWildcard(s))) {
    a.status = status::kCannotOpen;
    return a;
  }
  a.status = ResolveFile(p, info, s, outside, path);
  if (a.status != status::kOk) return a;

  // The entry is built on the side and handed to files_ at the very end, so a refused open leaves
  // the LUN free.
  FInfo file;
  // A program save on LUN 0 is written to a temporary file and moved into place by Close, so the
  // old program survives a save that breaks off.
  const bool staged = p.LUN == 0 && access == mode::kOutput;
  std::optional<DiskFile> handle = OpenHandle(path, access, staged, file.staging);
  if (!handle) {
    a.status = status::kCannotOpen;
    return a;
  }
  file.name = path;
  file.access = access == mode::kInput    ? FileAccess::input
                : access == mode::kOutput ? FileAccess::output
                                          : FileAccess::update;
  file.format = FormatOf(p, info);
  // Measured before an APPEND moves to the end: measuring goes back to the start.
  if (a.recLen == 0) a.recLen = DefaultRecordLength(*handle, p.LUN, file.format);
  file.reclen = a.recLen;
  if (access == mode::kAppend) {
    const uint64_t size = handle->Size();
    handle->Seek(size);
    // Tells how many full records the file already holds: 1000 bytes with a record length of 256
    // give 3. Larger counts stop at 65535, the most the word can carry.
    a.count = static_cast<uint16_t>(std::min<uint64_t>(size / a.recLen, 0xFFFF));
  }
  file.handle = std::move(handle);
  files_.MakeFile(e, std::move(file));
  return a;
}

std::optional<DiskFile> DiskDevice::OpenHandle(const std::string& path, uint8_t access, bool staged,
                                               std::string& staging) const {
  if (staged) {
    // The save goes to the file a link points to; renaming onto the link would replace the link
    // itself. The temporary file lies in the same folder as that file because a rename cannot
    // cross file systems.
    const std::string real = ThroughLinks(path);
    if (!Replaceable(real)) return std::nullopt;
    staging = TemporaryBeside(real);
    return DiskFile::CreateNew(staging);
  }
  const DiskOpenMode how = access == mode::kInput    ? DiskOpenMode::read
                           : access == mode::kOutput ? DiskOpenMode::create
                                                     : DiskOpenMode::readWrite;
  // An OUTPUT open empties the file where it stands.
  if (how == DiskOpenMode::create) folders_.KeepVersion(path, Replacement::kInPlace);
  return DiskFile::Open(path, how);
}

uint8_t DiskDevice::ResolveFile(const PAB& p, const TInfo& info, const std::string& s, bool outside,
                                std::string& path) {
  const Model model = context_.options.model;
  const uint8_t access = info.Mode & mode::kAccessMask;
  // Program loads with one of these extensions find their file in their own way and skip the
  // default extensions below.
  if (p.LUN == 0 && access == mode::kInput && IsProgramLoadExtension(ExtensionOf(s)))
    return ResolveProgramLoad(folders_, s, outside, path);

  // The first case that fits wins, so the order matters. On the data device, LUN 0 takes the
  // DataLun0 extension even for an internal file, while LUN 3 takes Internal or Other depending on
  // the mode.
  std::string_view ext;
  if (p.DC != device::kData && (info.Mode & mode::kOutput)) {
    ext = DefaultExtension(ExtSituation::ProgramOutput, model);
  } else if (p.DC == device::kData && p.LUN == 0) {
    ext = DefaultExtension(ExtSituation::DataLun0, model);
  } else if ((info.Mode & mode::kInternal) || p.DC != device::kData) {
    ext = DefaultExtension(ExtSituation::Internal, model);
  } else {
    ext = DefaultExtension(ExtSituation::Other, model);
  }
  const std::string name = AddDefaultExt(s, ext);
  bool found = false;
  std::string where;
  // A mode with the output bit does not search for an existing file but goes straight to the
  // target path. Other modes use the target only when the search finds nothing.
  if (!(info.Mode & mode::kOutput)) where = folders_.Find(name, &found, outside);
  path = found ? where : folders_.Target(name, outside);
  return path.empty() ? status::kCannotOpen : status::kOk;
}

// ---- close and delete ----

void DiskDevice::Close(MessageLink& msg) {
  msg.SkipData();
  const PAB p = msg.Pab();
  FInfo& e = files_[p.LUN];
  if (e.kind == EntryKind::command || e.kind == EntryKind::catalog) {
    files_.Release(e);
    msg.ReplyOk();
    return;
  }
  if (!e.IsFile()) {
    msg.ReplyStatus(status::kNotOpen);
    return;
  }
  // The entry is taken out of the table first, so the LUN is free again even if closing or
  // installing throws.
  FInfo done = files_.TakeFile(e);
  try {
    done.handle->Close();
  } catch (...) {
    // The save is incomplete, so its temporary file goes and the file under the real name stays
    // untouched.
    if (!done.staging.empty()) RemoveQuietly(done.staging);
    throw;
  }
  // Installing comes after the handle is closed, when all bytes are written, and before the source
  // is recreated, which needs the finished program under its real name.
  if (!done.staging.empty()) InstallSave(done);
  if (done.access == FileAccess::output &&
      RecreatesSource(ExtensionOf(done.name), p.LUN, context_.options))
    RecreateSource(folders_, done.name, p);
  msg.ReplyOk();
}

// The function holds a pointer to this device, so it must not outlive it. Here it is passed to
// RunDirectoryCommands for the length of one call.
std::function<void(const fs::path&)> DiskDevice::Keeper() const {
  return [this](const fs::path& p) { folders_.KeepVersion(p, Replacement::kByRename); };
}

// Keeps the old version, gives the temporary file its permissions and then renames it over the old
// file. Permissions come before the rename, so the new file does not appear under its name without
// them. A failed rename removes the temporary file and throws, so Close does not answer OK.
void DiskDevice::InstallSave(const FInfo& done) const {
  folders_.KeepVersion(done.name, Replacement::kByRename);
  const std::string real = ThroughLinks(done.name);
  TakePermissions(done.staging, real);
  std::error_code ec;
  fs::rename(done.staging, real, ec);
  if (ec) {
    RemoveQuietly(done.staging);
    throw Error("Cannot save " + done.name + ": " + ec.message());
  }
}

void DiskDevice::DeleteOpen(MessageLink& msg) {
  msg.SkipData();
  FInfo& e = files_[msg.Pab().LUN];
  if (!e.IsFile()) {
    msg.ReplyStatus(status::kNotOpen);
    return;
  }
  FInfo done = files_.TakeFile(e);
  try {
    done.handle->Close();
  } catch (const Error&) {
    // The file goes anyway.
  }
  // For a staged save two files may be involved: the temporary one goes here, and an older file
  // under the real name is deleted below.
  if (!done.staging.empty()) RemoveQuietly(done.staging);
  std::error_code ec;
  // Looks at a link itself, because fs::remove also deletes the link and not its target.
  const bool exists = fs::exists(fs::symlink_status(done.name, ec));
  if (exists) folders_.KeepVersion(done.name, Replacement::kByRename);
  const bool removed = exists && fs::remove(done.name, ec) && !ec;
  // A program save that never reached its file has nothing more to delete.
  const bool ok = removed || (!exists && !done.staging.empty());
  msg.ReplyStatus(ok ? status::kOk : status::kFileCommandFailed);
}

void DiskDevice::DeleteByName(MessageLink& msg) {
  const std::vector<uint8_t> data = ReceiveData(msg);
  const std::string name = TrimBlanks(std::string(data.begin(), data.end()));
  uint8_t st = status::kFileCommandFailed;
  if (!name.empty() && name.find('\0') == std::string::npos) {
    std::error_code ec;
    bool found = false;
    // Files are searched first. Only when none is found may the name mean a folder, and fs::remove
    // takes that only when it is empty.
    std::string path = folders_.Find(name, &found);
    if (!found) {
      auto folder = ResolveExistingPath(LocalPath(name, folders_.Current()));
      path = folder && fs::is_directory(*folder, ec) ? folder->string() : std::string();
    }
    if (!path.empty() && folders_.Fence().Allows(path, false)) {
      folders_.KeepVersion(path, Replacement::kByRename);
      if (fs::remove(path, ec) && !ec) st = status::kOk;
    }
  }
  msg.ReplyStatus(st);
}

// ---- reads, writes and positions ----

void DiskDevice::ReadWhole(MessageLink& msg) {
  msg.SkipData();
  const PAB& p = msg.Pab();
  FInfo& e = files_[p.LUN];
  if (e.kind == EntryKind::catalog) {
    // Like a file: at most BL bytes a read, the next read goes on behind them.
    CatalogCursor& catalog = files_.Catalog();
    // Built anew for each read from the same entries, so the bytes are identical and the offset in
    // catalog.sent stays valid. With three entries (110 bytes) and a BL of 80, the reads return
    // 80, then 30, then 0 bytes.
    const std::vector<uint8_t> program = CatalogProgram(catalog.entries);
    const size_t from = std::min(catalog.sent, program.size());
    const size_t n = std::min<size_t>(p.BL, program.size() - from);
    catalog.sent = from + n;
    SendData(msg, std::vector<uint8_t>(program.begin() + static_cast<std::ptrdiff_t>(from),
                                       program.begin() + static_cast<std::ptrdiff_t>(from + n)));
    msg.SendTraced(status::kOk);
    return;
  }
  if (!e.IsFile()) {
    msg.ReplyStatus(status::kNotOpen);
    return;
  }
  DiskFile& f = *e.handle;
  const uint64_t size = f.Size();
  // Sizes are unsigned, so a position behind the end must be caught before subtracting. At the end
  // of the file the answer is a length of 0 with kOk, not an end-of-file status.
  const uint64_t left = f.Position() < size ? size - f.Position() : 0;
  SendData(msg, f.Read(static_cast<size_t>(std::min<uint64_t>(p.BL, left))));
  msg.SendTraced(status::kOk);
}

void DiskDevice::ReadOneRecord(MessageLink& msg) {
  msg.SkipData();
  const PAB& p = msg.Pab();
  FInfo& e = files_[p.LUN];
  if (e.kind == EntryKind::catalog) {
    CatalogCursor& catalog = files_.Catalog();
    if (catalog.AtEnd()) {
      msg.ReplyStatus(status::kEndOfFile);
      return;
    }
    const std::string line = CatalogLine(catalog.entries[static_cast<size_t>(catalog.pos++)]);
    if (line.size() > p.BL) {
      msg.ReplyStatus(status::kSizeError);
      return;
    }
    SendData(msg, std::vector<uint8_t>(line.begin(), line.end()));
    msg.SendTraced(status::kOk);
    return;
  }
  if (!e.IsFile()) {
    msg.ReplyStatus(status::kNotOpen);
    return;
  }
  DiskFile& f = *e.handle;
  // Widened before multiplying, so a large record number cannot overflow: record 300 with a BL of
  // 256 starts at 76800, beyond 16 bits.
  const uint64_t start = uint64_t{p.RN} * p.BL;
  if (e.format.relative) f.Seek(start);
  RecordRead r = ReadRecord(f, e.format, p.BL);
  // Only the end of the file is answered without data. Any other status goes out behind the bytes
  // that were read.
  if (r.status == status::kEndOfFile) {
    msg.ReplyStatus(r.status);
    return;
  }
  if (!e.format.internal) e.s.assign(r.data.begin(), r.data.end());
  // Leaves the file at the next record edge however much of the record was read: record 3 with a
  // BL of 64 starts at 192 and leaves the position at 256.
  if (e.format.relative) f.Seek(start + p.BL);
  SendData(msg, r.data);
  msg.SendTraced(r.status);
}

void DiskDevice::Write(MessageLink& msg) {
  const PAB& p = msg.Pab();
  FInfo& e = files_[p.LUN];
  if (e.IsFile()) {
    // The data is received before any check, since a refusal may be sent only once all DL bytes
    // are in.
    const std::vector<uint8_t> data = ReceiveData(msg);
    // A file opened for INPUT is read-only: the mode is wrong, the other files stay open.
    if (e.access == FileAccess::input) {
      msg.ReplyStatus(status::kBadMode);
      return;
    }
    DiskFile& f = *e.handle;
    if (e.format.relative) {
      const uint64_t start = uint64_t{p.RN} * p.BL;
      // A record may be written at most directly after the last one.
      if (start > f.Size()) {
        msg.ReplyStatus(status::kEndOfFile);
        return;
      }
      f.Seek(start);
    }
    // A record that does not fit (disk full, a file-size limit) must not be left half written:
    // the next read would take the rest of the file as its end.
    const uint64_t before = f.Size();
    const uint64_t at = f.Position();
    try {
      f.Write(RecordBytes(e.format, data, p.BL));
    } catch (const Error&) {
      try {
        if (f.Size() > before) f.Truncate(before);
      } catch (const Error&) {
        // The first failure is the one to report.
      }
      // Back to where the record began, so the same write can be tried again. The rethrow then
      // passes on the write's own exception, as the inner one has been dealt with by now.
      f.Seek(at);
      throw;
    }
    msg.ReplyOk();
    return;
  }
  if (e.kind == EntryKind::command) {
    const std::vector<uint8_t> data = ReceiveData(msg);
    // The arguments are upper-cased along with the verbs, so a folder made by MD gets an
    // upper-case name. Existing names are still found, as they match without regard to case.
    const std::string text = TrimBlanks(UpperAscii(std::string(data.begin(), data.end())));
    msg.ReplyStatus(RunDirectoryCommands(text, folders_.Current(), folders_.Fence(), Keeper()));
    return;
  }
  // What remains is a closed LUN or a catalog, which cannot be written; its data is dropped before
  // the reply.
  msg.SkipData();
  msg.ReplyStatus(status::kNotOpen);
}

void DiskDevice::Restore(MessageLink& msg) {
  msg.SkipData();
  // Only files can be restored; a catalog or command channel is answered as not open and keeps its
  // place.
  FInfo& e = files_[msg.Pab().LUN];
  if (!e.IsFile()) {
    msg.ReplyStatus(status::kNotOpen);
    return;
  }
  e.handle->Seek(0);
  msg.ReplyOk();
}

void DiskDevice::FileStatus(MessageLink& msg) {
  msg.SkipData();
  const PAB& p = msg.Pab();
  FInfo& e = files_[p.LUN];
  uint8_t flags = file_status::kNoFile;
  // LUN 0 asks about the unit as a whole, so the answer depends on the number of open files and
  // not on the entry for LUN 0.
  if (p.LUN == 0) {
    flags = files_.Count() > 0 ? file_status::kUnitZeroBusy : file_status::kUnitZeroIdle;
  } else if (e.kind == EntryKind::catalog) {
    const bool atEnd = files_.Catalog().AtEnd();
    flags = FileStatusFlags(e.format, false, atEnd);
  } else if (e.IsFile()) {
    // The end is tested at the record asked for: record 5 with a record length of 64 is tested at
    // 320. Moving the position does no harm, since relative reads and writes seek for themselves.
    if (e.format.relative) e.handle->Seek(uint64_t{p.RN} * e.reclen);
    flags = FileStatusFlags(e.format, e.access == FileAccess::output, e.handle->AtEnd());
  }
  // A LUN without a file or catalog is reported through the flags; the status is kOk in any case.
  msg.SendWordTraced(1);
  msg.SendTraced(flags);
  msg.SendTraced(status::kOk);
}

void DiskDevice::Verify(MessageLink& msg) {
  const PAB& p = msg.Pab();
  FInfo& e = files_[p.LUN];
  if (!e.IsFile()) {
    msg.SkipData();
    msg.ReplyStatus(status::kNotOpen);
    return;
  }
  WindowRole& window = context_.window;
  window.WriteStatusBar("Verifying...", false);
  DiskFile& f = *e.handle;
  uint8_t st = status::kOk;
  unsigned errors = 0;
  // With different sizes a comparison byte by byte would tell nothing, so the data is skipped and
  // only the size is reported.
  if (f.Size() != p.DL) {
    msg.SkipData();
    st = status::kSizeError;
  } else {
    // Runs on after a difference, both to count them all and because every DL byte must be
    // received before the reply. The comparison starts at the file's current position, and a byte
    // missing from the file counts as an error.
    for (unsigned i = 0; i < p.DL; ++i) {
      const uint8_t b = msg.ReceiveTraced();
      auto mine = f.ReadByte();
      if (!mine || *mine != b) {
        ++errors;
        st = status::kVerifyDiffers;
      }
    }
  }
  if (st == status::kOk) {
    window.WriteStatusBar("Verify ok!", true);
  } else if (st == status::kSizeError) {
    window.WriteStatusBar("Size Error!", true);
  } else {
    window.WriteStatusBar(std::to_string(errors) + " Byte Errors!", true);
  }
  msg.ReplyStatus(st);
}

}  // namespace vexil
