// SPDX-License-Identifier: GPL-3.0-or-later
// The update folder's information file on arbitrary text: a version that reads back the same, and
// a saved name that is always one plain file name, never a path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/release_check.h"
#include "update/update_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexil::update;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool four : {true, false}) {
    if (const auto v = ParseVersion(text, four)) {
      if (ParseVersion(FormatVersion(*v), true) != v) std::abort();
    }
  }
  const auto info = ParseUpdateInfo(text);
  if (!info) return 0;
  if (!ParseVersion(info->version, true)) std::abort();
  const auto target = ResolveDownload("https://example.invalid/vexil2/", *info);
  if (!target) return 0;
  const std::string& name = target->saveName;
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
    std::abort();
  return 0;
}
