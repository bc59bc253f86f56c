// SPDX-License-Identifier: GPL-3.0-or-later
#include "dos/tools/qxc80_listing.h"

#include "dos/tools/tool_frame.h"

namespace vexil::dostools {

Listing::Listing() {
  Header();
}

void Listing::Header() {
  ++page_;
  if (page_ == 1) {
    text_ += Printf("     %s%s 030188  Page #%3d\r\n", kQxc80VersionLine.data(),
                    kToolVersion.data(), page_);
  } else {
    text_ += Printf("\f    %s%s 030188  Page #%4d\r\n", kQxc80VersionLine.data(),
                    kToolVersion.data(), page_);
  }
  text_ += "   " + title_ + "\r\n\r\n";
  onPage_ = 0;
  breakPending_ = false;
}

void Listing::Line(const std::string& text) {
  // The header waits for the next line of text, so a break at the end of the listing leaves no
  // empty page, and a title set after BreakPage still appears on the new page.
  if (breakPending_ || onPage_ >= 56) Header();
  text_ += text;
  text_ += "\r\n";
  ++onPage_;
}

}  // namespace vexil::dostools
