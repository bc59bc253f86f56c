// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The completion word lists of the editor: sorted, case-insensitive, each word once.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/scanner.h"

namespace vexil {

// The words of a keyword text (separated by commas or white space) plus the texts of the token
// extension lines in extensionText, sorted without regard to case; of words equal but for case the
// first stays.
std::vector<std::string> BuildWordList(std::string_view keywordText,
                                       std::string_view extensionText = {});

// A language's list; for BASIC with the texts of the token extension file when it can be read.
std::vector<std::string> LanguageWordList(SyntaxLanguage language,
                                          const std::filesystem::path& tokenFile = {});

// The order of the lists: byte order of the upper-case forms.
bool WordLess(std::string_view a, std::string_view b);

}  // namespace vexil
