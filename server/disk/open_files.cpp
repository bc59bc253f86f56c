// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/disk/open_files.h"

#include <system_error>

#include "common/vexil/error.h"

namespace vexil {

// Keeps the open-file entries by LUN, together with one catalog cursor and a count of open files
// and catalogs. MakeFile and MakeCatalog overwrite an entry and add to the count, so they expect
// one that is not already open. Release and TakeFile lower the count again, and CloseAll resets
// all three.
OpenFileTable::~OpenFileTable() {
  try {
    CloseAll();
  } catch (...) {
    // Closing at the end can fail only for a file system already gone; nothing is left to do.
  }
}

const FInfo& OpenFileTable::Entry(uint8_t lun) const {
  static const FInfo kFree;
  const auto it = table_.find(lun);
  return it == table_.end() ? kFree : it->second;
}

void OpenFileTable::MakeCommand(FInfo& e, uint16_t reclen) {
  e = FInfo{};
  e.kind = EntryKind::command;
  e.reclen = reclen;
}

void OpenFileTable::MakeCatalog(FInfo& e, std::vector<TDir> entries) {
  catalog_ = CatalogCursor{};
  catalog_.entries = std::move(entries);
  catalog_.pos = catalog_.entries.empty() ? -1 : 0;
  e = FInfo{};
  e.kind = EntryKind::catalog;
  ++count_;
}

void OpenFileTable::MakeFile(FInfo& e, FInfo file) {
  e = std::move(file);
  e.kind = EntryKind::file;
  ++count_;
}

void OpenFileTable::Release(FInfo& e) {
  if (e.kind == EntryKind::catalog) {
    catalog_ = CatalogCursor{};
    --count_;
  }
  e = FInfo{};
}

FInfo OpenFileTable::TakeFile(FInfo& e) {
  FInfo done = std::move(e);
  // Moving from e leaves its optional handle engaged, so this reset is what really frees the
  // entry.
  e = FInfo{};
  --count_;
  return done;
}

void OpenFileTable::CloseAll() {
  std::optional<Error> failure;
  for (auto& [lun, e] : table_) {
    if (e.handle) {
      try {
        e.handle->Close();
      } catch (const Error& err) {
        if (!failure) failure = err;
      }
    }
    if (!e.staging.empty()) {
      std::error_code ec;
      std::filesystem::remove(e.staging, ec);
    }
  }
  // The table is emptied before the throw, so a failed close leaves no entry behind.
  table_.clear();
  catalog_ = CatalogCursor{};
  count_ = 0;
  if (failure) throw *failure;
}

}  // namespace vexil
