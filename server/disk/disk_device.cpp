#include "server/disk/disk_device.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "common/vexil/error.h"
#include "common/vexil/save_files.h"
#include "convert/converters.h"
#include "convert/format.h"
#include "server/disk/disk_catalog.h"
#include "server/disk/disk_commands.h"
#include "server/disk/program_files.h"
#include "server/file_names.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

bool EqualNoCase(const std::string& a, const std::string& b) {
  return UpperAscii(a) == UpperAscii(b);
}

// A name the PC can open: no NUL byte, and a file-name part that is neither empty nor a folder.
bool UsableName(const std::string& s) {
  if (s.find('\0') != std::string::npos) return false;
  const std::string file = TrimBlanks(SplitDeviceName(s).file);
  return !file.empty() && file != "." && file != "..";
}

// "*" and "?" select files in a catalog; a file named with them could never be told apart.
bool HasWildcard(const std::string& s) {
  return SplitDeviceName(s).file.find_first_of("*?") != std::string::npos;
}

RecordFormat Format(const FInfo& e) {
  return {e.internal, e.relative};
}

void SendData(MessageLink& msg, const std::vector<uint8_t>& data) {
  msg.SendWordTraced(static_cast<uint16_t>(data.size()));
  for (uint8_t b : data)
    msg.SendTraced(b);
}

std::vector<uint8_t> ReceiveData(MessageLink& msg) {
  std::vector<uint8_t> data(msg.Pab().DL);
  for (uint8_t& b : data)
    b = msg.ReceiveTraced();
  return data;
}

std::optional<fs::file_time_type> ModTime(const std::string& path) {
  std::error_code ec;
  auto t = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return t;
}

bool SamePath(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  const fs::path x = fs::weakly_canonical(fs::absolute(a, ec), ec);
  const fs::path y = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return EqualNoCase(x.string(), y.string());
}

// A save may replace only what a plain write could change: no write-protected file. (A folder in
// the way fails at the close, where the move is refused.)
bool Replaceable(const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (!fs::exists(st) || fs::is_directory(st)) return true;
  return ::access(path.c_str(), W_OK) == 0;
}

void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

DiskDevice::DiskDevice(ServerContext& context) : context_(context) {
  current_ = context.dir;
  served_ = RealPlace(current_);
  // What a server killed in the middle of a save left behind.
  RemoveStaleSaves(served_);
  for (std::string folder : context.redirection.AllFolders()) {
    std::replace(folder.begin(), folder.end(), '\\', '/');
    RemoveStaleSaves(served_ / folder);
  }
}

const FInfo& DiskDevice::Entry(uint8_t lun) const {
  static const FInfo kFree;
  const auto it = table_.find(lun);
  return it == table_.end() ? kFree : it->second;
}

DiskDevice::~DiskDevice() {
  try {
    CloseAll();
  } catch (...) {
    // Closing at the end can fail only for a file system already gone; nothing is left to do.
  }
}

ConversionEnv DiskDevice::Env() const {
  ConversionEnv env;
  env.options = context_.options;
  env.tokenFile = context_.tokenFile;
  WindowRole& window = context_.window;
  env.reportError = [&window](const ErrorRec& rec) { window.ReportConversionError(rec); };
  env.info = [&window](const std::string& s) { window.WriteStatusBar(s, true); };
  env.targetPath = [this](const std::string& bare) { return Target(bare); };
  return env;
}

Reach DiskDevice::Fence() const {
  WindowRole& window = context_.window;
  return {served_, &context_.redirection, current_,
          fenceDown_ || context_.options.allowOutsidePaths, [&window](const fs::path& place) {
            window.WriteStatusBar("Refused " + place.string() + ": outside the served folder",
                                  true);
          }};
}

std::string DiskDevice::Find(const std::string& name, bool* found) const {
  FoundFile f = FindFile(name, context_.redirection, current_);
  if (f.found && !Fence().Allows(f.path)) f = {};
  if (found) *found = f.found;
  return f.path;
}

std::string DiskDevice::Target(const std::string& name) const {
  // Judged before TargetPath creates any folder on the way.
  if (!Fence().Allows(PreviewTargetPath(name, context_.redirection, current_))) return {};
  return TargetPath(name, context_.redirection, current_);
}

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

void DiskDevice::ClearCatalog() {
  catalog_.clear();
  catalogPos_ = -1;
  catalogSent_ = 0;
}

void DiskDevice::Release(FInfo& e) {
  if (e.catalog) {
    ClearCatalog();
    --openCount_;
  }
  e = FInfo{};
}

