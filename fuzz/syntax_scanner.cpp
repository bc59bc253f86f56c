// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's scanners on arbitrary text, in both languages: the tokens cover the text in order
// without gaps, strings and comments stop at a line end, and a word token's kind is what a
// look-up of the word alone gives.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "syntax/scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexil;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<Token> tokens;
  for (SyntaxLanguage language : {SyntaxLanguage::Qx60Basic, SyntaxLanguage::Qx80Keys}) {
    tokens.clear();
    ScanLine(language, text, tokens);
    size_t at = 0;
    for (const Token& t : tokens) {
      if (t.start != at || t.length == 0 || t.start + t.length > size) std::abort();
      const std::string_view s = text.substr(t.start, t.length);
      if ((t.kind == TokenKind::tkComment || t.kind == TokenKind::tkString) &&
          s.find_first_of("\r\n") != std::string_view::npos)
        std::abort();
      const bool word = t.kind == TokenKind::tkIdentifier || t.kind == TokenKind::tkFunction ||
                        t.kind == TokenKind::tkInstruction || t.kind == TokenKind::tkKey ||
                        t.kind == TokenKind::tkOperator || t.kind == TokenKind::tkPrgm;
      if (word && KeywordKind(language, s) != t.kind) std::abort();
      at = t.start + t.length;
    }
    if (at != size) std::abort();
  }
  return 0;
}
