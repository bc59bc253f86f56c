// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/update_info.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "update/lines.h"

namespace vexil::update {
namespace {

bool ContainsNoCase(std::string_view text, std::string_view word) {
  const auto it =
      std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        // The casts matter: tolower is undefined for negative char values.
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
      });
  return it != text.end();
}

bool StartsWithNoCase(std::string_view text, std::string_view word) {
  // Cutting text to the length of word leaves the search only the start to match.
  return text.size() >= word.size() && ContainsNoCase(text.substr(0, word.size()), word);
}

}  // namespace

std::optional<Version> ParseVersion(std::string_view text, bool requireFour) {
  text = Trim(text);
  Version v{};
  size_t count = 0;
  while (true) {
    if (count == v.size()) return std::nullopt;
    const size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    // from_chars stops at "x" in "6x" without an error, so the end is compared as well; a number
    // above 32 bits sets ec.
    if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    v[count++] = n;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  if (requireFour && count != v.size()) return std::nullopt;
  return v;
}

bool IsNewer(const Version& published, const Version& own) {
  return own < published;
}

std::optional<UpdateInfo> ParseUpdateInfo(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.size() < 2 || lines[0].empty() ||
      !std::isdigit(static_cast<unsigned char>(lines[0].front())))
    return std::nullopt;
  UpdateInfo info;
  info.version = std::string(Trim(lines[0]));
  if (!ParseVersion(info.version, true)) return std::nullopt;
  info.fileName = std::string(Trim(lines[1]));
  if (lines.size() >= 3 && ContainsNoCase(lines[2], ".php"))
    info.fileNamePhp = std::string(Trim(lines[2]));
  return info;
}

std::optional<DownloadTarget> ResolveDownload(std::string_view base, const UpdateInfo& info) {
  DownloadTarget t;
  std::string_view path = info.fileName;
  if (StartsWithNoCase(info.fileName, "http")) {
    t.url = info.fileName;
    path = path.substr(0, path.find('?'));
  } else {
    t.url = std::string(base) + (info.fileNamePhp.empty() ? info.fileName : info.fileNamePhp);
    // The query goes before the search for slashes, as it may contain some: "a.deb?p=/x" must save
    // as "a.deb", not "x".
    path = path.substr(0, path.find('?'));
  }
  // The saved name comes from outside: only its last segment, never a path.
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  if (path.empty() || path == "." || path == "..") return std::nullopt;
  t.saveName = std::string(path);
  return t;
}

}  // namespace vexil::update