FInfo DiskDevice::TakeFile(FInfo& e) {
  FInfo done = std::move(e);
  e = FInfo{};
  --openCount_;
  return done;
}

void DiskDevice::CloseAll() {
  std::optional<Error> failure;
  for (auto& [lun, e] : table_) {
    if (e.handle) {
      try {
        e.handle->Close();
      } catch (const Error& err) {
        if (!failure) failure = err;
      }
    }
    // An unfinished program save never replaces the earlier file.
    if (!e.staging.empty()) RemoveQuietly(e.staging);
  }
  table_.clear();
  ClearCatalog();
  openCount_ = 0;
  if (failure) throw *failure;
}

// ---- open ----

void DiskDevice::Open(MessageLink& msg) {
  msg.GetOpenInfo();
  const PAB p = msg.Pab();
  const TInfo info = msg.Info();
  std::string s = TrimBlanks(info.s);
  FInfo& e = table_[p.LUN];
  uint16_t recLen = info.RecLen;

  if (e.handle) {
    if (recLen == 0) recLen = DefaultRecordLength(*e.handle, p.LUN, Format(e));
    msg.SendWordTraced(2);
    msg.SendWordTraced(recLen);
    msg.SendTraced(s.empty() ? status::kOk : status::kAlreadyOpen);
    return;
  }
  Release(e);

  uint8_t st = status::kOk;
  uint16_t count = 0;
  s = UpperAscii(s);
  auto reply = [&] {
    msg.SendWordTraced(4);
    msg.SendWordTraced(recLen);
    msg.SendWordTraced(count);
    msg.SendTraced(st);
  };

  if (s.empty() || p.LUN == 255) {
    e.command = true;
    if (recLen == 0) recLen = 256;
    e.reclen = recLen;
    if (p.LUN == 255 && !s.empty()) st = RunDirectoryCommands(s, current_, Fence());
    reply();
    return;
  }
  if (s.front() == '$') {
    st = (info.Mode & mode::kInput) ? OpenCatalog(e, s.substr(1), p.LUN, recLen) : status::kBadMode;
    if (st == status::kOk) {
      e.internal = (info.Mode & mode::kInternal) || p.DC != device::kData;
      e.relative = info.Mode & mode::kRelative;
    } else if (recLen == 0) {
      recLen = 256;
    }
    reply();
    return;
  }
  // The editor's file is the user's choice, not the handheld's: it may lie anywhere.
  const bool loaded = s == "LOADED";
  if (loaded) {
    WindowRole& window = context_.window;
    s = window.ActivePageFileName();
    if (s.empty()) {
      window.SaveActivePage();
      s = window.ActivePageFileName();
    }
  }

  std::string path;
  const uint8_t access = info.Mode & mode::kAccessMask;
  if (!UsableName(s) || (access != mode::kInput && HasWildcard(s))) {
    st = status::kCannotOpen;
  } else {
    struct Raised {  // the fence stands again however the resolution ends
      bool& down;
      ~Raised() { down = false; }
    } raised{fenceDown_};
    fenceDown_ = loaded;
    st = ResolveFile(p, info, s, path);
  }
  if (st != status::kOk) {
    if (recLen == 0) recLen = 256;
    reply();
    return;
  }

  const bool staged = p.LUN == 0 && access == mode::kOutput;
  ++openCount_;
  std::optional<DiskFile> file;
  std::string staging;
  if (staged) {
    const std::string real = ThroughLinks(path);
    if (Replaceable(real)) {
      staging = TemporaryBeside(real);
      file = DiskFile::CreateNew(staging);
    }
  } else {
    const DiskOpenMode how = access == mode::kInput    ? DiskOpenMode::read
                             : access == mode::kOutput ? DiskOpenMode::create
                                                       : DiskOpenMode::readWrite;
    file = DiskFile::Open(path, how);
  }
  if (!file) {
    --openCount_;
    st = status::kCannotOpen;
    if (recLen == 0) recLen = 256;
    reply();
    return;
  }
  e.name = path;
  e.staging = std::move(staging);
  e.update = access == mode::kAppend || access == mode::kUpdate;
  e.internal = (info.Mode & mode::kInternal) || p.DC != device::kData;
  e.relative = info.Mode & mode::kRelative;
  e.writemode = access == mode::kOutput;
  // Measured before an APPEND moves to the end: measuring goes back to the start.
  if (recLen == 0) recLen = DefaultRecordLength(*file, p.LUN, Format(e));
  e.reclen = recLen;
  if (access == mode::kAppend) {
    const uint64_t size = file->Size();
    file->Seek(size);
    count = static_cast<uint16_t>(std::min<uint64_t>(size / recLen, 0xFFFF));
  }
  e.handle = std::move(file);
  reply();
}

