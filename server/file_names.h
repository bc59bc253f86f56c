#pragma once
// Device file names to PC paths: default extensions, the redirection table and the subfolder
// search. Device names may use "\" or "/" as folder separator; look-ups ignore case on every
// file system.

#include <map>
#include <string>
#include <string_view>

#include "common/vexil/options.h"

namespace vexil {

// The redirection file's table: key "*" + extension (upper-cased, e.g. "*.B60", "*" for names
// without extension) to its ";"-separated folder list, blanks removed.
class RedirectionTable {
 public:
  RedirectionTable() = default;

  // Clears the table, then loads the file when it can be read (a missing, unreadable or
  // malformed file leaves the table empty; never an error).
  void LoadRedirection(const std::string& fileName);
  // Same from the file's text (for tests and the editor).
  void LoadText(std::string_view text);

  // The folder list for "*" + extension (extension with its dot, or empty); empty when none.
  std::string FolderList(std::string_view extension) const;
  bool empty() const { return table_.empty(); }

 private:
  std::map<std::string, std::string> table_;
};

struct FoundFile {
  bool found = false;
  std::string path;  // where it is; when not found, the bare name (or empty for a folder name)
};

FoundFile FindFile(const std::string& name, const RedirectionTable& table);
std::string TargetPath(const std::string& name, const RedirectionTable& table);

std::string AddDefaultExt(const std::string& name, std::string_view extension);
std::string ChangeExt(const std::string& name, std::string_view extension);
bool HasExt(const std::string& name, std::string_view extension);
size_t ExtPos(const std::string& name);  // 1-based position of the extension's ".", or 0
std::string FolderField(std::string_view list, int n);

}  // namespace vexil
