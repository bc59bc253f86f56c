// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The open-file table of the disk devices, by LUN: each entry a command channel, the catalog or
// a file. Devices 100 and 101 share it; an entry is made when a command names its LUN, and a
// close-all drops them all (every broken exchange closes all: the table is nearly always small).

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/disk/disk_catalog.h"
#include "server/disk/disk_file.h"
#include "server/disk/disk_records.h"

namespace vexil {

enum class EntryKind { free, command, catalog, file };

// How a file was opened: INPUT reads, OUTPUT creates, APPEND and UPDATE write into what is there.
enum class FileAccess { input, output, update };

// One entry of the open-file table.
struct FInfo {
  EntryKind kind = EntryKind::free;
  RecordFormat format;
  FileAccess access = FileAccess::input;
  uint16_t reclen = 0;
  std::optional<DiskFile> handle;  // a file's
  std::string name;                // full path of the open file
  // A program save is written here and put in place of name at its close, so that a save that
  // breaks off leaves the earlier file as it was. Empty for every other file.
  std::string staging;
  std::string s;  // last DISPLAY record read

  bool IsFile() const { return kind == EntryKind::file; }
};

// The one catalog the devices have open, read record by record or whole.
struct CatalogCursor {
  std::vector<TDir> entries;
  long pos = -1;
  size_t sent = 0;  // bytes of the catalog program already read whole

  bool AtEnd() const { return pos < 0 || static_cast<size_t>(pos) >= entries.size(); }
};

class OpenFileTable {
 public:
  ~OpenFileTable();

  // The entry of lun, made free when there is none.
  FInfo& operator[](uint8_t lun) { return table_[lun]; }
  const FInfo& Entry(uint8_t lun) const;
  CatalogCursor& Catalog() { return catalog_; }
  // Files and catalogs open; read by the window while the service runs.
  int32_t Count() const { return count_; }

  // Makes e a command channel, the catalog (entries, read from the start) or an open file.
  void MakeCommand(FInfo& e, uint16_t reclen);
  void MakeCatalog(FInfo& e, std::vector<TDir> entries);
  void MakeFile(FInfo& e, FInfo file);
  // Frees a command channel or the catalog.
  void Release(FInfo& e);
  // Frees the entry of an open file; the caller closes what it returns.
  FInfo TakeFile(FInfo& e);
  // Closes every file (an unfinished program save never replaces the earlier file) and frees
  // every entry; the first failure is thrown after all have been closed.
  void CloseAll();

 private:
  std::map<uint8_t, FInfo> table_;
  CatalogCursor catalog_;
  std::atomic<int32_t> count_ = 0;
};

}  // namespace vexil
