// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/reformat.h"

#include "convert/converters.h"
#include "convert/keystroke_compressor.h"
#include "convert/keystroke_decompressor.h"

namespace vexil {

bool ReformatFile(const std::string& sourcePath, const ConversionEnv& env) {
  std::vector<uint8_t> source = ReadWholeFile(sourcePath);
  std::string listing;
  try {
    std::vector<uint8_t> file = CompressKeystrokes(source, sourcePath, env, true);
    listing = DecompressKeystrokes(file, sourcePath, env);
  } catch (const ConversionError& e) {
    if (!e.rec().msg.empty() && env.reportError) env.reportError(e.rec());
    return false;
  }
  // Reached only after both conversions succeeded, so a conversion fault leaves the source
  // untouched.
  WriteFileReplacing(sourcePath,
                     {reinterpret_cast<const uint8_t*>(listing.data()), listing.size()});
  return true;
}

}  // namespace vexil
