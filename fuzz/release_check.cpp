// SPDX-License-Identifier: GPL-3.0-or-later
// The release checks on arbitrary text: line 1 the saved file name, the rest the trusted comment,
// the two versions from the first bytes. A release the checks let through carries the announced
// version in its name and is the very file the comment names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/release_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexil::update;
  if (size < 8) return 0;
  Release r;
  for (size_t i = 0; i < 4; ++i) {
    r.announced[i] = data[i];
    r.own[i] = data[4 + i];
  }
  const std::string_view text(reinterpret_cast<const char*>(data) + 8, size - 8);
  const size_t nl = text.find('\n');
  r.saveName = std::string(text.substr(0, nl));
  const std::string_view comment = nl == std::string_view::npos ? "" : text.substr(nl + 1);

  if (const auto v = VersionInFileName(r.saveName)) {
    if (ParseVersion(FormatVersion(*v), true) != v) std::abort();
  }
  (void)SignedFileName(comment);
  const std::string before = RefusedRelease(r, std::nullopt);
  const std::string after = RefusedRelease(r, comment);
  if (before.empty()) {
    if (!IsNewer(r.announced, r.own) || VersionInFileName(r.saveName) != r.announced) std::abort();
  }
  if (after.empty()) {
    if (!before.empty() || SignedFileName(comment) != r.saveName) std::abort();
  }
  return 0;
}
