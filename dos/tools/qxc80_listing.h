// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keystroke assembler's listing file: pages of 56 lines under a header, CR LF line ends.

#include <string>
#include <string_view>
#include <utility>

namespace vexil::dostools {

inline constexpr std::string_view kQxc80VersionLine = "QX-80 Keystroke RAM Assembler -- Version ";

class Listing {
 public:
  Listing();
  void Line(const std::string& text);
  void BreakPage() { breakPending_ = true; }
  void SetTitle(std::string title) { title_ = std::move(title); }
  const std::string& text() const { return text_; }

 private:
  void Header();
  std::string text_;
  std::string title_;
  int page_ = 0;
  int onPage_ = 0;
  bool breakPending_ = false;
};

}  // namespace vexil::dostools
