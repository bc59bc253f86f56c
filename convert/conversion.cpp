// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/conversion.h"

namespace vexil {

std::string ConversionMessage(std::string_view who, int line, std::string_view text) {
  std::string msg(who);
  if (line > 0) msg += ": " + std::to_string(line);
  if (!text.empty()) {
    msg += ": ";
    msg += text;
  }
  return msg;
}

void RaiseConversionError(std::string_view who, int line, std::string_view text, uint32_t row,
                          uint32_t col, const std::string& file) {
  // ErrorRec declares col before row, the reverse of this function's parameters.
  throw ConversionError(ErrorRec{col, row, file, ConversionMessage(who, line, text)});
}

}  // namespace vexil