uint8_t DiskDevice::OpenCatalog(FInfo& e, const std::string& s, uint8_t lun, uint16_t& recLen) {
  if (s.find('\0') != std::string::npos) return status::kCannotOpen;
  const auto folder = CatalogFolder(s, current_);
  if (folder && !Fence().Allows(*folder)) return status::kCannotOpen;
  catalog_ = BuildCatalog(s, current_);
  catalogPos_ = catalog_.empty() ? -1 : 0;
  catalogSent_ = 0;
  e.catalog = true;
  ++openCount_;
  if (lun == 0) {
    recLen = static_cast<uint16_t>(CatalogProgramSize(catalog_.size()));
  } else if (recLen == 0) {
    recLen = 256;
  }
  e.reclen = recLen;
  return status::kOk;
}

uint8_t DiskDevice::ResolveFile(const PAB& p, const TInfo& info, const std::string& s,
                                std::string& path) {
  const Model model = context_.options.model;
  const uint8_t access = info.Mode & mode::kAccessMask;
  if (p.LUN == 0 && access == mode::kInput && IsProgramLoadExtension(ExtensionOf(s)))
    return ResolveProgramLoad(s, path);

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
  if (!(info.Mode & mode::kOutput)) where = Find(name, &found);
  path = found ? where : Target(name);
  return path.empty() ? status::kCannotOpen : status::kOk;
}

uint8_t DiskDevice::ResolveProgramLoad(const std::string& s, std::string& path) {
  const Model model = context_.options.model;
  const std::string_view givenExt = ExtensionOf(s);
  const bool support = IsSupportFileName(s);

  std::string sourceName;
  std::string sourcePath;
  bool sourceFound = false;
  if (s.find('.') != std::string::npos || support) {
    sourceName = s;
    sourcePath = Find(s, &sourceFound);
  } else {
    for (std::string_view ext : DefaultExtensions(ExtSituation::SourceLoad, model)) {
      std::string name = s + "." + std::string(ext);
      sourcePath = Find(name, &sourceFound);
      if (sourceFound) {
        sourceName = std::move(name);
        break;
      }
    }
  }
  // A program being edited goes to disk before it is compiled.
  context_.window.SaveActivePage();

  if (sourceFound) {
    const std::string imageName = ImageNameFor(sourceName, givenExt, model);
    bool imageFound = false;
    std::string imagePath = Find(imageName, &imageFound);
    bool current = false;
    if (imageFound) {
      auto imageTime = ModTime(imagePath);
      auto sourceTime = ModTime(sourcePath);
      current = imageTime && sourceTime && ImageIsCurrent(*imageTime, *sourceTime);
    }
    if ((!current || context_.options.rebuildPgm) && !SamePath(imagePath, sourcePath)) {
      imagePath = Target(imageName);
      if (imagePath.empty() || !Compile(sourcePath, imagePath)) return status::kCannotOpen;
    }
    path = imagePath;
    return status::kOk;
  }
  // A missing support file is not looked for as an image.
  if (support) return status::kCannotOpen;
  for (std::string_view ext : DefaultExtensions(ExtSituation::ImageNoSource, model)) {
    bool found = false;
    std::string where = Find(AddDefaultExt(s, ext), &found);
    if (found) {
      path = std::move(where);
      return status::kOk;
    }
  }
  return status::kCannotOpen;
}

bool DiskDevice::Compile(const std::string& source, const std::string& image) {
  WindowRole& window = context_.window;
  bool ok = false;
  try {
    ok = CompressSourceFile(source, image, Env());
  } catch (const Error& e) {
    window.WriteStatusBar(e.what(), true);
    return false;
  }
  window.WriteStatusBar(StatusLine(BareName(source), ConversionKind::Compress, ok), true);
  return ok;
}

// ---- close and delete ----

void DiskDevice::Close(MessageLink& msg) {
  msg.SkipData();
  const PAB p = msg.Pab();
  FInfo& e = table_[p.LUN];
  if (e.command || e.catalog) {
    Release(e);
    msg.ReplyOk();
    return;
  }
  if (!e.handle) {
    msg.ReplyStatus(status::kNotOpen);
    return;
  }
  FInfo done = TakeFile(e);
  try {
    done.handle->Close();
  } catch (...) {
    if (!done.staging.empty()) RemoveQuietly(done.staging);
    throw;
  }
  if (!done.staging.empty()) {
    const std::string real = ThroughLinks(done.name);
    TakePermissions(done.staging, real);
    std::error_code ec;
    fs::rename(done.staging, real, ec);
    if (ec) {
      RemoveQuietly(done.staging);
      throw Error("Cannot save " + done.name + ": " + ec.message());
    }
  }
  if (done.writemode && RecreatesSource(ExtensionOf(done.name), p.LUN, context_.options))
    RecreateSource(done.name, p);
  msg.ReplyOk();
}

