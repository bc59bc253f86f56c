// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one exception type of the server and the converters. It carries the system's own message
// text; towards the handheld failures become status bytes, never exceptions.

#include <stdexcept>
#include <string>

namespace vexil {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vexil
