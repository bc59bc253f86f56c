// SPDX-License-Identifier: GPL-3.0-or-later
#include "syntax/word_list.h"
#include "common/vexil/ascii.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "convert/basic_tokens.h"

namespace vexil {
namespace {

// Words sort by byte value, so that letters of another code page come after ASCII.
unsigned char Upper(char c) {
  return static_cast<unsigned char>(UpperAscii(c));
}

// The sizes are compared first because this form of std::equal would read past the end of a
// shorter b. Case must be folded as in WordLess, or equal words would survive std::unique.
bool WordEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

bool IsSeparator(char c) {
  return c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

}  // namespace

bool WordLess(std::string_view a, std::string_view b) {
  // A word that begins another sorts before it: "PRI" comes before "PRINT".
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Upper(x) < Upper(y); });
}

std::vector<std::string> BuildWordList(std::string_view keywordText,
                                       std::string_view extensionText) {
  std::vector<std::string> words;
  std::string word;
  // Runs one step past the last character, so that a final word with no separator after it is
  // stored too.
  for (size_t i = 0; i <= keywordText.size(); ++i) {
    if (i == keywordText.size() || IsSeparator(keywordText[i])) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has unspecified contents, so it is emptied before the next word.
      word.clear();
    } else {
      word += keywordText[i];
    }
  }
  // These texts go in after the keywords, so where both hold a word, the keyword's spelling is the
  // one that stays.
  EnumTokenExtensions(extensionText, [&](std::string_view text, uint16_t) {
    if (!text.empty()) words.emplace_back(text);
  });
  // A stable sort keeps the first of the spellings that differ only in case.
  std::stable_sort(words.begin(), words.end(), WordLess);
  // std::unique drops only neighbours, so it depends on the sort before it.
  words.erase(std::unique(words.begin(), words.end(), WordEqual), words.end());
  return words;
}

std::vector<std::string> LanguageWordList(SyntaxLanguage language,
                                          const std::filesystem::path& tokenFile) {
  std::string extensions;
  if (language == SyntaxLanguage::Qx60Basic && !tokenFile.empty()) {
    std::ifstream in(tokenFile, std::ios::binary);
    if (in) extensions.assign(std::istreambuf_iterator<char>(in), {});  // the file is optional
  }
  return BuildWordList(KeywordText(language), extensions);
}

}  // namespace vexil