void DiskDevice::RecreateSource(const std::string& saved, const PAB& p) {
  WindowRole& window = context_.window;
  const bool keystroke = IsKeystrokeFile(ExtensionOf(saved));
  const std::string bare(BareName(saved));
  std::string testPath;
  std::string shown;
  if (keystroke) {
    const std::string source = ChangeExt(bare, "K80");
    testPath = PreviewTargetPath(source, context_.redirection, current_);
    shown = fs::path(testPath).lexically_relative(current_).string();
    if (shown.empty() || shown.starts_with("..")) shown = testPath;
  } else {
    testPath = (current_ / bare).string();
    shown = bare;
  }
  bool recreate = true;
  if (!(p.DC != device::kData && p.LUN == 0 && !keystroke) && !context_.options.createK80 &&
      ResolveExistingPath(testPath)) {
    recreate = window.ConfirmBox(OverwriteQuestion(shown));
  }
  if (!recreate) return;
  DecompressResult r;
  try {
    r = DecompressProgramFile(saved, Env());
  } catch (const Error& e) {
    window.WriteStatusBar(e.what(), true);
  }
  if (!r.sourcePath.empty())
    window.WriteStatusBar(StatusLine(BareName(r.sourcePath), ConversionKind::Decompress, r.ok),
                          true);
  if (!r.ok) {
    MoveStaleSourcesAside(saved);
    return;
  }
  if (SamePath(r.sourcePath, window.ActivePageFileName())) window.ReloadActivePage();
}

void DiskDevice::MoveStaleSourcesAside(const std::string& saved) {
  if (!IsProgramImage(ExtensionOf(saved))) return;
  const std::string bare(BareName(saved));
  for (std::string_view ext : DefaultExtensions(ExtSituation::SourceLoad, context_.options.model)) {
    bool found = false;
    const std::string source = Find(ChangeExt(bare, ext), &found);
    if (!found || SamePath(source, saved)) continue;
    const std::string backup = source + "~";
    std::error_code ec;
    fs::rename(source, backup, ec);
    const std::string name(BareName(source));
    context_.window.WriteStatusBar(
        ec ? "Cannot move " + name + " aside: " + ec.message()
           : name + " moved aside as " + name + "~: it does not match the program saved",
        true);
  }
}

void DiskDevice::DeleteOpen(MessageLink& msg) {
  msg.SkipData();
  FInfo& e = table_[msg.Pab().LUN];
  if (!e.handle) {
    msg.ReplyStatus(status::kNotOpen);
    return;
  }
  FInfo done = TakeFile(e);
  try {
    done.handle->Close();
  } catch (const Error&) {
    // The file goes anyway.
  }
  if (!done.staging.empty()) RemoveQuietly(done.staging);
  std::error_code ec;
  const bool exists = fs::exists(fs::symlink_status(done.name, ec));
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
    std::string path = Find(name, &found);
    if (!found) {
      auto folder = ResolveExistingPath(LocalPath(name, current_));
      path = folder && fs::is_directory(*folder, ec) ? folder->string() : std::string();
    }
    if (!path.empty() && Fence().Allows(path, false) && fs::remove(path, ec) && !ec)
      st = status::kOk;
  }
  msg.ReplyStatus(st);
}

// ---- reads, writes and positions ----

void DiskDevice::ReadWhole(MessageLink& msg) {
  msg.SkipData();
  const PAB& p = msg.Pab();
  FInfo& e = table_[p.LUN];
  if (e.catalog) {
    // Like a file: at most BL bytes a read, the next read goes on behind them.
    const std::vector<uint8_t> program = CatalogProgram(catalog_);
    const size_t from = std::min(catalogSent_, program.size());
    const size_t n = std::min<size_t>(p.BL, program.size() - from);
    catalogSent_ = from + n;
    SendData(msg, std::vector<uint8_t>(program.begin() + static_cast<std::ptrdiff_t>(from),
                                       program.begin() + static_cast<std::ptrdiff_t>(from + n)));
    msg.SendTraced(status::kOk);
    return;
  }
  if (!e.handle) {
    msg.ReplyStatus(status::kNotOpen);
    return;
  }
  DiskFile& f = *e.handle;
  const uint64_t size = f.Size();
  const uint64_t left = f.Position() < size ? size - f.Position() : 0;
  SendData(msg, f.Read(static_cast<size_t>(std::min<uint64_t>(p.BL, left))));
  msg.SendTraced(status::kOk);
}

