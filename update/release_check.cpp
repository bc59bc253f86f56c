// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/release_check.h"

#include <algorithm>
#include <cctype>

namespace vexil::update {
namespace {

bool VersionChar(char c) {
  // The cast matters for bytes above 127: a negative char passed to isdigit is undefined
  // behaviour.
  return c == '.' || std::isdigit(static_cast<unsigned char>(c));
}

std::string Quoted(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

}  // namespace

std::string FormatVersion(const Version& v) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
         std::to_string(v[3]);
}

// Cuts the name into runs of digits and dots and accepts it only if exactly one run is a version.
// For "Vexil2-2.0.10.0.tar.gz" the runs are "2", "2.0.10.0." and single dots; only the second has
// two or more dots once trimmed.
std::optional<Version> VersionInFileName(std::string_view name) {
  std::optional<Version> found;
  size_t i = 0;
  while (i < name.size()) {
    if (!VersionChar(name[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < name.size() && VersionChar(name[end]))
      ++end;
    std::string_view run = name.substr(i, end - i);
    i = end;
    // A dot before or after belongs to the name around it ("-2.0.10.0.tar.gz").
    while (!run.empty() && run.front() == '.')
      run.remove_prefix(1);
    while (!run.empty() && run.back() == '.')
      run.remove_suffix(1);
    const size_t dots = static_cast<size_t>(std::count(run.begin(), run.end(), '.'));
    if (dots < 2) continue;  // "x86_64", "Vexil2"
    const auto v = ParseVersion(run, false);
    // A run that looks like a version but does not parse, such as one with five numbers, rejects
    // the whole name, as does a second version, even an equal one.
    if (!v || found) return std::nullopt;
    found = v;
  }
  return found;
}

std::optional<std::string> SignedFileName(std::string_view trustedComment) {
  constexpr std::string_view kField = "file:";
  constexpr std::string_view kHashed = "\thashed";
  size_t start = kField.size();
  if (!trustedComment.starts_with(kField)) {
    // The tab is part of the search so that a field merely ending in "file:" is not taken. In
    // "timestamp:1\tfile:a.deb" the tab is at 11 and the name starts at 17.
    const size_t tab = trustedComment.find("\tfile:");
    if (tab == std::string_view::npos) return std::nullopt;
    start = tab + 1 + kField.size();
  }
  std::string_view name = trustedComment.substr(start);
  if (name.ends_with(kHashed)) name.remove_suffix(kHashed.size());
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

// An empty result means accepted. Without signedComment only the version rules apply, which suits
// a check before the download. The signature itself is not verified here, so the comment must come
// from one that VerifyMinisign has passed.
std::string RefusedRelease(const Release& r, std::optional<std::string_view> signedComment) {
  if (!IsNewer(r.announced, r.own))
    return "the version " + FormatVersion(r.announced) + " is not newer than this program's " +
           FormatVersion(r.own);
  const auto named = VersionInFileName(r.saveName);
  if (!named) return "the file name " + Quoted(r.saveName) + " carries no version";
  if (*named != r.announced)
    return "the file name " + Quoted(r.saveName) + " carries the version " + FormatVersion(*named) +
           ", not the announced " + FormatVersion(r.announced);
  if (!signedComment) return {};
  const auto signedName = SignedFileName(*signedComment);
  if (!signedName) return "the signature names no file";
  // The names must match exactly, including case.
  if (*signedName != r.saveName)
    return "the signature is for " + Quoted(*signedName) + ", not for " + Quoted(r.saveName);
  return {};
}

}  // namespace vexil::update
