// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a release must say about itself before it is offered: the version in its file name is the
// announced one, that version is newer than the running program, and the signature's trusted
// comment names the very file (the minisign tool writes "timestamp:N<TAB>file:NAME", followed by
// "<TAB>hashed" for a hashed signature). A correctly signed older release, served under a newer
// name, fails the last test.

#include <optional>
#include <string>
#include <string_view>

#include "update/update_info.h"

namespace vexil::update {

// "a.b.c.d".
std::string FormatVersion(const Version& v);

// The version a file name carries: its one run of three or four numbers joined by ".", missing
// numbers 0 ("vexil2_2.0.10.0_amd64.deb", "Vexil2-0.2.0-x86_64.AppImage"). Nullopt when there is
// no such run or more than one.
std::optional<Version> VersionInFileName(std::string_view name);

// The file a trusted comment names: the text after its "file:" field, without a final
// "<TAB>hashed". Nullopt when it names none.
std::optional<std::string> SignedFileName(std::string_view trustedComment);

struct Release {
  Version announced;     // line 1 of the information file
  Version own;           // the running program's version
  std::string saveName;  // the name the file is saved and installed under
};

// Empty when the release may be downloaded (signedComment nullopt, before the download) or
// offered for install (signedComment the checked signature's trusted comment); otherwise why not.
std::string RefusedRelease(const Release& r, std::optional<std::string_view> signedComment);

}  // namespace vexil::update