void DiskDevice::ReadOneRecord(MessageLink& msg) {
  msg.SkipData();
  const PAB& p = msg.Pab();
  FInfo& e = table_[p.LUN];
  if (e.catalog) {
    if (catalogPos_ < 0 || static_cast<size_t>(catalogPos_) >= catalog_.size()) {
      msg.ReplyStatus(status::kEndOfFile);
      return;
    }
    const std::string line = CatalogLine(catalog_[static_cast<size_t>(catalogPos_++)]);
    if (line.size() > p.BL) {
      msg.ReplyStatus(status::kSizeError);
      return;
    }
    SendData(msg, std::vector<uint8_t>(line.begin(), line.end()));
    msg.SendTraced(status::kOk);
    return;
  }
  if (!e.handle) {
    msg.ReplyStatus(status::kNotOpen);
    return;
  }
  DiskFile& f = *e.handle;
  const uint64_t start = uint64_t{p.RN} * p.BL;
  if (e.relative) f.Seek(start);
  RecordRead r = ReadRecord(f, Format(e), p.BL);
  if (r.status == status::kEndOfFile) {
    msg.ReplyStatus(r.status);
    return;
  }
  if (!e.internal) e.s.assign(r.data.begin(), r.data.end());
  if (e.relative) f.Seek(start + p.BL);
  SendData(msg, r.data);
  msg.SendTraced(r.status);
}

void DiskDevice::Write(MessageLink& msg) {
  const PAB& p = msg.Pab();
  FInfo& e = table_[p.LUN];
  if (e.handle) {
    const std::vector<uint8_t> data = ReceiveData(msg);
    // A file opened for INPUT is read-only: the mode is wrong, the other files stay open.
    if (!e.writemode && !e.update) {
      msg.ReplyStatus(status::kBadMode);
      return;
    }
    DiskFile& f = *e.handle;
    if (e.relative) {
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
      f.Write(RecordBytes(Format(e), data, p.BL));
    } catch (const Error&) {
      try {
        if (f.Size() > before) f.Truncate(before);
      } catch (const Error&) {
        // The first failure is the one to report.
      }
      f.Seek(at);
      throw;
    }
    msg.ReplyOk();
    return;
  }
  if (e.command) {
    const std::vector<uint8_t> data = ReceiveData(msg);
    const std::string text = TrimBlanks(UpperAscii(std::string(data.begin(), data.end())));
    msg.ReplyStatus(RunDirectoryCommands(text, current_, Fence()));
    return;
  }
  msg.SkipData();
  msg.ReplyStatus(status::kNotOpen);
}

void DiskDevice::Restore(MessageLink& msg) {
  msg.SkipData();
  FInfo& e = table_[msg.Pab().LUN];
  if (!e.handle) {
    msg.ReplyStatus(status::kNotOpen);
    return;
  }
  e.handle->Seek(0);
  msg.ReplyOk();
}

void DiskDevice::FileStatus(MessageLink& msg) {
  msg.SkipData();
  const PAB& p = msg.Pab();
  FInfo& e = table_[p.LUN];
  uint8_t flags = file_status::kNoFile;
  if (p.LUN == 0) {
    flags = openCount_ > 0 ? file_status::kUnitZeroBusy : file_status::kUnitZeroIdle;
  } else if (e.catalog) {
    const bool atEnd = catalogPos_ < 0 || static_cast<size_t>(catalogPos_) >= catalog_.size();
    flags = FileStatusFlags(Format(e), false, atEnd);
  } else if (e.handle) {
    if (e.relative) e.handle->Seek(uint64_t{p.RN} * e.reclen);
    flags = FileStatusFlags(Format(e), e.writemode, e.handle->AtEnd());
  }
  msg.SendWordTraced(1);
  msg.SendTraced(flags);
  msg.SendTraced(status::kOk);
}

void DiskDevice::Verify(MessageLink& msg) {
  const PAB& p = msg.Pab();
  FInfo& e = table_[p.LUN];
  if (!e.handle) {
    msg.SkipData();
    msg.ReplyStatus(status::kNotOpen);
    return;
  }
  WindowRole& window = context_.window;
  window.WriteStatusBar("Verifying...", false);
  DiskFile& f = *e.handle;
  uint8_t st = status::kOk;
  unsigned errors = 0;
  if (f.Size() != p.DL) {
    msg.SkipData();
    st = status::kSizeError;
  } else {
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
