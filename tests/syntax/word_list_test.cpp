// SPDX-License-Identifier: GPL-3.0-or-later
#include "syntax/word_list.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/support.h"

namespace vexil {
namespace {

bool Has(const std::vector<std::string>& list, const std::string& word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool IsUpper(const std::string& w) {
  return std::none_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

TEST(WordList, BasicListHoldsTheUpperCaseWordsWithoutTheAtWords) {
  const auto list = LanguageWordList(SyntaxLanguage::Qx60Basic);
  EXPECT_EQ(list.size(), 110u);
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), WordLess));
  EXPECT_TRUE(std::all_of(list.begin(), list.end(), IsUpper));
  EXPECT_TRUE(Has(list, "PRINT") && Has(list, "CATALOG") && Has(list, "SUBEXIT"));
  EXPECT_FALSE(std::any_of(list.begin(), list.end(), [](auto& w) { return w[0] == '@'; }));
}

TEST(WordList, KeystrokeListKeepsYPowerXInLowerCase) {
  const auto list = LanguageWordList(SyntaxLanguage::Qx80Keys);
  EXPECT_EQ(list.size(), 103u);
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), WordLess));
  EXPECT_TRUE(Has(list, "y^x"));
  EXPECT_FALSE(Has(list, "Y^X"));
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](auto& w) { return !IsUpper(w); }), 1);
  EXPECT_TRUE(Has(list, "+/-") && Has(list, "ST+") && Has(list, "X~T"));
}

// The token extension file adds the text of each line the converters take; a spelling that
// differs from a keyword only in case is the same word.
TEST(WordList, ExtensionFileAddsItsTokenTexts) {
  test::TempDir dir;
  test::WriteText(dir / "Vexil2.CRN", "FOO:A5\r\nprint:8A00\nbad line\nX:zz\nzap:A700\n:A800\n");
  const auto list = LanguageWordList(SyntaxLanguage::Qx60Basic, dir / "Vexil2.CRN");
  EXPECT_EQ(list.size(), 112u);
  EXPECT_TRUE(Has(list, "FOO") && Has(list, "zap") && Has(list, "PRINT"));
  EXPECT_FALSE(Has(list, "print") || Has(list, "X") || Has(list, "bad line"));
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), WordLess));
  // Missing file: only the built-in words. Keystroke lists never read the file.
  EXPECT_EQ(LanguageWordList(SyntaxLanguage::Qx60Basic, dir / "none.CRN").size(), 110u);
  EXPECT_EQ(LanguageWordList(SyntaxLanguage::Qx80Keys, dir / "Vexil2.CRN").size(), 103u);
}

TEST(WordList, KeywordTextsSplitOnCommasAndBlanks) {
  const std::vector<std::string> expected = {"and", "Begin", "end", "_x"};
  EXPECT_EQ(BuildWordList("end, Begin,,and\n_x BEGIN,"), expected);
  EXPECT_TRUE(BuildWordList(" , ").empty());
  // Upper-case order: "_" sorts after the letters, "$" before them.
  EXPECT_TRUE(WordLess("X$", "XA") && WordLess("XZ", "X_") && !WordLess("ab", "AB"));
}

}  // namespace
}  // namespace vexil
