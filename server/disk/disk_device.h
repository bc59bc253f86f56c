#pragma once
// Devices 100 and 101: a folder tree on the PC as the handheld's disk. Device 100 keeps programs
// (LUN 0) and raw data, device 101 data files; both share one table of open files. Loading a
// program compiles its source when the program file is missing or older; saving one re-creates
// its source. A name beginning with "$" opens a catalog, an empty name a command channel for
// directory commands.
//
// The current folder of those commands belongs to the device, not to the process, so that
// several servers can run side by side.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "server/device.h"
#include "server/disk/disk_catalog.h"
#include "server/disk/disk_file.h"
#include "server/disk/disk_records.h"
#include "server/disk/reach.h"

namespace vexil {

// One entry of the open-file table.
struct FInfo {
  std::optional<DiskFile> handle;
  std::string name;  // full path of the open file
  // A program save is written here and put in place of name at its close, so that a save that
  // breaks off leaves the earlier file as it was. Empty for every other file.
  std::string staging;
  bool internal = false;
  bool relative = false;
  bool writemode = false;
  bool update = false;
  bool command = false;
  bool catalog = false;
  uint16_t reclen = 0;
  std::string s;  // last DISPLAY record read
};

class DiskDevice final : public Device {
 public:
  explicit DiskDevice(ServerContext& context);
  ~DiskDevice() override;

  Served Serve(MessageLink& msg) override;
  void CloseAll() override;
  int OpenFiles() const override { return openCount_; }

  const std::filesystem::path& CurrentFolder() const { return current_; }
  const FInfo& Entry(uint8_t lun) const;

 private:
  void Open(MessageLink& msg);
  void Close(MessageLink& msg);
  void DeleteOpen(MessageLink& msg);
  void ReadWhole(MessageLink& msg);
  void ReadOneRecord(MessageLink& msg);
  void Write(MessageLink& msg);
  void Restore(MessageLink& msg);
  void DeleteByName(MessageLink& msg);
  void FileStatus(MessageLink& msg);
  void Verify(MessageLink& msg);

  uint8_t OpenCatalog(FInfo& e, const std::string& s, uint8_t lun, uint16_t& recLen);
  // Steps from the name to the path to open: 0, or 3 when there is nothing to open.
  uint8_t ResolveProgramLoad(const std::string& s, std::string& path);
  uint8_t ResolveFile(const PAB& pab, const TInfo& info, const std::string& s, std::string& path);
  bool Compile(const std::string& source, const std::string& image);
  void RecreateSource(const std::string& saved, const PAB& pab);
  // When a saved program's source could not be re-created, the older sources a load would
  // compile over it are renamed NAME~.
  void MoveStaleSourcesAside(const std::string& saved);
  void Release(FInfo& e);
  // Frees the entry of an open file and counts its close; the caller closes what it returns.
  FInfo TakeFile(FInfo& e);
  void ClearCatalog();

  ConversionEnv Env() const;
  // Where the handheld's names may lead now; a refusal is told in the status bar.
  Reach Fence() const;
  // A found file outside the fence is not found; a target outside it is empty (nothing created).
  std::string Find(const std::string& name, bool* found) const;
  std::string Target(const std::string& name) const;

  ServerContext& context_;
  std::filesystem::path served_;
  bool fenceDown_ = false;  // while the editor's own file is resolved
  std::filesystem::path current_;
  // The open-file table by LUN: an entry is made when a command names its LUN, and a close-all
  // drops them all (every broken exchange closes all: the table is nearly always small).
  std::map<uint8_t, FInfo> table_;
  std::atomic<int32_t> openCount_ = 0;  // read by the window while the service runs
  std::vector<TDir> catalog_;
  long catalogPos_ = -1;
  size_t catalogSent_ = 0;  // bytes of the catalog program already read whole
};

}  // namespace vexil
