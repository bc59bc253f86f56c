// SPDX-License-Identifier: GPL-3.0-or-later
// The redirection file's parser and the name rules on arbitrary bytes. The input is the RED text,
// then after a NUL byte one device name per line. Nothing here touches the file system.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/file_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexil;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  std::string_view red = input.substr(0, split);
  std::string_view names = split == std::string_view::npos ? red : input.substr(split + 1);

  RedirectionTable table;
  table.LoadText(red);

  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find('\n', start);
    if (end == std::string_view::npos) end = names.size();
    const std::string name(names.substr(start, end - start));
    start = end + 1;

    const size_t pos = ExtPos(name);
    if (pos > name.size() || (pos != 0 && name[pos - 1] != '.')) std::abort();
    const std::string_view ext = ExtensionOf(name);
    const std::string list = table.FolderList(ext);
    for (int n = 0; n < 8 && !FolderField(list, n).empty(); ++n) {
    }
    const DeviceName d = SplitDeviceName(name);
    if (d.file.find_first_of("\\/") != std::string::npos) std::abort();
    (void)PlannedTargetPath(name, table);
    (void)IsSupportFileName(d.file);
    (void)ImageExtForSource(ext.empty() ? ext : ext.substr(1));

    const std::string added = AddDefaultExt(name, "B60");
    if (ExtPos(added) == 0) std::abort();
    const std::string changed = ChangeExt(name, "C60");
    if (!HasExt(changed, "C60")) std::abort();
    (void)HasExt(name, "");
    (void)ChangeExt(name, "");
  }
  return 0;
}
