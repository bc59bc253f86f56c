// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Devices 100 and 101: a folder tree on the PC as the handheld's disk. Device 100 keeps programs
// (LUN 0) and raw data, device 101 data files; both share one table of open files. An open is
// one of three kinds: an empty name (or LUN 255) opens a command channel for directory commands,
// a name beginning with "$" the catalog, any other name a file; program loads and saves go
// through server/disk/disk_programs.h.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "server/device.h"
#include "server/disk/disk_file.h"
#include "server/disk/disk_folders.h"
#include "server/disk/open_files.h"

namespace vexil {

class DiskDevice final : public Device {
 public:
  explicit DiskDevice(ServerContext& context);
  ~DiskDevice() override;

  Served Serve(MessageLink& msg) override;
  void CloseAll() override;
  int OpenFiles() const override { return files_.Count(); }

  const std::filesystem::path& CurrentFolder() const { return folders_.Current(); }
  const FInfo& Entry(uint8_t lun) const { return files_.Entry(lun); }

 private:
  // What an open answers: the record length, the record count (of an APPEND), the status.
  struct OpenAnswer {
    uint16_t recLen = 0;
    uint16_t count = 0;
    uint8_t status = status::kOk;
  };

  void Open(MessageLink& msg);
  OpenAnswer OpenCommandChannel(FInfo& e, const PAB& pab, const TInfo& info,
                                const std::string& commands);
  OpenAnswer OpenCatalog(FInfo& e, const PAB& pab, const TInfo& info, const std::string& pattern);
  OpenAnswer OpenFile(FInfo& e, const PAB& pab, const TInfo& info, std::string name);
  // The editor's active page, saved first when it has no file yet.
  std::string EditorFileName();
  // Steps from the name to the path to open: 0, or 3 when there is nothing to open.
  uint8_t ResolveFile(const PAB& pab, const TInfo& info, const std::string& s, bool outside,
                      std::string& path);
  // Opens path as access asks; a program save (staged) is written beside it into staging.
  std::optional<DiskFile> OpenHandle(const std::string& path, uint8_t access, bool staged,
                                     std::string& staging) const;
  // Puts a finished program save in place of the file it replaces.
  void InstallSave(const FInfo& done) const;
  // What the directory commands call before a DEL removes a file.
  std::function<void(const std::filesystem::path&)> Keeper() const;

  void Close(MessageLink& msg);
  void DeleteOpen(MessageLink& msg);
  void ReadWhole(MessageLink& msg);
  void ReadOneRecord(MessageLink& msg);
  void Write(MessageLink& msg);
  void Restore(MessageLink& msg);
  void DeleteByName(MessageLink& msg);
  void FileStatus(MessageLink& msg);
  void Verify(MessageLink& msg);

  ServerContext& context_;
  DiskFolders folders_;
  OpenFileTable files_;
};

}  // namespace vexil
